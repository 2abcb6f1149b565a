#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "RunTestSupport.h"
#include "run/RunCase.h"

namespace dorv {
namespace {

using dorvtest::FakeHost;
using dorvtest::Lines;
using dorvtest::ReadFile;
using dorvtest::TempDir;

constexpr const char* kUnsoundStart = "Run became unstable at ";

// A Herschel-Bulkley mud with n = 0.5 on a bed falling 250 m over 5.1 km: at delt = 1 ms a node
// overtakes its neighbour within the first minute; at 0.3 ms the run is sound.
InputTexts ThinningMud(const char* delt) {
  InputTexts in = dorvtest::SampleInputs();
  in.Dmax = "5";
  in.HBExp = "0.5";
  in.TauY = "300";
  in.ArtVisc = "0.01";
  in.Nodes = "41";
  in.DeltaT = delt;
  in.EndTime = "10";
  in.WriteOutPeriod = "1";
  return in;
}
constexpr const char* kThinningBed = "2\r\n-100 10\r\n5000 -240\r\n";

TEST(RunSoundness, OvertakenNodeStopsRunAsUnsoundWithClosingNoteInBothSheets) {
  TempDir dir;
  ModelState ms;
  FakeHost host;
  const RunResult result =
      dorvtest::RunCase(dorvtest::SampleRequest(dir, kThinningBed, ThinningMud("0.001")), host, ms);
  ASSERT_EQ(result.outcome, RunOutcome::Unsound);
  const std::string& unsound = result.message;

  ASSERT_EQ(unsound.rfind(kUnsoundStart, 0), 0u) << unsound;
  EXPECT_NE(unsound.find(" min: a node overtook its neighbour or a value is no longer a finite "
                         "number.  A smaller time step (try Calculate Time Step) or more nodes "
                         "is the usual remedy."),
            std::string::npos);
  EXPECT_LT(ms.TotalTime, ms.EndTime);
  EXPECT_EQ(result.status, unsound);
  EXPECT_EQ(host.statuses.back(), unsound);
  for (const std::string& s : host.statuses) EXPECT_NE(s, kStatusComplete);
  ASSERT_EQ(host.faults.size(), 1u);
  EXPECT_EQ(host.faults[0].kind, FaultKind::Unsound);
  EXPECT_EQ(host.faults[0].message, unsound);

  // Both sheets end with the last rows and then the note, as a quoted text record.
  const std::string note = "\"" + unsound + "\"";
  for (const char* name : {"outfile.csv", "frntfile.csv"}) {
    const std::vector<std::string> lines = Lines(ReadFile(dir / name));
    ASSERT_GE(lines.size(), 2u) << name;
    EXPECT_EQ(lines.back(), note) << name;
  }
  const std::vector<std::string> front = Lines(ReadFile(dir / "frntfile.csv"));
  EXPECT_EQ(front[front.size() - 2].rfind("\"" + std::string(unsound, 23, 6), 0), 0u)
      << "the row before the note carries the time of the stop";
}

// The same mud at a step that resolves it: the front runs out of gas near 261 m after some
// 5 minutes, as the reference run of these inputs does.
TEST(RunSoundness, FinerStepOfSameMudIsSoundAndRunsOutOfGas) {
  TempDir dir;
  ModelState ms;
  FakeHost host;
  const RunResult result = dorvtest::RunCase(
      dorvtest::SampleRequest(dir, kThinningBed, ThinningMud("0.0003")), host, ms);
  ASSERT_EQ(result.outcome, RunOutcome::OutOfGas);
  EXPECT_TRUE(result.message.empty());
  EXPECT_EQ(result.status, kStatusOutOfGas);
  EXPECT_NEAR(ms.XNode[ms.NMax], 261, 2);
  EXPECT_NEAR(ms.TotalTime, 5, 0.1);
  EXPECT_TRUE(host.faults.empty());
}

// Without the guard the unstable run goes on to its end time with absurd numbers and claims to be
// complete: what the guard exists for, and proof that the switch reaches the scheme.
TEST(RunSoundness, WithoutGuardUnstableRunReachesEndTime) {
  TempDir dir;
  ModelState ms;
  FakeHost host;
  dorvtest::Request request = dorvtest::SampleRequest(dir, kThinningBed, ThinningMud("0.001"));
  request.options.checkSoundness = false;
  const RunResult result = dorvtest::RunCase(request, host, ms);
  EXPECT_NE(result.outcome, RunOutcome::Unsound);
  EXPECT_TRUE(result.message.empty());
  EXPECT_GT(ms.TotalTime, 0.7);
}

struct SoundCase {
  const char* name;
  bool optHB;
  bool optGraph;
  const char* n;  // exponent, or ratio of strain rates
  const char* delt;
  const char* EndTime;
};
void PrintTo(const SoundCase& c, std::ostream* os) {
  *os << c.name << ": n " << c.n << ", delt " << c.delt << ", to " << c.EndTime << " min";
}

class RunSoundnessUnchanged : public ::testing::TestWithParam<SoundCase> {};

// The guard only reads: a sound run writes the same sheets with and without it.
TEST_P(RunSoundnessUnchanged, SheetsAreByteIdenticalWithAndWithoutGuard) {
  const SoundCase c = GetParam();
  std::string sheets[2][2];
  for (int guard = 0; guard < 2; ++guard) {
    TempDir dir;
    const bool thinning = std::string(c.n) == "0.5";
    InputTexts in = thinning ? ThinningMud(c.delt) : dorvtest::SampleInputs();
    in.HBExp = c.n;
    in.DeltaT = c.delt;
    in.EndTime = c.EndTime;
    in.rheology = c.optHB ? Rheology::HerschelBulkley : Rheology::Bilinear;
    dorvtest::Request request =
        dorvtest::SampleRequest(dir, thinning ? kThinningBed : dorvtest::kSteadySlope, in);
    request.options.showGraph = c.optGraph;
    request.options.checkSoundness = guard == 1;
    ModelState ms;
    FakeHost host;
    const RunOutcome outcome = dorvtest::RunCase(request, host, ms).outcome;
    ASSERT_TRUE(outcome == RunOutcome::Complete || outcome == RunOutcome::OutOfGas) << c.name;
    sheets[guard][0] = dorvtest::WithoutDateLine(ReadFile(dir / "outfile.csv"));
    sheets[guard][1] = dorvtest::WithoutDateLine(ReadFile(dir / "frntfile.csv"));
  }
  EXPECT_GT(sheets[0][0].size(), 1000u);
  EXPECT_EQ(sheets[0][0], sheets[1][0]) << c.name;
  EXPECT_EQ(sheets[0][1], sheets[1][1]) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunSoundnessUnchanged,
    ::testing::Values(SoundCase{"Bingham", true, false, "1", "0.1", "2"},
                      SoundCase{"BinghamGraph", true, true, "1", "0.01", "0.5"},
                      SoundCase{"ThinningMud", true, false, "0.5", "0.0003", "0.5"},
                      SoundCase{"BilinearR1", false, false, "1", "0.1", "2"},
                      SoundCase{"BilinearR10", false, true, "10", "0.01", "1"}),
    [](const ::testing::TestParamInfo<SoundCase>& info) { return info.param.name; });

}  // namespace
}  // namespace dorv
