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

}  // namespace
}  // namespace dorvtest
