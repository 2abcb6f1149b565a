// The bed file chooser, driven through real clicks on its controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "DialogTestSupport.h"
#include "ui/FileLists.h"
#include "ui/WinOps.h"
#include "ui/frmPickFile.h"

namespace dorv::ui {
namespace {

// A working directory of our own with two bed files and a subfolder holding a third.
class PickFileTest : public DialogTest {
 protected:
  // The base SetUp runs first because it fills folder_ and makes it the current directory, which
  // the chooser is expected to open at. The files and the subfolder are written before the chooser
  // opens, so they are there for its lists from the start.
  void SetUp() override {
    DialogTest::SetUp();
    WriteFile(folder_ + "/alpha.bed", "2\r\n0 10\r\n100 0\r\n");
    WriteFile(folder_ + "/beta.txt", "x");
    ASSERT_TRUE(QDir(folder_).mkdir("sub"));
    WriteFile(folder_ + "/sub/gamma.bed", "2\r\n0 1\r\n1 0\r\n");
    // This text is a marker: a test that expects the chooser to hand nothing over checks that
    // input_ still holds it.
    input_.setText("original.bed");
    chooser_ = frmPickFile::Open(&input_);
    txt_ = chooser_->findChild<QLineEdit*>("txtBedFile");
    fil_ = chooser_->findChild<FileList*>("filBed");
    dir_ = chooser_->findChild<FolderList*>("dirBed");
    drv_ = chooser_->findChild<DriveList*>("drvBed");
    // A control that cannot be found by its object name ends the set-up here, and the test body is
    // then not run, so the tests can use these pointers without checking them.
    ASSERT_TRUE(txt_ && fil_ && dir_ && drv_);
  }
  QPushButton* Button(const char* name) { return chooser_->findChild<QPushButton*>(name); }
  // Open means visible. chooser_ keeps its value after the window closes, so the pointer itself
  // cannot answer this.
  bool ChooserOpen() { return OpenWindow("frmPickFile") != nullptr; }

  frmPickFile* chooser_ = nullptr;
  QLineEdit* txt_ = nullptr;
  FileList* fil_ = nullptr;
  FolderList* dir_ = nullptr;
  DriveList* drv_ = nullptr;
};

TEST_F(PickFileTest, OpensAtWorkingDirectoryWithItsDesign) {
  EXPECT_EQ(chooser_->windowTitle(), "Choose\\Create Bed Elevation File");
  // Both divisions come out whole: 7065 / 15 is 471 and 6390 / 15 is 426.
  EXPECT_EQ(chooser_->size(), QSize(7065 / 15, 6390 / 15));
  // folder_ is a canonical path, so a temporary directory reached through a symbolic link still
  // compares equal as text.
  EXPECT_EQ(txt_->text(), folder_);
  EXPECT_EQ(dir_->Path(), folder_);
  EXPECT_EQ(fil_->Path(), folder_);
  // Every file, no filter, and nothing selected yet.
  EXPECT_NE(fil_->ItemFor("alpha.bed"), nullptr);
  EXPECT_NE(fil_->ItemFor("beta.txt"), nullptr);
  EXPECT_EQ(fil_->FileName(), "");
  EXPECT_EQ(Button("cmdMakeBedFile")->text(), "Create Bed Elevation File");
  EXPECT_EQ(chooser_->findChild<QLabel*>("lblBedFile")->text(), "Bed Elevation Data File");
}

TEST_F(PickFileTest, ChosenFileAndOkPutsItsFullPathIntoInputBox) {
  ClickItem(fil_, fil_->ItemFor("alpha.bed"));
  EXPECT_EQ(txt_->text(), folder_ + "/alpha.bed");
  QTest::mouseClick(Button("cmdOK"), Qt::LeftButton);
  EXPECT_EQ(input_.text(), folder_ + "/alpha.bed");
  EXPECT_FALSE(ChooserOpen());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(PickFileTest, OkWithoutSelectedFileDoesNothingEvenWithTypedPath) {
  txt_->clear();
  // Typing changes only the path box. No entry in the file list is selected, and OK depends on
  // that selection, so neither the input box nor the typed text changes.
  QTest::keyClicks(txt_, "/typed/by/hand.bed");
  QTest::mouseClick(Button("cmdOK"), Qt::LeftButton);
  EXPECT_EQ(input_.text(), "original.bed");
  EXPECT_TRUE(ChooserOpen());
  EXPECT_EQ(txt_->text(), "/typed/by/hand.bed");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(PickFileTest, OkHandsOverTheEditedTextNotTheSelectedFile) {
  ClickItem(fil_, fil_->ItemFor("beta.txt"));
  // The cursor goes to the end first so that ".old" is appended: beta.txt becomes beta.txt.old. No
  // such file exists, so OK must accept a name that is not on disk; the selection only enables the
  // hand-over, the text decides what is handed over.
  QTest::keyClick(txt_, Qt::Key_End);
  QTest::keyClicks(txt_, ".old");
  QTest::mouseClick(Button("cmdOK"), Qt::LeftButton);
  EXPECT_EQ(input_.text(), folder_ + "/beta.txt.old");
}

TEST_F(PickFileTest, CancelClosesAndLeavesInputBox) {
  ClickItem(fil_, fil_->ItemFor("alpha.bed"));
  QTest::mouseClick(Button("cmdCancel"), Qt::LeftButton);
  EXPECT_EQ(input_.text(), "original.bed");
  EXPECT_FALSE(ChooserOpen());
}

TEST_F(PickFileTest, DoubleClickOnFileChoosesItAsClickThenOk) {
  ClickItem(fil_, fil_->ItemFor("beta.txt"), /*twice=*/true);
  EXPECT_EQ(input_.text(), folder_ + "/beta.txt");
  EXPECT_FALSE(ChooserOpen());
}

TEST_F(PickFileTest, OpeningFolderMovesFileListAndPathBoxButHighlightingDoesNot) {
  // One click only highlights the folder. All three paths must stay where they were until the
  // double click below.
  ClickItem(dir_, dir_->ItemFor(folder_ + "/sub"));
  EXPECT_EQ(dir_->Path(), folder_);
  EXPECT_EQ(fil_->Path(), folder_);
  EXPECT_EQ(txt_->text(), folder_);

  ClickItem(dir_, dir_->ItemFor(folder_ + "/sub"), /*twice=*/true);
  EXPECT_EQ(dir_->Path(), folder_ + "/sub");
  EXPECT_EQ(fil_->Path(), folder_ + "/sub");
  EXPECT_NE(fil_->ItemFor("gamma.bed"), nullptr);
  // A null item means the name is not listed, so the old folder's files were replaced and not
  // merely added to.
  EXPECT_EQ(fil_->ItemFor("alpha.bed"), nullptr);
  EXPECT_EQ(txt_->text(), folder_ + "/sub");

  // A file chosen in the new folder carries that folder.
  ClickItem(fil_, fil_->ItemFor("gamma.bed"));
  QTest::mouseClick(Button("cmdOK"), Qt::LeftButton);
  EXPECT_EQ(input_.text(), folder_ + "/sub/gamma.bed");
}

TEST_F(PickFileTest, ChoosingDriveMovesFolderAndFileListsThenPathBox) {
  ClickItem(dir_, dir_->ItemFor(folder_ + "/sub"), /*twice=*/true);
  ClickItem(fil_, fil_->ItemFor("gamma.bed"));
  // This makes sure the lists have really left the working directory; otherwise the return to it
  // below would prove nothing.
  ASSERT_EQ(txt_->text(), folder_ + "/sub/gamma.bed");

  // The drive holding the working directory shows the working directory again.
  ASSERT_TRUE(drv_->SetDrive(DriveList::DriveOf(folder_)));
  EXPECT_EQ(dir_->Path(), folder_);
  EXPECT_EQ(fil_->Path(), folder_);
  // The selection of gamma.bed goes with its folder, so a file must be chosen anew before OK does
  // anything.
  EXPECT_EQ(fil_->FileName(), "");
  EXPECT_EQ(txt_->text(), folder_);
}

TEST_F(PickFileTest, FolderThatVanishedIsReportedAndListsStayUsable) {
  // The folder is removed after the chooser has listed it, so its entry is still there to be
  // double-clicked.
  ASSERT_TRUE(QDir(folder_ + "/sub").removeRecursively());
  ClickItem(dir_, dir_->ItemFor(folder_ + "/sub"), /*twice=*/true);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_FALSE(messages_[0].question);
  EXPECT_EQ(messages_[0].text, "The folder " + folder_ + "/sub cannot be read.");
  EXPECT_EQ(dir_->Path(), folder_);
  EXPECT_EQ(txt_->text(), folder_);

  // The failed move left the lists at the old folder, and a file there can still be chosen and
  // handed over.
  ClickItem(fil_, fil_->ItemFor("alpha.bed"), /*twice=*/true);
  EXPECT_EQ(input_.text(), folder_ + "/alpha.bed");
}

TEST_F(PickFileTest, SecondOpenBringsBackTheOpenChooserAtItsFolder) {
  // Selecting a file puts its full path into the box, so the second Open has something to reset:
  // the same window must come back with the bare folder path.
  ClickItem(fil_, fil_->ItemFor("alpha.bed"));
  EXPECT_EQ(frmPickFile::Open(&input_), chooser_);
  EXPECT_EQ(txt_->text(), folder_);
  int open = 0;
  // Each comparison adds 0 or 1. A second chooser would raise the count to 2 even if Open returned
  // the first one.
  for (QWidget* w : QApplication::topLevelWidgets())
    open += w->objectName() == "frmPickFile" && w->isVisible();
  EXPECT_EQ(open, 1);
}

TEST_F(PickFileTest, EditorOpensBesideChooserAndOkLeavesItOpen) {
  QTest::mouseClick(Button("cmdMakeBedFile"), Qt::LeftButton);
  EXPECT_NE(OpenWindow("frmMakeBedFile"), nullptr);
  EXPECT_TRUE(ChooserOpen());

  ClickItem(fil_, fil_->ItemFor("alpha.bed"), /*twice=*/true);
  EXPECT_FALSE(ChooserOpen());
  EXPECT_NE(OpenWindow("frmMakeBedFile"), nullptr);
}

TEST_F(PickFileTest, SaveInEditorFillsInputBoxAndClosesBothDialogs) {
  QTest::mouseClick(Button("cmdMakeBedFile"), Qt::LeftButton);
  QWidget* editor = OpenWindow("frmMakeBedFile");
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor->findChild<QPlainTextEdit*>("txtBedData"), "2");
  QTest::mouseClick(editor->findChild<QPushButton*>("cmdSave"), Qt::LeftButton);
  // The test types no file name, so "bedfile" in the chooser's folder is what the editor supplies
  // by itself.
  EXPECT_EQ(input_.text(), folder_ + "/bedfile");
  EXPECT_TRUE(QFile::exists(folder_ + "/bedfile"));
  EXPECT_EQ(OpenWindow("frmMakeBedFile"), nullptr);
  EXPECT_FALSE(ChooserOpen());
}

TEST_F(PickFileTest, EditorLeftOpenAfterCancelStillFillsInputBox) {
  QTest::mouseClick(Button("cmdMakeBedFile"), Qt::LeftButton);
  QTest::mouseClick(Button("cmdCancel"), Qt::LeftButton);
  ASSERT_FALSE(ChooserOpen());
  QWidget* editor = OpenWindow("frmMakeBedFile");
  ASSERT_NE(editor, nullptr);
  // The chooser is already closed and nothing was typed into the editor, yet Save must still reach
  // the input box that was given to Open.
  QTest::mouseClick(editor->findChild<QPushButton*>("cmdSave"), Qt::LeftButton);
  EXPECT_EQ(input_.text(), folder_ + "/bedfile");
  EXPECT_EQ(OpenWindow("frmMakeBedFile"), nullptr);
}

}  // namespace
}  // namespace dorv::ui
