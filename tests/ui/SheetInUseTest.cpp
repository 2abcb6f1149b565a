// A sheet that another run is writing: the desktop program says so, as the commands do, and
// leaves that sheet alone.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "DesktopTestSupport.h"
#include "ui/frmInput.h"
#include "ui/frmOutput.h"

namespace dorvtest {
namespace {

using dorv::ui::frmInput;
using SheetInUseTest = DesktopTest;

TEST_F(SheetInUseTest, RunIntoASheetAnotherRunIsWritingIsRefusedAndChangesNothing) {
  frmInput* in = NewInputForm();
  FillRunnableInputs(in);
  const QByteArray earlier =
      "\"DORV.  Front Tracking Sheet\",#2020-01-01#\r\nanother run's rows\r\n";
  WriteBytes(Path("out/frntfile.csv"), earlier);
  // The lock another run holds on its sheet for as long as it writes.
  const int held = open(Path("out/frntfile.csv").toLocal8Bit().constData(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  Click(in, "cmdRunDorv");
  Settle();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "Cannot create " + Path("out") + "/frntfile.csv: another run is writing it");
  EXPECT_TRUE(in->isVisible());
  EXPECT_EQ(ReadBytes(Path("out/frntfile.csv")), earlier);
  EXPECT_FALSE(QFile::exists(Path("out/outfile.csv")));
  // No side file of the refused run is left beside the sheets.
  EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files), QStringList{"frntfile.csv"});

  // Once the other run is done, the same Run goes through.
  close(held);
  messages.clear();
  Click(in, "cmdRunDorv");
  EXPECT_TRUE(messages.empty());
  EXPECT_NE(ReadBytes(Path("out/frntfile.csv")), earlier);
  delete in;
}

}  // namespace
}  // namespace dorvtest
