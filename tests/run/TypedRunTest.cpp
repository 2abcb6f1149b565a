// The typed run call: inputs as numbers, a bed as points, and what the result tells.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "RunTestSupport.h"
#include "bed/BedFile.h"
#include "run/RunCase.h"

namespace dorv {
namespace {

using dorvtest::FakeHost;
using dorvtest::ReadFile;
using dorvtest::TempDir;
namespace fs = std::filesystem;

// The sample case's texts parsed as Run parses them, with its bed file and sheets in `dir`.
RunInputs SampleNumbers(const TempDir& dir, const char* bed = dorvtest::kSteadySlope) {
  // SampleRequest writes the bed file into dir, and the returned inputs hold only its path, so dir
  // must outlive every run made from them.
  const dorvtest::Request request = dorvtest::SampleRequest(dir, bed);
  // std::get throws if ParseInputs returned a fault instead of numbers, so a broken sample ends
  // the test here rather than running with half-filled inputs.
  return std::get<RunInputs>(ParseInputs(request.inputs));
}

// The two runs differ only in the form of the bed and the output folder, so the results are
// compared exactly, with no tolerance. Only the date record is left out, since it changes from run
// to run.
TEST(TypedRun, BedAsPointsWritesTheSameSheetsAsTheSameBedAsAFile) {
  TempDir fileDir, pointsDir;
  const RunInputs fromFile = SampleNumbers(fileDir);
  RunInputs fromPoints = fromFile;
  // Points are held as columns, locations first and then elevations, where the file has one point
  // per row: the rows "-200 10" and "5000 -250" become {-200, 5000} and {10, -250}.
  fromPoints.bed = BedPoints{{-200, 5000}, {10, -250}};  // kSteadySlope's two points
  // The sheet names were copied along with the rest, so in a shared folder the second run would
  // write over the sheets it is to be compared with.
  fromPoints.OutPath = pointsDir.path().string();
  FakeHost h1, h2;
  const RunResult a = RunCase(fromFile, RunOptions{}, h1);
  const RunResult b = RunCase(fromPoints, RunOptions{}, h2);
  // Completion comes first, because two runs that failed alike could also agree with each other.
  ASSERT_EQ(a.outcome, RunOutcome::Complete) << a.message;
  ASSERT_EQ(b.outcome, RunOutcome::Complete) << b.message;
  EXPECT_EQ(a.frontLocation, b.frontLocation);
  for (const char* sheet : {"outfile.csv", "frntfile.csv"}) {
    EXPECT_EQ(dorvtest::WithoutDateLine(ReadFile(fileDir / sheet)),
              dorvtest::WithoutDateLine(ReadFile(pointsDir / sheet)))
        << sheet;
  }
}

// A bad bed ends as BedFileRefused with the bed reader's message, not as the Refused outcome that
// a bad input box gives.
TEST(TypedRun, BedPointsAreCheckedAsABedFileIs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    BedPoints bed;
    const char* message;
  } cases[] = {
      {"one point", {{0}, {0}}, kBedBadCount},
      {"counts differ", {{0, 1, 2}, {0, 1}}, kBedBadCount},
      {"equal locations", {{0, 5, 5}, {0, 1, 2}}, kBedNotSequential},
      {"falling locations", {{0, 5, 4}, {0, 1, 2}}, kBedNotSequential},
      {"elevation not a number", {{0, 5}, {0, nan}}, kBedNonNumeric},
      {"infinite location", {{0, INFINITY}, {0, 1}}, kBedNonNumeric},
  };
  for (const auto& c : cases) {
    TempDir dir;
    RunInputs in = SampleNumbers(dir);
    // The points replace the path held in bed, so the valid file that SampleNumbers wrote plays no
    // part in the refusal.
    in.bed = c.bed;
    FakeHost host;
    const RunResult r = RunCase(in, RunOptions{}, host);
    EXPECT_EQ(r.outcome, RunOutcome::BedFileRefused) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
    EXPECT_FALSE(fs::exists(dir / "outfile.csv")) << c.what;
  }
}

// Numbers that never were texts fail the checks a typed text with that value would fail, with
// the same box and message.
TEST(TypedRun, NumbersAreRefusedWithTheFormsMessages) {
  // Each spoil function damages inputs that are otherwise valid, so the refusal can only come from
  // what it changed. The not-a-number row matters because NaN compares false with everything: a
  // check written as "refuse if value <= 0" would let it through.
  const struct {
    const char* what;
    void (*spoil)(RunInputs&);
    Box box;
    const char* message;
  } cases[] = {
      {"negative length", [](RunInputs& in) { in.InitLen = -1; }, Box::txtInitLen,
       "Value must be greater than zero!"},
      {"yield strength not a number",
       [](RunInputs& in) { in.TauY = std::numeric_limits<double>::quiet_NaN(); }, Box::txtTauY,
       "Value must be greater than zero!"},
      {"zero step", [](RunInputs& in) { in.DeltaT = 0; }, Box::txtDeltaT,
       "Value must be greater than zero!"},
      {"exponent above 1", [](RunInputs& in) { in.HBExp = 1.5; }, Box::txtHBExp,
       "N cannot be greater than 1!"},
      {"one node", [](RunInputs& in) { in.Nodes = 1; }, Box::txtNodes,
       "More nodes are required for the model to function!  Try 21 or higher."},
      {"too many nodes", [](RunInputs& in) { in.Nodes = 40000; }, Box::txtNodes,
       "Too many nodes!  The model can handle at most 32767."},
      {"no bed file", [](RunInputs& in) { in.bed = std::string("/no/such/bed"); }, Box::txtBedFile,
       "Bed Elevation File Not Found!"},
      {"no output folder", [](RunInputs& in) { in.OutPath = "/no/such/folder"; }, Box::txtOutPath,
       "Path Does Not Exsist!"},
      {"empty sheet name", [](RunInputs& in) { in.OutFile.clear(); }, Box::txtOutFile,
       "INPUT MISSING!"},
      // The earlier box in Run's order wins, whatever else is wrong.
      {"length before strength",
       [](RunInputs& in) {
         // The strength is spoiled first but the depth box is expected, so the order of the checks
         // decides and not the order of the assignments.
         in.TauY = -1;
         in.Dmax = 0;
       },
       Box::txtDmax, "Value must be greater than zero!"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // Fresh inputs for each row keep one row's damage out of the next.
    RunInputs in = SampleNumbers(dir);
    c.spoil(in);
    FakeHost host;
    const RunResult r = RunCase(in, RunOptions{}, host);
    EXPECT_EQ(r.outcome, RunOutcome::Refused) << c.what;
    // This must be an ASSERT, since the next line dereferences the refusal.
    ASSERT_TRUE(r.refusal.has_value()) << c.what;
    EXPECT_EQ(BoxName(r.refusal->box), std::string(BoxName(c.box))) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
    // A refusal travels in the result alone; the host gets no status, fault or poll.
    EXPECT_TRUE(host.calls.empty()) << c.what;
  }
}

// The same field is an exponent for Herschel-Bulkley, where 1.5 is refused, but a ratio of strain
// rates for the bilinear rheology, where 10 is ordinary. CheckInputs is called directly, so no run
// is needed.
TEST(TypedRun, ABilinearExponentAboveOneIsNoFault) {
  TempDir dir;
  RunInputs in = SampleNumbers(dir);
  in.rheology = Rheology::Bilinear;
  in.HBExp = 10;
  EXPECT_FALSE(CheckInputs(in).has_value());
}

// This goes through the overload that fills a ModelState, so the measures can be held against the
// final nodes. Nodes count from 1 at the tail to NMax at the front.
TEST(TypedRun, ResultCarriesTheMeasuresAndWhyTheRunEnded) {
  TempDir dir;
  dorvtest::Request request = dorvtest::SampleRequest(dir, dorvtest::kSteadySlope);
  ModelState ms;
  FakeHost host;
  const RunResult r = dorvtest::RunCase(request, host, ms);
  ASSERT_EQ(r.outcome, RunOutcome::Complete) << r.message;
  EXPECT_EQ(r.stopReason, StopReason::EndTime);
  EXPECT_STREQ(StopReasonKey(r.stopReason), "end_time");
  EXPECT_STREQ(r.OutcomeKey(), "complete");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.frontLocation, ms.XNode[ms.NMax]);
  EXPECT_EQ(r.tailLocation, ms.XNode[1]);
  EXPECT_EQ(r.initialFront, 100.0);  // the sample's tail at 0 m, its front one length ahead
  // Runout is measured from where the front started, not from the tail: a front ending at 130 m
  // would give 30 m.
  EXPECT_EQ(r.runout, r.frontLocation - r.initialFront);
  double deepest = 0;
  for (int i = 1; i <= ms.NMax; ++i) deepest = std::max(deepest, ms.DNode[i]);
  EXPECT_EQ(r.maxFinalDepth, deepest);
  // The largest velocity covers the whole run, so it can equal the final one but not fall below
  // it.
  EXPECT_GE(r.maxFrontVelocity, r.frontVelocity);
}

TEST(TypedRun, StopReasonsOfEachEnd) {
  constexpr const char* kFlat = "2\r\n-200 0\r\n5000 0\r\n";
  const struct {
    const char* what;
    const char* bed;
    const char* endTime;
    SchemeVariant scheme;
    int stopAtPoll;
    const char* outcome;
    std::vector<StopReason> reasons;  // any of these
    bool started;
  } cases[] = {
      {"the end time",
       dorvtest::kSteadySlope,
       "0.1",
       SchemeVariant::Classic,
       0,
       "complete",
       {StopReason::EndTime},
       true},
      {"a stop asked for",
       dorvtest::kSteadySlope,
       "5",
       SchemeVariant::Classic,
       2,
       "stopped",
       {StopReason::Stopped},
       true},
      // Flat ground: the classic front slows below the out-of-gas velocity; the implicit
      // deposit's ends, which the yield stress does not yet hold, creep on past its quiet energy.
      {"the classic front slowing",
       kFlat,
       "30",
       SchemeVariant::Classic,
       0,
       "out_of_gas",
       {StopReason::FrontSlowed},
       true},
      {"the implicit deposit creeping at its ends",
       kFlat,
       "60",
       SchemeVariant::Implicit,
       0,
       "complete",
       {StopReason::EndTime},
       true},
      {"a refused bed",
       "1\r\n0 0\r\n",
       "0.1",
       SchemeVariant::Classic,
       0,
       "bed_refused",
       {StopReason::NotRun},
       false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dorvtest::Request request = dorvtest::SampleRequest(dir, c.bed);
    request.inputs.EndTime = c.endTime;
    request.inputs.WriteOutPeriod = "0.1";
    request.options.scheme = c.scheme;
    ModelState ms;
    FakeHost host;
    host.stopAtPoll = c.stopAtPoll;
    const RunResult r = dorvtest::RunCase(request, host, ms);
    EXPECT_STREQ(r.OutcomeKey(), c.outcome) << c.what << ": " << r.message;
    EXPECT_NE(std::find(c.reasons.begin(), c.reasons.end(), r.stopReason), c.reasons.end())
        << c.what << ": " << StopReasonKey(r.stopReason);
    EXPECT_EQ(r.started, c.started) << c.what;
  }
}

// A bed ending 50 m ahead of the front: the front passes its last point, both sheets say when,
// and the measures say so.
TEST(TypedRun, FlowBeyondTheBedIsSaidInBothSheetsAndTheResult) {
  TempDir dir;
  // The bed falls 17.5 m over 350 m, the same 1 in 20 as kSteadySlope, so up to 150 m the two beds
  // coincide and only their reach differs.
  dorvtest::Request request = dorvtest::SampleRequest(dir, "2\r\n-200 10\r\n150 -7.5\r\n");
  request.inputs.EndTime = "2";
  request.inputs.WriteOutPeriod = "0.5";
  ModelState ms;
  FakeHost host;
  const RunResult r = dorvtest::RunCase(request, host, ms);
  ASSERT_EQ(r.outcome, RunOutcome::Complete) << r.message;
  // Without a front past 150 m the checks below would have nothing to show.
  ASSERT_GT(r.frontLocation, 150);
  EXPECT_TRUE(r.beyondBed);
  EXPECT_EQ(r.lastBedPoint, 150);
  EXPECT_GT(r.beyondBedTime, 0);
  EXPECT_LE(r.beyondBedTime, r.stopTime);
  for (const char* sheet : {"outfile.csv", "frntfile.csv"}) {
    const std::vector<std::string> lines = dorvtest::Lines(ReadFile(dir / sheet));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("\"Front beyond the last bed point (150.0000 m) at ", 0), 0u)
        << sheet << ": " << lines.back();
  }

  // The same deposit on a bed that reaches far enough: no such record.
  TempDir far;
  // The inputs are passed by value, so the end time and interval carry over while SampleRequest
  // points the bed file and output folder at the new directory.
  request = dorvtest::SampleRequest(far, dorvtest::kSteadySlope, request.inputs);
  const RunResult inside = dorvtest::RunCase(request, host, ms);
  EXPECT_FALSE(inside.beyondBed);
  EXPECT_EQ(ReadFile(far / "outfile.csv").find("beyond the last bed point"), std::string::npos);
}

TEST(TypedRun, DepositMeasuresOfARunThatStops) {
  // A short slope onto flat ground, where the deposit stops.
  const char* bed = "3\r\n-200 10\r\n150 -7.5\r\n5000 -7.5\r\n";
  for (SchemeVariant scheme : {SchemeVariant::Classic, SchemeVariant::Implicit}) {
    TempDir dir;
    dorvtest::Request request = dorvtest::SampleRequest(dir, bed);
    request.inputs.EndTime = "120";
    request.inputs.WriteOutPeriod = "10";
    request.options.scheme = scheme;
    ModelState ms;
    FakeHost host;
    const RunResult r = dorvtest::RunCase(request, host, ms);
    const char* name = SchemeKey(scheme);
    // The implicit front still creeps on the flat at the end time, driven just above the yield
    // stress: its quiet energy does not end the run.
    ASSERT_EQ(r.outcome,
              scheme == SchemeVariant::Implicit ? RunOutcome::Complete : RunOutcome::OutOfGas)
        << name << ": " << r.message;
    EXPECT_EQ(r.depositLength, r.frontLocation - r.tailLocation) << name;
    EXPECT_GT(r.massTravel, 0) << name;
    EXPECT_GT(r.massDrop, 0) << name;
    // The front fell from the bed at 100 m (-5 m) to the flat (-7.5 m) over its travel.
    EXPECT_NEAR(r.frontDropOverTravel, 2.5 / r.runout, 1e-12) << name;
    // At rest means every node, not the front alone: slower than the out-of-gas velocity for
    // the classic scheme, exactly still for the implicit one.
    bool still = true;
    for (int i = 1; i <= ms.NMax; ++i) {
      still = still &&
              (scheme == SchemeVariant::Implicit ? ms.Uavg[i] == 0 : std::fabs(ms.Uavg[i]) < 0.1);
    }
    EXPECT_EQ(r.atRest, still) << name << " " << StopReasonKey(r.stopReason);
    if (r.stopReason == StopReason::EnergyQuiet) {
      EXPECT_FALSE(r.atRest) << name;
    }
  }
}

}  // namespace
}  // namespace dorv
