// A user's whole way through the program by clicking: type a new bed file in the editor, pick
// the output folder, run on both, and find the sheets where they were asked for.
#include <QPlainTextEdit>

#include "DesktopTestSupport.h"
#include "DialogTestSupport.h"
#include "bed/BedFile.h"
#include "numerics/ModelState.h"
#include "ui/FileLists.h"
#include "ui/frmInput.h"
#include "ui/frmOutput.h"

namespace dorvtest {
namespace {

using dorv::ui::ClickItem;
using dorv::ui::FolderList;
using dorv::ui::OpenWindow;

class ClickThroughTest : public DesktopTest {};

TEST_F(ClickThroughTest, NewBedFileAndOutputFolderChosenByClickingFeedARun) {
  auto* in = NewInputForm();
  FillRunnableInputs(in);
  Box(in, "txtBedFile")->setText("g:\\zopal\\slope");
  Box(in, "txtOutPath")->setText("c:\\dorv\\data");
  const QString folder = QDir::current().canonicalPath();
  ASSERT_TRUE(QDir(folder).mkdir("results"));

  // Choose/Create File, then Create Bed Elevation File: the editor, at the working folder.
  Click(in, "cmdPickFile");
  QWidget* chooser = OpenWindow("frmPickFile");
  ASSERT_NE(chooser, nullptr);
  Click(chooser, "cmdMakeBedFile");
  QWidget* editor = OpenWindow("frmMakeBedFile");
  ASSERT_NE(editor, nullptr);
  auto* data = Find<QPlainTextEdit>(editor, "txtBedData");
  QTest::keyClicks(data, "2");
  QTest::keyClick(data, Qt::Key_Return);
  QTest::keyClicks(data, "-1000 100");
  QTest::keyClick(data, Qt::Key_Return);
  QTest::keyClicks(data, "100000 -10000");
  QLineEdit* name = Box(editor, "txtBedFile");
  name->selectAll();
  QTest::keyClicks(name, "steep.bed");
  Click(editor, "cmdSave");
  Settle();

  const QString bedPath = folder + "/steep.bed";
  EXPECT_EQ(Box(in, "txtBedFile")->text(), bedPath);
  EXPECT_EQ(OpenWindow("frmMakeBedFile"), nullptr);
  EXPECT_EQ(OpenWindow("frmPickFile"), nullptr);
  dorv::ModelState bed;
  ASSERT_TRUE(dorv::ReadBedFile(bedPath.toStdString(), bed).ok);
  EXPECT_EQ(bed.NB, 2);

  // Change Path: open "results" with a double click, then OK.
  Click(in, "cmdPickOutPath");
  QWidget* paths = OpenWindow("frmChangePath");
  ASSERT_NE(paths, nullptr);
  auto* dirOut = Find<FolderList>(paths, "dirOut");
  ClickItem(dirOut, dirOut->ItemFor(folder + "/results"), /*twice=*/true);
  Click(paths, "cmdOK");
  Settle();
  EXPECT_EQ(Box(in, "txtOutPath")->text(), folder + "/results");

  Click(in, "cmdRunDorv");
  EXPECT_TRUE(Texts().empty()) << Texts().front().toStdString();
  ASSERT_NE(in->Output(), nullptr);
  EXPECT_EQ(Box(in->Output(), "txtProgStat")->text(), dorv::kStatusComplete);
  EXPECT_TRUE(ReadBytes(folder + "/results/outfile.csv").startsWith("\"DORV.  Output Sheet\""));
  EXPECT_TRUE(
      ReadBytes(folder + "/results/frntfile.csv").startsWith("\"DORV.  Front Tracking Sheet\""));
}

}  // namespace
}  // namespace dorvtest
