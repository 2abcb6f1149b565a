// A window with nothing to write for a long while still answers its buttons during the run.
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "DesktopTestSupport.h"
#include "ui/frmInput.h"
#include "ui/frmOutput.h"

namespace dorvtest {
namespace {

using dorv::ui::frmInput;
using dorv::ui::frmOutput;

using StopLatencyTest = DesktopTest;

TEST_F(StopLatencyTest, ReturnIsServedWhenNoFrontRowFallsDueForTheWholeRun) {
  // A run that never reaches a front row would otherwise hang the suite: end it loudly instead.
  std::atomic<bool> done{false};
  std::thread watchdog([&done] {
    for (int k = 0; k < 600 && !done; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done) {
      std::fputs("Return was not served within a minute\n", stderr);
      std::abort();
    }
  });
  frmInput* in = NewInputForm();
  FillRunnableInputs(in);
  Box(in, "txtEndTime")->setText("100000");
  Box(in, "txtWriteOutPeriod")->setText("100000");
  answer = [](const dorv::ui::Message&) { return true; };
  DuringRun(in, [](frmOutput* o) { Click(o, "cmdReturn"); });
  Click(in, "cmdRunDorv");
  done = true;
  watchdog.join();
  EXPECT_FALSE(in->RunActive());
  EXPECT_TRUE(in->isVisible());
  // Nine header records, time zero and the row written at the stop, long before the first row
  // would have been due.
  QList<QByteArray> rows = ReadBytes(Path("out/frntfile.csv")).split('\n');
  ASSERT_EQ(rows.size(), 12);  // and the empty rest after the last line end
  bool ok = false;
  const double stop = rows[10].split(',').value(0).replace('"', "").toDouble(&ok);
  EXPECT_TRUE(ok) << rows[10].toStdString();
  EXPECT_GT(stop, 0.0);
  EXPECT_LT(stop, 5000.0);
  delete in;
}

}  // namespace
}  // namespace dorvtest
