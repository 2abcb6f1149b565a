// A run that goes on past its end time until the deposit is at rest, or to a ceiling: how it
// ends, what it says of itself, and that a run at rest by its end time keeps its sheets.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "numerics/ImplicitHBScheme.h"
#include "run/RunTestSupport.h"

namespace dorv {
namespace {

using dorvtest::FakeHost;
using dorvtest::Lines;
using dorvtest::ReadFile;
using dorvtest::TempDir;
using dorvtest::WithoutDateLine;

constexpr const char* kFlat = "2\r\n-200 0\r\n5000 0\r\n";

dorvtest::Request ImplicitRequest(const TempDir& dir, const char* bed, const char* endTime) {
  dorvtest::Request request = dorvtest::SampleRequest(dir, bed);
  request.inputs.EndTime = endTime;
  request.inputs.WriteOutPeriod = "0.1";
  request.options.scheme = SchemeVariant::Implicit;
  return request;
}

// A moving deposit never comes to exact rest within the ceiling: the run goes on to it, ends
// end_time and says it is not at rest; its sheets go on past the end time and close with a note
// that says so. Without a ceiling of its own it is ten times the end time.
TEST(UntilRest, MovingDepositRunsOnToTheCeilingAndIsNotAtRest) {
  const struct {
    std::optional<double> ceiling;
    double expected;
    const char* note;
  } rows[] = {
      {0.3, 0.3, "\"Run on past the end time until at rest, to 0.3000 min at most.\""},
      {std::nullopt, 1.0, "\"Run on past the end time until at rest, to 1.0000 min at most.\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    TempDir dir;
    dorvtest::Request request = ImplicitRequest(dir, dorvtest::kSteadySlope, "0.1");
    request.options.untilRest = {true, row.ceiling};
    ModelState ms;
    FakeHost host;
    const RunResult r = dorvtest::RunCase(request, host, ms);
    ASSERT_EQ(r.outcome, RunOutcome::Complete) << r.message;
    EXPECT_EQ(r.stopReason, StopReason::EndTime);
    EXPECT_FALSE(r.atRest);
    EXPECT_TRUE(r.untilRest);
    EXPECT_DOUBLE_EQ(r.restCeiling, row.expected);
    EXPECT_GE(r.stopTime, row.expected);
    EXPECT_LT(r.stopTime, row.expected + ms.dt * 1.5);
    // The model keeps the input's end time.
    EXPECT_EQ(ms.EndTime, 0.1);
    const std::vector<std::string> lines = Lines(ReadFile(dir / "outfile.csv"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 1], row.note);
    EXPECT_EQ(lines[lines.size() - 2],
              "\"Scheme: implicit yield (yield resistance stops a node but never reverses it)\"");
    EXPECT_EQ(Lines(ReadFile(dir / "frntfile.csv")).back(), row.note);
  }
}

// A layer the yield stress holds comes to rest in its second step. With an end time inside the
// first step the run ends there, at its end time; run on until rest it ends at rest, past it.
TEST(UntilRest, HeldLayerEndsAtRestPastAnEndTimeTooShortForIt) {
  for (bool untilRest : {false, true}) {
    SCOPED_TRACE(untilRest);
    TempDir dir;
    dorvtest::Request request = ImplicitRequest(dir, dorvtest::kSteadySlope, "0.0001");
    request.inputs.Dmax = "0.1";
    request.inputs.TauY = "2000";
    request.options.untilRest.on = untilRest;
    ModelState ms;
    FakeHost host;
    const RunResult r = dorvtest::RunCase(request, host, ms);
    ASSERT_TRUE(r.outcome == RunOutcome::Complete || r.outcome == RunOutcome::OutOfGas)
        << r.message;
    if (untilRest) {
      EXPECT_EQ(r.stopReason, StopReason::AtRest);
      EXPECT_TRUE(r.atRest);
      EXPECT_NEAR(r.stopTime, 2 * ms.dt, 1e-12);
      EXPECT_TRUE(YieldHoldsEveryNode(ms));
    } else {
      EXPECT_EQ(r.stopReason, StopReason::EndTime);
      EXPECT_NEAR(r.stopTime, ms.dt, 1e-12);
    }
    for (int i = 1; i <= ms.NMax && untilRest; ++i) ASSERT_EQ(ms.Uavg[i], 0) << "node " << i;
  }
}

// A run at rest by its end time, and any run of the classic scheme that its out-of-gas test ends
// before it, gives the sheets it gives without the option, byte for byte but the date.
TEST(UntilRest, RunEndedBeforeItsEndTimeKeepsItsSheets) {
  const struct {
    const char* what;
    SchemeVariant scheme;
    const char* bed;
    const char* Dmax;
    const char* TauY;
    const char* endTime;
    StopReason reason;
  } rows[] = {
      {"a held layer", SchemeVariant::Implicit, dorvtest::kSteadySlope, "0.1", "2000", "1",
       StopReason::AtRest},
      {"the classic front slowing", SchemeVariant::Classic, kFlat, "10", "10", "30",
       StopReason::FrontSlowed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string sheets[2][2];
    for (int on = 0; on < 2; ++on) {
      TempDir dir;
      dorvtest::Request request = ImplicitRequest(dir, row.bed, row.endTime);
      request.options.scheme = row.scheme;
      request.inputs.Dmax = row.Dmax;
      request.inputs.TauY = row.TauY;
      request.options.untilRest = {on == 1, 600.0};
      ModelState ms;
      FakeHost host;
      const RunResult r = dorvtest::RunCase(request, host, ms);
      EXPECT_EQ(r.stopReason, row.reason) << StopReasonKey(r.stopReason);
      EXPECT_EQ(r.untilRest, on == 1);
      sheets[on][0] = WithoutDateLine(ReadFile(dir / "outfile.csv"));
      sheets[on][1] = WithoutDateLine(ReadFile(dir / "frntfile.csv"));
    }
    EXPECT_FALSE(sheets[0][0].empty());
    EXPECT_EQ(sheets[1][0], sheets[0][0]);
    EXPECT_EQ(sheets[1][1], sheets[0][1]);
  }
}

// The classic scheme run on past its end time goes on until its out-of-gas test ends it; a
// ceiling below the end time runs to the end time.
TEST(UntilRest, ClassicRunsOnToItsOutOfGasTestAndALowCeilingToTheEndTime) {
  TempDir dir;
  dorvtest::Request request = ImplicitRequest(dir, kFlat, "1");
  request.options.scheme = SchemeVariant::Classic;
  request.options.untilRest = {true, 600.0};
  ModelState ms;
  FakeHost host;
  const RunResult slowed = dorvtest::RunCase(request, host, ms);
  EXPECT_EQ(slowed.stopReason, StopReason::FrontSlowed);
  EXPECT_GT(slowed.stopTime, 1);
  EXPECT_LT(slowed.stopTime, 600);

  TempDir low;
  request = ImplicitRequest(low, dorvtest::kSteadySlope, "0.2");
  request.options.untilRest = {true, 0.05};
  const RunResult r = dorvtest::RunCase(request, host, ms);
  EXPECT_EQ(r.stopReason, StopReason::EndTime);
  EXPECT_DOUBLE_EQ(r.restCeiling, 0.2);
  EXPECT_GE(r.stopTime, 0.2);
  EXPECT_LT(r.stopTime, 0.2 + ms.dt * 1.5);
}

// A ceiling that is not a finite number of minutes above zero is refused before anything is
// written; off, the ceiling is not looked at.
TEST(UntilRest, RefusesACeilingThatIsNoNumberOfMinutesAboveZero) {
  for (double ceiling : {0.0, -1.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(ceiling);
    TempDir dir;
    dorvtest::Request request = ImplicitRequest(dir, dorvtest::kSteadySlope, "0.1");
    request.options.untilRest = {true, ceiling};
    ModelState ms;
    FakeHost host;
    const RunResult r = dorvtest::RunCase(request, host, ms);
    EXPECT_EQ(r.outcome, RunOutcome::Refused);
    EXPECT_EQ(r.message, kRestCeilingRefused);
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(dorvtest::fs::exists(dir / "outfile.csv"));
    EXPECT_TRUE(host.calls.empty());

    request.options.untilRest.on = false;
    EXPECT_EQ(dorvtest::RunCase(request, host, ms).outcome, RunOutcome::Complete);
  }
}

// A creeping deposit given a rest tolerance settles: it ends `settled`, counted at rest, once the
// travel still to come is within the tolerance, a share of the runout or a length. Run on to the
// ceiling without one, its runout has grown by no more than that tolerance; a stiff deposit on a
// slope, whose estimate still rises while it brakes, settled minutes in and 2.7 % short when the
// estimate was not required to fall.
TEST(UntilRest, CreepingDepositSettlesWithinItsTolerance) {
  const RestTolerance percent{1, true}, metres{0.5, false};
  const struct {
    const char* what;
    const char* bed;
    const char* TauY;
    double ceiling;
    std::vector<RestTolerance> tolerances;
  } rows[] = {
      {"flat, 100 Pa", kFlat, "100", 120, {percent, metres}},
      {"slope 1 in 10, 2000 Pa",
       "3\r\n-1000 100\r\n1000 -100\r\n50000 -100\r\n",
       "2000",
       300,
       {percent}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir far;
    dorvtest::Request request = ImplicitRequest(far, row.bed, "1");
    request.inputs.TauY = row.TauY;
    request.options.untilRest = {true, row.ceiling};
    ModelState ms;
    FakeHost host;
    const RunResult ceiling = dorvtest::RunCase(request, host, ms);
    ASSERT_EQ(ceiling.stopReason, StopReason::EndTime) << StopReasonKey(ceiling.stopReason);
    EXPECT_FALSE(ceiling.atRest);
    EXPECT_FALSE(ceiling.restTolerance);
    for (const RestTolerance& t : row.tolerances) {
      SCOPED_TRACE(RestToleranceText(t));
      TempDir dir;
      request = ImplicitRequest(dir, row.bed, "1");
      request.inputs.TauY = row.TauY;
      request.options.untilRest = {true, row.ceiling, t};
      const RunResult r = dorvtest::RunCase(request, host, ms);
      ASSERT_EQ(r.outcome, RunOutcome::OutOfGas) << r.message;
      EXPECT_EQ(r.stopReason, StopReason::Settled);
      EXPECT_TRUE(r.atRest);
      EXPECT_LT(r.stopTime, row.ceiling);
      ASSERT_TRUE(r.restTolerance);
      EXPECT_EQ(r.restToleranceMetres, t.percent ? t.value / 100 * r.runout : t.value);
      EXPECT_EQ(r.remainingTravel, RemainingTravel(ms));
      EXPECT_GT(r.remainingTravel, 0);  // creeping still, not at exact rest
      EXPECT_LE(r.remainingTravel, r.restToleranceMetres);
      EXPECT_FALSE(YieldHoldsEveryNode(ms));
      EXPECT_GE(ceiling.runout, r.runout);
      EXPECT_LE(ceiling.runout - r.runout, r.restToleranceMetres);
    }
  }
}

// A rest tolerance is "P%" of the runout or a length in metres, above zero and finite; its text
// reads back as the same tolerance.
TEST(UntilRest, RestToleranceIsAPercentageOrALengthAboveZero) {
  const struct {
    const char* text;
    std::optional<RestTolerance> expected;
  } rows[] = {
      {"1%", RestTolerance{1, true}},
      {"0.25%", RestTolerance{0.25, true}},
      {"2.5", RestTolerance{2.5, false}},
      {"1e-3", RestTolerance{0.001, false}},
      {"0", std::nullopt},
      {"0%", std::nullopt},
      {"-1%", std::nullopt},
      {"-2", std::nullopt},
      {"%", std::nullopt},
      {"", std::nullopt},
      {"one", std::nullopt},
      {"1%%", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const std::optional<RestTolerance> t = ParseRestTolerance(row.text);
    ASSERT_EQ(t.has_value(), row.expected.has_value());
    if (!t) continue;
    EXPECT_EQ(t->value, row.expected->value);
    EXPECT_EQ(t->percent, row.expected->percent);
    const std::optional<RestTolerance> back = ParseRestTolerance(RestToleranceText(*t));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value, t->value);
    EXPECT_EQ(back->percent, t->percent);
  }
  const std::optional<RestTolerance> left = ParseRestToleranceOption("");
  ASSERT_TRUE(left);
  EXPECT_EQ(RestToleranceText(*left), "1%");
}

// The run refuses a tolerance that is not above zero, or one without a run until rest, before
// anything is written.
TEST(UntilRest, RefusesAToleranceBelowZeroOrWithoutARunUntilRest) {
  const struct {
    bool on;
    RestTolerance tolerance;
  } rows[] = {
      {true, {0, true}},
      {true, {-1, false}},
      {true, {std::numeric_limits<double>::quiet_NaN(), false}},
      {true, {std::numeric_limits<double>::infinity(), true}},
      {false, {1, true}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tolerance.value);
    TempDir dir;
    dorvtest::Request request = ImplicitRequest(dir, dorvtest::kSteadySlope, "0.1");
    request.options.untilRest = {row.on, std::nullopt, row.tolerance};
    ModelState ms;
    FakeHost host;
    const RunResult r = dorvtest::RunCase(request, host, ms);
    EXPECT_EQ(r.outcome, RunOutcome::Refused);
    EXPECT_EQ(r.message, kRestToleranceRefused);
    EXPECT_FALSE(dorvtest::fs::exists(dir / "outfile.csv"));
  }
}

}  // namespace
}  // namespace dorv
