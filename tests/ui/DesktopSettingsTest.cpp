// The desktop program's own setting: kept in dorvsettings.ini in the working folder, offered on
// the input form's context menu, and a run with it on writes the tidy tables beside the sheets.
#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "DesktopTestSupport.h"
#include "ui/DesktopSettings.h"
#include "ui/frmInput.h"

namespace dorvtest {
namespace {

using dorv::ui::DesktopSettings;
using dorv::ui::frmInput;
using DesktopSettingsTest = DesktopTest;

TEST_F(DesktopSettingsTest, TidyTablesAreOffUntilSetAndTheSettingIsKeptInTheWorkingFolder) {
  EXPECT_FALSE(DesktopSettings().WriteTidyTables());
  DesktopSettings().SetWriteTidyTables(true);
  EXPECT_TRUE(QFile::exists(Path("dorvsettings.ini")));
  EXPECT_TRUE(DesktopSettings().WriteTidyTables());
  EXPECT_TRUE(DesktopSettings(Path("dorvsettings.ini")).WriteTidyTables());
  // The parameter file is not where it is kept.
  EXPECT_FALSE(QFile::exists(kParamFile()));
  DesktopSettings().SetWriteTidyTables(false);
  EXPECT_FALSE(DesktopSettings().WriteTidyTables());
}

TEST_F(DesktopSettingsTest, ContextMenuChoiceMakesTheNextRunWriteTheTidyTables) {
  frmInput* in = NewInputForm();
  QAction* action = in->findChild<QAction*>("actWriteTidyTables");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), "Write tidy tables");
  EXPECT_TRUE(action->isCheckable());
  EXPECT_FALSE(action->isChecked());
  // A right-click on the form shows its actions.
  EXPECT_EQ(in->contextMenuPolicy(), Qt::ActionsContextMenu);
  EXPECT_TRUE(in->actions().contains(action));

  FillRunnableInputs(in);
  Click(in, "cmdRunDorv");
  ASSERT_EQ(in->Output()->LastResult().outcome, dorv::RunOutcome::Complete);
  EXPECT_FALSE(QFile::exists(Path("out/profiles.csv")));

  action->trigger();
  EXPECT_TRUE(DesktopSettings().WriteTidyTables());
  Click(in, "cmdRunDorv");
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(in->Output()->LastResult().outcome, dorv::RunOutcome::Complete);
  EXPECT_TRUE(ReadBytes(Path("out/profiles.csv")).startsWith("time_min,node,x_m,depth_m,"));
  EXPECT_TRUE(ReadBytes(Path("out/front.csv")).startsWith("time_min,front_m,"));
  const QJsonObject run = QJsonDocument::fromJson(ReadBytes(Path("out/run.json"))).object();
  EXPECT_EQ(run["outcome"].toString(), "complete");
  EXPECT_EQ(run["inputs"].toObject()["BedFile"].toString(), Path("slope.dat"));
  delete in;

  // A form opened later starts from the kept setting.
  frmInput* again = NewInputForm();
  EXPECT_TRUE(again->TidyTablesAction()->isChecked());
  delete again;
}

// The last record of a sheet, without its line end.
QByteArray LastRecord(const QByteArray& sheet) {
  QList<QByteArray> lines = sheet.split('\n');
  while (!lines.isEmpty() && lines.back().trimmed().isEmpty()) lines.removeLast();
  return lines.isEmpty() ? QByteArray() : lines.back().trimmed();
}

constexpr const char* kImplicitNote =
    "\"Scheme: implicit yield (yield resistance stops a node but never reverses it)\"";

// Calculate Time Step proposes for the scheme the run will take: with the implicit one chosen, a
// Herschel-Bulkley deposit gets thirty times the classic proposal; a bilinear one keeps it.
TEST_F(DesktopSettingsTest, TimeStepIsProposedForTheChosenScheme) {
  frmInput* in = NewInputForm();
  Box(in, "txtInitLen")->setText("100");
  Box(in, "txtNodes")->setText("21");
  Box(in, "txtArtVisc")->setText("0.005");
  Click(in, "CmdTimestep");
  EXPECT_EQ(Box(in, "txtDeltaT")->text(), ".0004284");
  in->findChild<QAction*>("actImplicitScheme")->trigger();
  Click(in, "CmdTimestep");
  EXPECT_EQ(Box(in, "txtDeltaT")->text(), ".0128506");
  Click(in, "optBilinear");
  Click(in, "CmdTimestep");
  EXPECT_EQ(Box(in, "txtDeltaT")->text(), ".0004284");
  delete in;
}

TEST_F(DesktopSettingsTest, ContextMenuChoiceRunsHerschelBulkleyWithTheImplicitScheme) {
  EXPECT_FALSE(DesktopSettings().ImplicitHBScheme());
  frmInput* in = NewInputForm();
  QAction* action = in->findChild<QAction*>("actImplicitScheme");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), "Herschel-Bulkley: implicit yield scheme");
  EXPECT_TRUE(action->isCheckable());
  EXPECT_FALSE(action->isChecked());
  EXPECT_TRUE(in->actions().contains(action));

  FillRunnableInputs(in);
  Click(in, "cmdRunDorv");
  ASSERT_EQ(in->Output()->LastResult().outcome, dorv::RunOutcome::Complete);
  EXPECT_NE(LastRecord(ReadBytes(Path("out/outfile.csv"))), kImplicitNote);

  action->trigger();
  EXPECT_TRUE(DesktopSettings().ImplicitHBScheme());
  Click(in, "cmdRunDorv");
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(in->Output()->LastResult().outcome, dorv::RunOutcome::Complete);
  EXPECT_EQ(LastRecord(ReadBytes(Path("out/outfile.csv"))), kImplicitNote);
  EXPECT_EQ(LastRecord(ReadBytes(Path("out/frntfile.csv"))), kImplicitNote);
  // The parameter file keeps its sixteen items: the scheme is not one of them.
  EXPECT_FALSE(ReadBytes(kParamFile()).contains("implicit"));

  // A bilinear run keeps its one scheme, setting or not.
  Click(in, "optBilinear");
  Box(in, "txtHBExp")->setText("10");
  Click(in, "cmdRunDorv");
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(in->Output()->LastResult().outcome, dorv::RunOutcome::Complete);
  EXPECT_NE(LastRecord(ReadBytes(Path("out/outfile.csv"))), kImplicitNote);
  delete in;

  frmInput* again = NewInputForm();
  EXPECT_TRUE(again->ImplicitSchemeAction()->isChecked());
  delete again;
}

}  // namespace
}  // namespace dorvtest
