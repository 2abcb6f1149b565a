// The bed file editor: what it writes, when it asks, and what it refuses.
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
#include "bed/BedFile.h"
#include "numerics/ModelState.h"
#include "ui/FileLists.h"
#include "ui/WinOps.h"
#include "ui/frmMakeBedFile.h"

namespace dorv::ui {
namespace {

// Types bed data into the editor, presses its buttons, and checks the bytes on disk, the line edit
// it was opened for and whether the editor is still open. The fixture makes a folder named sub,
// opens the editor on input_ and finds its controls by object name; messages_ collects what a save
// says, and answer_ is the reply to its question. A save that succeeds ends every line with CR LF,
// puts the full path in input_ and closes the editor, while a refused or failed one leaves files,
// input_ and editor as they were. Return is typed between lines but not after the last, so the
// file's final line end comes from the save.
void TypeLines(QPlainTextEdit* box, const QStringList& lines) {
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0) QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, lines[i]);
  }
}

class MakeBedFileTest : public DialogTest {
 protected:
  // The folder has to exist before the editor opens to be in its first listing. The name preset in
  // input_ is one no test saves under, so finding it later means that nothing was copied.
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(QDir(folder_).mkdir("sub"));
    input_.setText("original.bed");
    editor_ = frmMakeBedFile::Open(&input_);
    data_ = editor_->findChild<QPlainTextEdit*>("txtBedData");
    name_ = editor_->findChild<QLineEdit*>("txtBedFile");
    dir_ = editor_->findChild<FolderList*>("dirBed");
    ASSERT_TRUE(data_ && name_ && dir_);
  }
  void Save() { QTest::mouseClick(editor_->findChild<QPushButton*>("cmdSave"), Qt::LeftButton); }
  bool EditorOpen() { return OpenWindow("frmMakeBedFile") != nullptr; }
  // Hidden entries are listed too, so a leftover hidden file would show when a test compares the
  // folder before and after. Only the top level is read, not what lies inside sub.
  QStringList Entries() {
    return QDir(folder_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  frmMakeBedFile* editor_ = nullptr;
  QPlainTextEdit* data_ = nullptr;
  QLineEdit* name_ = nullptr;
  FolderList* dir_ = nullptr;
};

TEST_F(MakeBedFileTest, StartsEmptyWithDefaultNameAtWorkingDirectory) {
  EXPECT_EQ(editor_->windowTitle(), "Create Bed Elevation Data File");
  // Whole-number division gives 418 by 411 pixels.
  EXPECT_EQ(editor_->size(), QSize(6270 / 15, 6165 / 15));
  EXPECT_EQ(data_->toPlainText(), "");
  EXPECT_EQ(name_->text(), "bedfile");
  EXPECT_EQ(dir_->Path(), folder_);
  EXPECT_EQ(editor_->findChild<QLabel*>("lblInstruct")->text(),
            "Enter the bed elevation data in the following textbox.  The format should be:  ");
  EXPECT_EQ(editor_->findChild<QLabel*>("lblInst3")->text(), "  3)  Save the File.");
  EXPECT_EQ(editor_->findChild<QLabel*>("lblDataPairs")->text(), "Location           Elevation");
  EXPECT_EQ(editor_->findChild<QPushButton*>("cmdSave")->text(), "SAVE FILE");
  EXPECT_EQ(editor_->findChild<QPushButton*>("cmdCancel")->text(), "CANCEL");
}

TEST_F(MakeBedFileTest, SavedFileReadsBackThroughBedReader) {
  TypeLines(data_, {"3", "0 100", "500 80", "900 40"});
  Save();
  EXPECT_TRUE(messages_.empty());  // a new name is written without a question
  const QString path = folder_ + "/bedfile";
  EXPECT_EQ(ReadBytes(path), QByteArray("3\r\n0 100\r\n500 80\r\n900 40\r\n"));
  EXPECT_EQ(input_.text(), path);
  EXPECT_FALSE(EditorOpen());

  // The three-point bed falling from 100 m to 40 m over 900 m: slopes 20/500 and 40/400.
  ModelState ms;
  const BedReadResult r = ReadBedFile(path.toStdString(), ms);
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(ms.NB, 3);
  const double loc[] = {0, 500, 900}, elev[] = {100, 80, 40}, slope[] = {0.04, 0.1};
  for (int i = 1; i <= 3; ++i) {
    // The model's arrays count from 1 and the expected ones from 0, hence the i - 1.
    EXPECT_DOUBLE_EQ(ms.BedLoc[i], loc[i - 1]);
    EXPECT_DOUBLE_EQ(ms.BedElev[i], elev[i - 1]);
  }
  // Three points bound two segments, and a falling bed has a positive slope: (100 - 80) / 500 =
  // 0.04. The slopes are quotients, so they get a small tolerance.
  for (int i = 1; i <= 2; ++i) EXPECT_NEAR(ms.BedSlope[i], slope[i - 1], 1e-12);
}

TEST_F(MakeBedFileTest, SavesIntoTheOpenedFolderUnderTheTypedName) {
  QListWidgetItem* sub = dir_->ItemFor(folder_ + "/sub");
  ASSERT_NE(sub, nullptr);
  // The item's rectangle is in viewport coordinates and may lie outside the visible part, where a
  // click would miss it; so scroll first, then measure, and send the clicks to the viewport.
  dir_->scrollToItem(sub);
  const QPoint at = dir_->visualItemRect(sub).center();
  QTest::mouseClick(dir_->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(dir_->viewport(), Qt::LeftButton, {}, at);
  ASSERT_EQ(dir_->Path(), folder_ + "/sub");
  // Typed keys are inserted into the text already there, so the default name has to go first.
  name_->clear();
  QTest::keyClicks(name_, "Slope.BED");
  TypeLines(data_, {"2", "0 5", "10 0"});
  Save();
  EXPECT_EQ(ReadBytes(folder_ + "/sub/Slope.BED"), QByteArray("2\r\n0 5\r\n10 0\r\n"));
  EXPECT_EQ(input_.text(), folder_ + "/sub/Slope.BED");
}

TEST_F(MakeBedFileTest, ExistingNameAsksAndOnlyYesReplacesTheFile) {
  struct Case {
    bool yes;
    QByteArray after;
    bool editorOpen;
  };
  const QByteArray old = "2\r\n0 1\r\n5 0\r\n";
  // No runs first and must leave the old bytes; Yes then replaces them. Neither pass touches the
  // name box, so both save under the default name, bedfile.
  for (const Case& c : {Case{false, old, true}, Case{true, "new\r\n", false}}) {
    SCOPED_TRACE(c.yes ? "Yes" : "No");
    {
      // The inner block closes the file, and so flushes it, before the save meets it.
      QFile f(folder_ + "/bedfile");
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(old);
    }
    editor_ = frmMakeBedFile::Open(&input_);
    data_ = editor_->findChild<QPlainTextEdit*>("txtBedData");
    // The No pass leaves its text in the open editor; without clearing, the Yes pass could save
    // "newnew".
    data_->clear();
    // This is not bed data, yet the Yes pass expects it on disk: saving does not check the
    // content.
    QTest::keyClicks(data_, "new");
    messages_.clear();
    input_.setText("original.bed");
    // Set before the click, since the question is asked and answered while the save is running.
    answer_ = c.yes;
    Save();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].question);
    EXPECT_EQ(messages_[0].text, "File Exists.  Overwrite?");
    EXPECT_EQ(ReadBytes(folder_ + "/bedfile"), c.after);
    EXPECT_EQ(EditorOpen(), c.editorOpen);
    EXPECT_EQ(input_.text(), c.yes ? folder_ + "/bedfile" : "original.bed");
    if (!c.yes) {
      EXPECT_EQ(data_->toPlainText(), "new");  // the editor is as it was
    }
  }
}

TEST_F(MakeBedFileTest, NameThatCannotBeUsedIsReportedAndNothingIsWritten) {
  struct Case {
    const char* name;
    QString message;
  };
  const Case cases[] = {
      {"", "Please type a name for the bed elevation file."},
      {".", "The name . cannot be used for a file."},
      {"..", "The name .. cannot be used for a file."},
      {"sub/inner", "The name sub/inner cannot be used for a file."},
  };
  TypeLines(data_, {"2", "0 1", "1 0"});
  const QStringList before = Entries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each name, so that the count of one below belongs to this save alone.
    messages_.clear();
    name_->setText(c.name);
    Save();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_FALSE(messages_[0].question);
    EXPECT_EQ(messages_[0].text, c.message);
    EXPECT_EQ(Entries(), before);
    // Entries does not look inside sub, so a file written there as inner would show only here.
    EXPECT_TRUE(QDir(folder_ + "/sub").isEmpty());
    EXPECT_TRUE(EditorOpen());
    EXPECT_EQ(input_.text(), "original.bed");
  }
}

TEST_F(MakeBedFileTest, WriteThatFailsIsReportedAndEditorStaysOpen) {
  // A folder of the same name cannot be replaced by the file.
  name_->setText("sub");
  TypeLines(data_, {"2", "0 1", "1 0"});
  const QStringList before = Entries();
  Save();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_FALSE(messages_[0].question);
  // Only some text is required here, while the refused names have their exact wording checked.
  EXPECT_FALSE(messages_[0].text.isEmpty());
  EXPECT_TRUE(QFileInfo(folder_ + "/sub").isDir());
  // The same listing as before also means that the failed write left no partial file beside the
  // folder.
  EXPECT_EQ(Entries(), before);
  EXPECT_TRUE(EditorOpen());
  EXPECT_EQ(input_.text(), "original.bed");

  // Still usable: another name saves.
  name_->setText("bed2");
  // Nothing is typed again: the data from before the failure must still be in the box to give
  // these bytes.
  Save();
  EXPECT_EQ(ReadBytes(folder_ + "/bed2"), QByteArray("2\r\n0 1\r\n1 0\r\n"));
}

TEST_F(MakeBedFileTest, CancelClosesWithoutWriting) {
  TypeLines(data_, {"2", "0 1", "1 0"});
  const QStringList before = Entries();
  QTest::mouseClick(editor_->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
  EXPECT_FALSE(EditorOpen());
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(input_.text(), "original.bed");
}

TEST_F(MakeBedFileTest, PastedLineBreaksAreWrittenAsCrLf) {
  // Inserted in one go, as a paste would be, with CR LF already in the text. If the CR were kept
  // and another added on saving, the file would hold CR CR LF.
  data_->insertPlainText("2\r\n0 1\r\n1 0");
  Save();
  EXPECT_EQ(ReadBytes(folder_ + "/bedfile"), QByteArray("2\r\n0 1\r\n1 0\r\n"));
}

}  // namespace
}  // namespace dorv::ui
