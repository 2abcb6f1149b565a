// The output path dialog and the folder and drive lists it is made of.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "DialogTestSupport.h"
#include "ui/FileLists.h"
#include "ui/WinOps.h"
#include "ui/frmChangePath.h"

namespace dorv::ui {
namespace {

// Drives the output path dialog with simulated clicks and checks what reaches the line edit it was
// opened for. The fixture makes out/run1 and other below the test folder, opens the dialog on
// input_ and finds its two lists by object name; the tests then open folders, switch drives and
// press a button. OK copies the opened folder into input_, while Cancel or closing leaves the text
// alone. A closed dialog is told by counting visible top-level windows, so one that is hidden but
// not yet deleted does not count.
int OpenCount() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    n += w->objectName() == "frmChangePath" && w->isVisible();
  return n;
}

class ChangePathTest : public DialogTest {
 protected:
  // The folders are made before the dialog opens, so its first listing can show them. The path
  // preset in input_ differs from folder_, which lets a test tell an untouched box from a written
  // one.
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(QDir(folder_).mkpath("out/run1"));
    ASSERT_TRUE(QDir(folder_).mkdir("other"));
    input_.setText("c:\\dorv\\data");
    dialog_ = frmChangePath::Open(&input_);
    dir_ = dialog_->findChild<FolderList*>("dirOut");
    drv_ = dialog_->findChild<DriveList*>("drvOut");
    ASSERT_TRUE(dir_ && drv_);
  }
  void Press(const char* name) {
    QTest::mouseClick(dialog_->findChild<QPushButton*>(name), Qt::LeftButton);
  }

  frmChangePath* dialog_ = nullptr;
  FolderList* dir_ = nullptr;
  DriveList* drv_ = nullptr;
};

TEST_F(ChangePathTest, OkWithoutOpeningAnyFolderCopiesWorkingDirectory) {
  EXPECT_EQ(dialog_->windowTitle(), "Change Output File Path");
  EXPECT_EQ(drv_->Drive(), DriveList::DriveOf(folder_));
  Press("cmdOK");
  EXPECT_EQ(input_.text(), folder_);
  EXPECT_EQ(OpenCount(), 0);
}

// A double click opens out, but the single click on run1 only moves the highlight, so OK gives out
// although run1 is the current item.
TEST_F(ChangePathTest, OkCopiesTheLastOpenedFolderNotAHighlightedOne) {
  ClickItem(dir_, dir_->ItemFor(folder_ + "/out"), /*twice=*/true);
  ClickItem(dir_, dir_->ItemFor(folder_ + "/out/run1"));
  EXPECT_EQ(dir_->currentItem(), dir_->ItemFor(folder_ + "/out/run1"));
  Press("cmdOK");
  EXPECT_EQ(input_.text(), folder_ + "/out");
}

TEST_F(ChangePathTest, EnterOpensTheHighlightedFolder) {
  ClickItem(dir_, dir_->ItemFor(folder_ + "/other"));
  QTest::keyClick(dir_, Qt::Key_Return);
  EXPECT_EQ(dir_->Path(), folder_ + "/other");
}

TEST_F(ChangePathTest, AncestorsLeadUpToTheRootAndBackDown) {
  // Every ancestor is listed above the current folder, so any folder can be reached.
  QString up = folder_;
  // Each pass takes one name off the path, as /a/b, /a, /, and stops once the root itself has been
  // looked up. This needs an absolute path that starts with a slash.
  while (up != "/") {
    up = QFileInfo(up).path();
    EXPECT_NE(dir_->ItemFor(up), nullptr) << up.toStdString();
  }
  ClickItem(dir_, dir_->ItemFor("/"), /*twice=*/true);
  EXPECT_EQ(dir_->Path(), "/");
  // The root's own item comes on top of its subfolders, hidden ones included: 20 folders make 21
  // items.
  EXPECT_EQ(dir_->count(),
            1 + static_cast<int>(
                    QDir("/").entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size()));

  // Down again, one level at a time, to a folder below the working directory.
  const QStringList parts = (folder_ + "/out/run1").split('/', Qt::SkipEmptyParts);
  QString at;
  for (const QString& p : parts) {
    at += "/" + p;
    ClickItem(dir_, dir_->ItemFor(at), /*twice=*/true);
    // Stops at the first miss, because the next ItemFor needs the list of the folder just opened.
    ASSERT_EQ(dir_->Path(), at);
  }
  Press("cmdOK");
  EXPECT_EQ(input_.text(), folder_ + "/out/run1");
}

TEST_F(ChangePathTest, ChoosingDriveMovesFolderListToThatDrivesCurrentFolder) {
  // Moves the list off the working folder first; otherwise choosing that folder's drive would
  // prove nothing.
  ClickItem(dir_, dir_->ItemFor(folder_ + "/out"), /*twice=*/true);
  ASSERT_TRUE(drv_->SetDrive(DriveList::DriveOf(folder_)));
  EXPECT_EQ(dir_->Path(), folder_);
  ASSERT_TRUE(drv_->SetDrive("/"));
  EXPECT_EQ(dir_->Path(), DriveList::CurrentFolderOf("/"));
  Press("cmdOK");
  EXPECT_EQ(input_.text(), DriveList::CurrentFolderOf("/"));
}

TEST_F(ChangePathTest, UnreadableDriveIsReportedAndEverythingStays) {
  ClickItem(dir_, dir_->ItemFor(folder_ + "/out"), /*twice=*/true);
  const QString before = drv_->Drive();
  const int index = drv_->currentIndex();
  EXPECT_FALSE(drv_->SetDrive(folder_ + "/gone"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_FALSE(messages_[0].question);
  EXPECT_EQ(messages_[0].text, "The drive " + folder_ + "/gone cannot be read.");
  EXPECT_EQ(drv_->Drive(), before);
  EXPECT_EQ(drv_->currentIndex(), index);
  EXPECT_EQ(dir_->Path(), folder_ + "/out");
}

TEST_F(ChangePathTest, CancelOrTitleBarCloseLeavesOutputPathBox) {
  for (bool viaTitleBar : {false, true}) {
    SCOPED_TRACE(viaTitleBar ? "title bar" : "Cancel");
    // The list belongs to its dialog, so after the first pass has closed one, both pointers must
    // be fetched again.
    dialog_ = frmChangePath::Open(&input_);
    dir_ = dialog_->findChild<FolderList*>("dirOut");
    EXPECT_EQ(dir_->Path(), folder_);  // afresh each time
    ClickItem(dir_, dir_->ItemFor(folder_ + "/out"), /*twice=*/true);
    if (viaTitleBar) dialog_->close();
    else Press("cmdCancel");
    EXPECT_EQ(input_.text(), "c:\\dorv\\data");
    EXPECT_EQ(OpenCount(), 0);
  }
}

TEST_F(ChangePathTest, SecondOpenBringsTheOpenDialogToTheFront) {
  ClickItem(dir_, dir_->ItemFor(folder_ + "/out"), /*twice=*/true);
  EXPECT_EQ(frmChangePath::Open(&input_), dialog_);
  EXPECT_EQ(OpenCount(), 1);
  EXPECT_EQ(dir_->Path(), folder_ + "/out");  // kept where the user left it
}

}  // namespace
}  // namespace dorv::ui
