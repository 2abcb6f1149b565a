#include "run/GoDorv.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "RunTestSupport.h"
#include "bed/BedFile.h"

namespace dorv {
namespace {

using dorvtest::FakeHost;
using dorvtest::Lines;
using dorvtest::ReadFile;
using dorvtest::SampleInputs;
using dorvtest::SampleSources;
using dorvtest::TempDir;

// Header records of the front-tracking sheet before its first front row.
constexpr int kFrontHeader = 9;

// The times of the front rows, read back from the sheet.
std::vector<double> FrontTimes(const std::string& sheet) {
  std::vector<double> times;
  const std::vector<std::string> lines = Lines(sheet);
  for (std::size_t k = kFrontHeader; k < lines.size(); ++k) {
    if (lines[k].size() > 1 && lines[k][0] == '"' && std::isdigit(lines[k][1])) {
      times.push_back(std::stod(lines[k].substr(1)));
    }
  }
  return times;
}

std::vector<std::string> ProfileTitles(const std::string& sheet) {
  std::vector<std::string> titles;
  for (const std::string& l : Lines(sheet)) {
    if (l.rfind("\"Time = ", 0) == 0) titles.push_back(l);
  }
  return titles;
}

struct TrialRun {
  TempDir dir;
  ModelState ms = SampleInputs();
  RunSources src;
  FakeHost host{ms};
  RunOutcome outcome = RunOutcome::Complete;

  explicit TrialRun(const std::string& bed = dorvtest::kSteadySlope, bool optHB = true)
      : src(SampleSources(dir, bed, optHB)) {}
  RunOutcome Go() { return outcome = GoDorv(ms, src, host); }
  std::string Out() const { return ReadFile(dir / src.OutFile); }
  std::string Front() const { return ReadFile(dir / src.FrontFile); }
};

// delt 0.6 s is dt = 0.01 min; owf 1 min gives fwf 0.05 min.
TEST(RunDriver, WritesFrontRowsEveryFifthStepAndProfilesEveryTwentiethRow) {
  TrialRun run;
  run.ms.delt = 0.6;
  run.ms.owf = 1;
  run.ms.fwf = run.ms.owf / 20;
  run.ms.EndTime = 2;
  ASSERT_EQ(run.Go(), RunOutcome::Complete);
  const std::vector<double> t = FrontTimes(run.Front());
  // Time zero, 40 rows in the run (the last at the end time), and the closing row.
  ASSERT_EQ(t.size(), 42u);
  EXPECT_EQ(t.front(), 0.0);
  for (int k = 1; k <= 40; ++k) {
    // The row comes at the nominal time or one step earlier; four decimals are written.
    EXPECT_GE(t[k], 0.05 * k - 0.01 - 1e-4) << k;
    EXPECT_LE(t[k], 0.05 * k + 1e-4) << k;
  }
  const std::vector<std::string> titles = ProfileTitles(run.Out());
  ASSERT_EQ(titles.size(), 4u);  // time zero, 1 min, 2 min, closing
  EXPECT_EQ(titles[0], "\"Time = 0.000min\"");
  EXPECT_TRUE(titles[1] == "\"Time = 1.000min\"" || titles[1] == "\"Time = 0.990min\"") << titles[1];
  EXPECT_EQ(run.host.polls, 40);
  EXPECT_EQ(run.host.statuses.back(), kStatusComplete);
  EXPECT_EQ(run.ms.ProgStat, kStatusComplete);
}

// Every step is a front-row step when fwf equals dt: the last one is written again at the end.
// dt = 2^-7 min keeps the clock exact, so the block due one step before 20 dt comes at 19 dt.
TEST(RunDriver, EndTimeOnFrontRowStepWritesThatRowAndBlockTwice) {
  TrialRun run;
  run.ms.delt = 0.46875;
  run.ms.owf = 20 * (0.46875 / 60);
  run.ms.fwf = run.ms.owf / 20;
  run.ms.EndTime = 19 * (0.46875 / 60);
  ASSERT_EQ(run.Go(), RunOutcome::Complete);
  const std::vector<std::string> front = Lines(run.Front());
  ASSERT_GE(front.size(), 3u);
  EXPECT_EQ(front[front.size() - 1], front[front.size() - 2]);
  const std::string out = run.Out();
  const std::vector<std::string> titles = ProfileTitles(out);
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[1], titles[2]);
  // The two last blocks are identical record for record: NMax + 3 records each.
  const std::vector<std::string> lines = Lines(out);
  const int block = run.ms.NMax + 3;
  ASSERT_GE(static_cast<int>(lines.size()), 2 * block);
  for (int k = 1; k <= block; ++k) {
    EXPECT_EQ(lines[lines.size() - k], lines[lines.size() - k - block]);
  }
}

TEST(RunDriver, EndTimeBelowOneStepTakesExactlyOneStep) {
  TrialRun run;
  run.ms.delt = 0.01;
  run.ms.EndTime = 1e-4;  // dt is 1.67e-4 min
  ASSERT_EQ(run.Go(), RunOutcome::Complete);
  EXPECT_EQ(run.ms.TotalTime, 0.01 / 60);
  EXPECT_EQ(FrontTimes(run.Front()).size(), 2u);  // time zero and the closing row
  EXPECT_EQ(run.host.polls, 0);
  EXPECT_GT(run.ms.XNode[run.ms.NMax], 100.0);  // it did move
}

// On a bed rising 1 in 2 the front is pushed back at every step; until earlytime it is restarted.
TEST(RunDriver, FrontDrivenBackBeforeEarlyTimeIsResetAndRunGoesOn) {
  TrialRun run("2\r\n-200 -100\r\n5000 2500\r\n");
  run.ms.delt = 0.1;
  run.ms.EndTime = 0.3;  // earlytime is 2 min for a 100 m deposit
  ASSERT_EQ(run.Go(), RunOutcome::Complete);
  EXPECT_EQ(run.ms.Uavg[run.ms.NMax], 1.01e-10);
  EXPECT_NEAR(run.ms.XNode[run.ms.NMax], 100.0, 1e-6);  // held in place, step after step
  EXPECT_EQ(run.ms.ProgStat, kStatusComplete);
  EXPECT_EQ(std::count(run.host.statuses.begin(), run.host.statuses.end(),
                       std::string(kStatusOutOfGas)),
            0);
}

// On a flat bed the deposit spreads, then its front turns back after earlytime.
TEST(RunDriver, OutOfGasAfterEarlyTimeKeepsItsStatus) {
  TrialRun run("2\r\n-200 0\r\n5000 0\r\n");
  run.ms.delt = 0.1;
  run.ms.EndTime = 10;
  ASSERT_EQ(run.Go(), RunOutcome::OutOfGas);
  EXPECT_EQ(run.ms.ProgStat, kStatusOutOfGas);
  EXPECT_EQ(run.host.statuses.back(), kStatusOutOfGas);
  EXPECT_EQ(std::count(run.host.statuses.begin(), run.host.statuses.end(),
                       std::string(kStatusComplete)),
            0);
  EXPECT_GT(run.ms.TotalTime, run.ms.earlytime);
  EXPECT_LT(run.ms.TotalTime, run.ms.EndTime);
  EXPECT_LT(run.ms.Uavg[run.ms.NMax], 0.0);  // not restarted any more
  EXPECT_TRUE(run.host.faults.empty());
  EXPECT_EQ(run.ms.outfnum, nullptr);
  EXPECT_EQ(run.ms.frntfnum, nullptr);
  // The closing row carries the time of the stop.
  EXPECT_NEAR(FrontTimes(run.Front()).back(), run.ms.TotalTime, 5e-5);
}

struct StopCase {
  bool exit;
};

class RunDriverStop : public ::testing::TestWithParam<StopCase> {};

// Return or Exit pressed while the loop serves the window: the last rows still get written.
TEST_P(RunDriverStop, StopAtPollStillWritesLastRowsAndClosesSheets) {
  TrialRun run;
  run.ms.delt = 0.6;
  run.ms.owf = 1;
  run.ms.fwf = run.ms.owf / 20;
  run.ms.EndTime = 5;
  run.host.stopAtPoll = 3;
  run.host.exitAtStop = GetParam().exit;
  ASSERT_EQ(run.Go(), RunOutcome::Complete);
  EXPECT_EQ(run.host.polls, 3);
  EXPECT_EQ(run.ms.ProgStat, kStatusComplete);
  EXPECT_EQ(run.ms.outfnum, nullptr);
  EXPECT_EQ(run.ms.frntfnum, nullptr);
  const std::vector<double> t = FrontTimes(run.Front());
  // Time zero, two rows before the stop, the closing row at the time of the stop.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_NEAR(t.back(), run.ms.TotalTime, 5e-5);
  EXPECT_NEAR(t.back(), 0.15, 0.01 + 1e-4);
  const std::vector<std::string> titles = ProfileTitles(run.Out());
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[1], "\"Time = " + std::string(run.ms.TotalTime < 0.145 ? "0.140" : "0.150") +
                           "min\"");
  EXPECT_EQ(run.host.ends, GetParam().exit ? 1 : 0);
  if (GetParam().exit) EXPECT_EQ(run.host.calls.back(), "end");
}

INSTANTIATE_TEST_SUITE_P(ReturnOrExit, RunDriverStop,
                         ::testing::Values(StopCase{false}, StopCase{true}));

TEST(RunDriver, RefusedBedLeavesEarlierSheetsAlone) {
  TrialRun run("3\r\n0 0\r\n20 -1\r\n10 -2\r\n");
  dorvtest::WriteFile(run.dir / "outfile.csv", "earlier");
  ASSERT_EQ(run.Go(), RunOutcome::BedFileRefused);
  EXPECT_EQ(run.Out(), "earlier");
  EXPECT_FALSE(std::filesystem::exists(run.dir / "frntfile.csv"));
  ASSERT_EQ(run.host.faults.size(), 1u);
  EXPECT_EQ(run.host.faults[0].kind, FaultKind::BedFile);
  EXPECT_EQ(run.host.faults[0].message, kBedNotSequential);
  EXPECT_TRUE(run.host.statuses.empty());
  EXPECT_EQ(run.ms.ProgStat, kStatusSettingUp);
}

TEST(RunDriver, ResultFileThatCannotBeCreatedStopsBeforeStepping) {
  TrialRun run;
  run.src.OutPath = (run.dir / "no-such-folder").string();
  ASSERT_EQ(run.Go(), RunOutcome::ResultFileFailed);
  ASSERT_EQ(run.host.faults.size(), 1u);
  EXPECT_EQ(run.host.faults[0].kind, FaultKind::ResultFile);
  ASSERT_EQ(run.host.statuses.size(), 1u);
  EXPECT_EQ(run.host.statuses[0], run.host.faults[0].message);
  EXPECT_EQ(run.ms.TotalTime, 0.0);
  EXPECT_EQ(run.host.polls, 0);
}

// A sheet that stops taking bytes half-way: the run stops, both sheets are closed, the status says
// so and never claims that the calculations are complete.
TEST(RunDriver, WriteFailureStopsRunAndIsReported) {
  TrialRun run;
  run.ms.delt = 0.6;
  run.ms.owf = 0.2;
  run.ms.fwf = run.ms.owf / 20;
  run.ms.EndTime = 5;
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 4000;  // room for the headers and a few profile blocks
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  run.Go();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(run.outcome, RunOutcome::ResultFileFailed);
  const std::string expected =
      "Could not write the result file " + run.ms.outfname + ": File too large";
  EXPECT_EQ(run.ms.WriteFault, expected);
  EXPECT_EQ(run.ms.ProgStat, expected);
  EXPECT_EQ(run.host.statuses.back(), expected);
  ASSERT_FALSE(run.host.faults.empty());
  EXPECT_EQ(run.host.faults.back().kind, FaultKind::ResultFile);
  EXPECT_EQ(run.host.faults.back().message, expected);
  EXPECT_LT(run.ms.TotalTime, 1.0);
  EXPECT_EQ(run.ms.outfnum, nullptr);
  EXPECT_EQ(run.ms.frntfnum, nullptr);
}

}  // namespace
}  // namespace dorv
