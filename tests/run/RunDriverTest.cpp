#include "run/RunCase.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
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
using dorvtest::SampleRequest;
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
  InputTexts in = SampleInputs();
  std::string bed;
  ModelState ms;
  FakeHost host;
  RunResult result;

  explicit TrialRun(std::string bedText = dorvtest::kSteadySlope) : bed(std::move(bedText)) {}
  RunOutcome Go() {
    result = dorvtest::RunCase(SampleRequest(dir, bed, in), host, ms);
    return result.outcome;
  }
  std::string Out() const { return ReadFile(dir / "outfile.csv"); }
  std::string Front() const { return ReadFile(dir / "frntfile.csv"); }
};

// The last record of a complete output sheet is the empty one that ends a profile block.
bool EndsWithBlock(const std::string& sheet) {
  return sheet.size() > 4 && sheet.compare(sheet.size() - 4, 4, "\r\n\r\n") == 0;
}

// delt 0.6 s is dt = 0.01 min; owf 1 min gives fwf 0.05 min.
TEST(RunDriver, WritesFrontRowsEveryFifthStepAndProfilesEveryTwentiethRow) {
  TrialRun run;
  run.in.DeltaT = "0.6";
  run.in.WriteOutPeriod = "1";
  run.in.EndTime = "2";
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
  EXPECT_TRUE(titles[1] == "\"Time = 1.000min\"" || titles[1] == "\"Time = 0.990min\"")
      << titles[1];
  EXPECT_EQ(run.host.polls, 40);
  EXPECT_EQ(run.host.statuses.back(), kStatusComplete);
  EXPECT_EQ(run.result.status, kStatusComplete);
  EXPECT_FALSE(run.result.stopped);
}

// Every step is a front-row step when fwf equals dt: the last one is written again at the end.
// dt = 2^-7 min keeps the clock exact, so the block due one step before 20 dt comes at 19 dt.
TEST(RunDriver, EndTimeOnFrontRowStepWritesThatRowAndBlockTwice) {
  TrialRun run;
  run.in.DeltaT = "0.46875";
  run.in.WriteOutPeriod = "0.15625";  // 20 dt
  run.in.EndTime = "0.1484375";       // 19 dt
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
  run.in.DeltaT = "0.01";
  run.in.EndTime = "1e-4";  // dt is 1.67e-4 min
  ASSERT_EQ(run.Go(), RunOutcome::Complete);
  EXPECT_EQ(run.ms.TotalTime, 0.01 / 60);
  EXPECT_EQ(run.result.stopTime, run.ms.TotalTime);
  EXPECT_EQ(run.result.frontLocation, run.ms.XNode[run.ms.NMax]);
  EXPECT_EQ(run.result.frontVelocity, run.ms.Uavg[run.ms.NMax]);
  EXPECT_EQ(FrontTimes(run.Front()).size(), 2u);  // time zero and the closing row
  EXPECT_EQ(run.host.polls, 0);
  EXPECT_GT(run.ms.XNode[run.ms.NMax], 100.0);  // it did move
}

// On a bed rising 1 in 2 the front is pushed back at every step; until earlytime it is restarted.
TEST(RunDriver, FrontDrivenBackBeforeEarlyTimeIsResetAndRunGoesOn) {
  TrialRun run("2\r\n-200 -100\r\n5000 2500\r\n");
  run.in.DeltaT = "0.1";
  run.in.EndTime = "0.3";  // earlytime is 2 min for a 100 m deposit
  ASSERT_EQ(run.Go(), RunOutcome::Complete);
  EXPECT_EQ(run.ms.Uavg[run.ms.NMax], 1.01e-10);
  EXPECT_NEAR(run.ms.XNode[run.ms.NMax], 100.0, 1e-6);  // held in place, step after step
  EXPECT_EQ(run.result.status, kStatusComplete);
  EXPECT_EQ(
      std::count(run.host.statuses.begin(), run.host.statuses.end(), std::string(kStatusOutOfGas)),
      0);
}

// On a flat bed the deposit spreads, then its front turns back after earlytime.
TEST(RunDriver, OutOfGasAfterEarlyTimeKeepsItsStatus) {
  TrialRun run("2\r\n-200 0\r\n5000 0\r\n");
  run.in.DeltaT = "0.1";
  run.in.EndTime = "10";
  ASSERT_EQ(run.Go(), RunOutcome::OutOfGas);
  EXPECT_EQ(run.result.status, kStatusOutOfGas);
  EXPECT_TRUE(run.result.message.empty());
  EXPECT_EQ(run.host.statuses.back(), kStatusOutOfGas);
  EXPECT_EQ(
      std::count(run.host.statuses.begin(), run.host.statuses.end(), std::string(kStatusComplete)),
      0);
  EXPECT_GT(run.ms.TotalTime, run.ms.earlytime);
  EXPECT_LT(run.ms.TotalTime, run.ms.EndTime);
  EXPECT_LT(run.ms.Uavg[run.ms.NMax], 0.0);  // not restarted any more
  EXPECT_TRUE(run.host.faults.empty());
  EXPECT_TRUE(EndsWithBlock(run.Out()));
  // The closing row carries the time of the stop.
  EXPECT_NEAR(FrontTimes(run.Front()).back(), run.ms.TotalTime, 5e-5);
}

// Return or Exit pressed while the loop serves the window: the last rows still get written.
TEST(RunDriver, StopAtPollStillWritesLastRowsAndClosesSheets) {
  TrialRun run;
  run.in.DeltaT = "0.6";
  run.in.WriteOutPeriod = "1";
  run.in.EndTime = "5";
  run.host.stopAtPoll = 3;
  ASSERT_EQ(run.Go(), RunOutcome::Complete);
  EXPECT_EQ(run.host.polls, 3);
  EXPECT_TRUE(run.result.stopped);
  EXPECT_EQ(run.result.status, kStatusComplete);
  EXPECT_EQ(run.result.stopTime, run.ms.TotalTime);
  EXPECT_TRUE(EndsWithBlock(run.Out()));
  const std::vector<double> t = FrontTimes(run.Front());
  // Time zero, two rows before the stop, the closing row at the time of the stop.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_NEAR(t.back(), run.ms.TotalTime, 5e-5);
  EXPECT_NEAR(t.back(), 0.15, 0.01 + 1e-4);
  const std::vector<std::string> titles = ProfileTitles(run.Out());
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[1],
            "\"Time = " + std::string(run.ms.TotalTime < 0.145 ? "0.140" : "0.150") + "min\"");
  // The stop is served once: nothing polls the host after it.
  EXPECT_EQ(std::count(run.host.calls.begin(), run.host.calls.end(), "events"), 3);
}

// An input that fails its check: nothing is asked of the host and no file is touched.
TEST(RunDriver, RefusedInputTouchesNothing) {
  TrialRun run;
  run.in.Nodes = "1";
  dorvtest::WriteFile(run.dir / "outfile.csv", "earlier");
  ASSERT_EQ(run.Go(), RunOutcome::Refused);
  ASSERT_TRUE(run.result.refusal.has_value());
  EXPECT_EQ(run.result.refusal->box, Box::txtNodes);
  EXPECT_EQ(run.result.message,
            "More nodes are required for the model to function!  Try 21 or higher.");
  EXPECT_TRUE(run.host.calls.empty());
  EXPECT_EQ(run.Out(), "earlier");
  EXPECT_FALSE(std::filesystem::exists(run.dir / "frntfile.csv"));
}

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
  EXPECT_EQ(run.result.status, kStatusSettingUp);
  EXPECT_EQ(run.result.message, kBedNotSequential);
}

TEST(RunDriver, ResultFileThatCannotBeCreatedStopsBeforeStepping) {
  TrialRun run;
  run.in.OutFile = "no-such-folder/outfile.csv";
  ASSERT_EQ(run.Go(), RunOutcome::ResultFileFailed);
  EXPECT_EQ(run.result.message, "Cannot create " +
                                    (run.dir / "no-such-folder/outfile.csv").string() +
                                    ": No such file or directory");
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
  run.in.DeltaT = "0.6";
  run.in.WriteOutPeriod = "0.2";
  run.in.EndTime = "5";
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 4000;  // room for the headers and a few profile blocks
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  run.Go();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(run.result.outcome, RunOutcome::ResultFileFailed);
  const std::string expected =
      "Could not write the result file " + (run.dir / "outfile.csv").string() + ": File too large";
  EXPECT_EQ(run.result.message, expected);
  EXPECT_EQ(run.result.status, expected);
  EXPECT_EQ(run.host.statuses.back(), expected);
  ASSERT_FALSE(run.host.faults.empty());
  EXPECT_EQ(run.host.faults.back().kind, FaultKind::ResultFile);
  EXPECT_EQ(run.host.faults.back().message, expected);
  EXPECT_EQ(run.result.file.path, (run.dir / "outfile.csv").string());
  EXPECT_EQ(run.result.file.error, EFBIG);
  EXPECT_LT(run.ms.TotalTime, 1.0);
}

// What the message says in words comes with it as data: the sheet, by the name the run was given,
// and the errno of the call that failed (none for a name refused outright).
TEST(RunDriver, ResultFileFailureCarriesItsFileAndErrno) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<void(TrialRun&)> arrange;
    const char* file;  // in the run's folder
    int error;
  };
  int lock = -1;
  const Case cases[] = {
      {"a missing folder", [](TrialRun& r) { r.in.OutFile = "no-such-folder/outfile.csv"; },
       "no-such-folder/outfile.csv", ENOENT},
      {"a folder in the front sheet's place",
       [](TrialRun& r) { fs::create_directory(r.dir / "frntfile.csv"); }, "frntfile.csv", EISDIR},
      {"a full disk", [](TrialRun& r) { fs::create_symlink("/dev/full", r.dir / "outfile.csv"); },
       "outfile.csv", ENOSPC},
      {"the bed file as the output sheet", [](TrialRun& r) { r.in.OutFile = "slope.bed"; },
       "slope.bed", 0},
      {"a sheet another run holds",
       [&lock](TrialRun& r) {
         dorvtest::WriteFile(r.dir / "outfile.csv", "earlier\r\n");
         lock = ::open((r.dir / "outfile.csv").c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
       },
       "outfile.csv", EWOULDBLOCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrialRun run;
    c.arrange(run);
    ASSERT_EQ(run.Go(), RunOutcome::ResultFileFailed) << run.result.message;
    const std::string file = (run.dir / c.file).string();
    EXPECT_EQ(run.result.file.path, file);
    EXPECT_EQ(run.result.file.error, c.error);
    EXPECT_NE(run.result.message.find(file), std::string::npos) << run.result.message;
    if (c.error != 0 && c.error != EWOULDBLOCK) {
      const std::string reason = std::string(": ") + std::strerror(c.error);
      EXPECT_TRUE(run.result.message.ends_with(reason)) << run.result.message;
    }
    if (lock >= 0) ::close(lock);
    lock = -1;
  }
}

}  // namespace
}  // namespace dorv
