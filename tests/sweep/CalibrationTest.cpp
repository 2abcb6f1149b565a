#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/NumberFormat.h"
#include "study/Calibration.h"

namespace {

using namespace dorv::sweep;
using dorv::kBedRefused;
using dorv::kComplete;
using dorv::kOutOfGas;
using dorv::kRefused;
using dorv::kStopped;
using dorv::kUnsound;

double Number(const std::string& text) {
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// A runout that falls with the yield strength and jumps back up every 40 Pa, as the out-of-gas
// stop makes the model's runout do; a band of unsound cases in between.
double SawRunout(double tau) { return 2600 - 5 * (tau - 50) + 180 * std::floor((tau - 50) / 40); }
bool UnsoundAt(double tau) { return tau > 170 && tau < 185; }

Row RowFor(const Case& c) {
  Row r;
  r.number = c.number;
  r.values = c.values;
  const double tau = Number(c.values.front());
  r.measured = true;
  r.outcome = UnsoundAt(tau) ? kUnsound : kOutOfGas;
  r.runout = UnsoundAt(tau) ? NAN : SawRunout(tau);
  r.stopTime = 10 + tau / 100;
  return r;
}

SweepPlan SearchPlan(double target, double tolerance) {
  SweepPlan plan;
  std::string why;
  plan.vary.push_back(*ParseVary("TauY=50:500", why));
  plan.search.on = true;
  plan.targets.runout = target;
  plan.targets.tolerance = tolerance;
  return plan;
}

std::vector<Row> Search(SearchRounds& rounds) {
  std::vector<Row> rows;
  for (;;) {
    const std::vector<Case> round = rounds.NextRound(rows, static_cast<int>(rows.size()) + 1);
    if (round.empty()) return rows;
    for (const Case& c : round) rows.push_back(RowFor(c));
  }
}

// The stretches of yield strength that fit, found by walking the function in small steps.
std::vector<std::pair<double, double>> TrueIntervals(double target, double tolerance) {
  std::vector<std::pair<double, double>> found;
  bool inside = false;
  for (double tau = 50; tau <= 500; tau += 0.001) {
    const bool fits = !UnsoundAt(tau) &&
                      std::fabs(SawRunout(tau) - target) <= std::fabs(target) * tolerance / 100;
    if (fits && !inside) found.push_back({tau, tau});
    if (fits) found.back().second = tau;
    inside = fits;
  }
  return found;
}

TEST(SearchRounds, FindsEveryFittingStretchOfANonMonotoneRunout) {
  const double target = 2450, tolerance = 0.5;
  const SweepPlan plan = SearchPlan(target, tolerance);
  SearchRounds rounds(plan);
  const std::vector<Row> rows = Search(rounds);
  const auto truth = TrueIntervals(target, tolerance);
  ASSERT_GE(truth.size(), 8u);  // one crossing on each falling stretch that reaches the target
  for (const auto& [lo, hi] : truth) {
    bool hit = false;
    for (const Row& r : rows) {
      const double tau = Number(r.values.front());
      hit = hit || (tau >= lo && tau <= hi && r.outcome == kOutOfGas);
    }
    EXPECT_TRUE(hit) << "no run inside " << lo << " .. " << hi;
  }
  EXPECT_LE(rows.size(), 400u);
  EXPECT_FALSE(rounds.BudgetSpent());
  const std::string report = rounds.IntervalReport(rows);
  EXPECT_NE(report.find(std::to_string(truth.size()) + " intervals fit"), std::string::npos)
      << report;
}

// The deposit's tail and length as the yield strength grows: the tail falls back and jumps on
// with the front (a stiffer mud stops sooner but the out-of-gas stop lets some creep on); the
// length shrinks steadily.
double SawTail(double tau) { return 900 - 3 * (tau - 50) + 120 * std::floor((tau - 50) / 60); }
double Length(double tau) { return 400 + 90000 / tau; }

Row DepositRowFor(const Case& c) {
  Row r = RowFor(c);
  const double tau = Number(c.values.front());
  r.tail = UnsoundAt(tau) ? NAN : SawTail(tau);
  r.depositLength = UnsoundAt(tau) ? NAN : Length(tau);
  return r;
}

// The tail alone, and the tail with the length: every stretch that meets every target is found,
// as for the runout.
TEST(SearchRounds, FindsEveryStretchThatFitsTheTailAndTheLength) {
  struct Search {
    const char* what;
    std::optional<double> tail, length, runout;
  } searches[] = {
      {"tail", 700, {}, {}},
      {"tail and length", 700, 857, {}},
      {"runout and length", {}, 740, 2450},
  };
  for (const Search& s : searches) {
    SCOPED_TRACE(s.what);
    SweepPlan plan;
    std::string why;
    plan.vary.push_back(*ParseVary("TauY=50:500", why));
    plan.search.on = true;
    plan.targets.tail = s.tail;
    plan.targets.length = s.length;
    plan.targets.runout = s.runout;
    plan.targets.tolerance = 1;
    plan.targets.tailStart = 100;
    SearchRounds rounds(plan);
    std::vector<Row> rows;
    for (;;) {
      const std::vector<Case> round = rounds.NextRound(rows, static_cast<int>(rows.size()) + 1);
      if (round.empty()) break;
      for (const Case& c : round) rows.push_back(DepositRowFor(c));
    }
    EXPECT_LE(rows.size(), 400u);
    // The stretches that fit, found by walking the functions in small steps.
    std::vector<std::pair<double, double>> truth;
    bool inside = false;
    for (double tau = 50; tau <= 500; tau += 0.001) {
      Case c;
      c.values = {dorv::ShortestText(tau)};
      const auto m = Misfit(plan.targets, DepositRowFor(c));
      const bool fits = m && *m <= 1 && !UnsoundAt(tau);
      if (fits && !inside) truth.push_back({tau, tau});
      if (fits) truth.back().second = tau;
      inside = fits;
    }
    ASSERT_FALSE(truth.empty());
    for (const auto& [lo, hi] : truth) {
      // A stretch narrower than the resolution (0.45 Pa) may fall between two runs.
      if (hi - lo < 2 * 0.45) continue;
      bool hit = false;
      for (const Row& r : rows) {
        const double tau = Number(r.values.front());
        hit = hit || (tau >= lo && tau <= hi);
      }
      EXPECT_TRUE(hit) << "no run inside " << lo << " .. " << hi;
    }
    EXPECT_NE(rounds.IntervalReport(rows).find("fit"), std::string::npos);
  }
}

TEST(SearchRounds, EachValueOfAListedInputHasASearchOfItsOwn) {
  SweepPlan plan;
  std::string why;
  plan.vary.push_back(*ParseVary("Dmax=5,10", why));
  plan.vary.push_back(*ParseVary("TauY=50:500", why));
  plan.search.on = true;
  plan.targets.runout = 2450;
  plan.targets.tolerance = 0.5;
  // The thicker deposit runs 100 m further at every yield strength.
  const auto rowFor = [](const Case& c) {
    Case shifted = c;
    shifted.values = {c.values[1]};
    Row r = RowFor(shifted);
    r.values = c.values;
    if (c.values[0] == "10") r.runout += 100;
    return r;
  };
  SearchRounds rounds(plan);
  std::vector<Row> rows;
  for (;;) {
    const std::vector<Case> round = rounds.NextRound(rows, static_cast<int>(rows.size()) + 1);
    if (round.empty()) break;
    for (const Case& c : round) rows.push_back(rowFor(c));
  }
  EXPECT_LE(rows.size(), 400u);
  for (const char* dmax : {"5", "10"}) {
    SCOPED_TRACE(dmax);
    const double shift = std::string(dmax) == "10" ? 100 : 0;
    const auto truth = TrueIntervals(2450 - shift, 0.5 * 2450 / (2450 - shift));
    ASSERT_FALSE(truth.empty());
    for (const auto& [lo, hi] : truth) {
      // A stretch narrower than the resolution (0.45 Pa) may fall between two runs.
      if (hi - lo < 2 * 0.45) continue;
      bool hit = false;
      for (const Row& r : rows) {
        const double tau = Number(r.values[1]);
        hit = hit || (r.values[0] == dmax && tau >= lo && tau <= hi && r.outcome == kOutOfGas);
      }
      EXPECT_TRUE(hit) << "no run inside " << lo << " .. " << hi;
    }
  }
  const std::string report = rounds.IntervalReport(rows);
  EXPECT_NE(report.find("  with Dmax=5:\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  with Dmax=10:\n"), std::string::npos) << report;
}

TEST(SearchRounds, SameRowsGiveTheSameRoundsSoAStoppedSearchGoesOnAsBefore) {
  const SweepPlan plan = SearchPlan(2300, 0.5);
  SearchRounds a(plan), b(plan);
  const std::vector<Row> first = Search(a);
  const std::vector<Row> second = Search(b);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t k = 0; k < first.size(); ++k) {
    EXPECT_EQ(first[k].number, second[k].number);
    EXPECT_EQ(first[k].values, second[k].values);
  }
}

// A resolution finer than any decimal (whose rounding scale overflows) still gives every case a
// finite value within the range: no "nan" under the case's name.
TEST(SearchRounds, ResolutionBeyondAnyDecimalGivesFiniteValuesWithinTheRange) {
  SweepPlan plan = SearchPlan(2450, 0.5);
  plan.search.resolution = 1e-320;
  plan.search.budget = 60;
  SearchRounds rounds(plan);
  const std::vector<Row> rows = Search(rounds);
  ASSERT_GT(rows.size(), 30u);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.values.front());
    const double tau = ValueOf(r.values.front());
    EXPECT_TRUE(tau >= 50 && tau <= 500);
  }
}

TEST(SearchRounds, StopsAtItsBudgetAndSaysSo) {
  SweepPlan plan = SearchPlan(2450, 0.5);
  plan.search.budget = 45;
  SearchRounds rounds(plan);
  const std::vector<Row> rows = Search(rounds);
  EXPECT_LE(rows.size(), 45u);
  EXPECT_TRUE(rounds.BudgetSpent());
  EXPECT_NE(rounds.IntervalReport(rows).find("budget of 45 runs is spent"), std::string::npos);
}

// Each target's misfit is a percent of the target, the tail's a percent of its travel from where
// it started (the base case's XTail), as the runout's is of the front's; the worst one counts.
TEST(Misfit, EachTargetInPercentOfItselfTheTailOfItsTravel) {
  struct Case {
    const char* what;
    std::optional<double> runout, tail, length, depth;
    double expected;
  } cases[] = {
      {"runout", 1000, {}, {}, {}, 0.5},
      {"tail, 8 m off over 800 m of travel", {}, 1000, {}, {}, 1.0},
      {"length", {}, {}, 500, {}, 2.0},
      {"depth", {}, {}, {}, 0.5, 10.0},
      {"the worst of tail and length", {}, 1000, 500, {}, 2.0},
      {"the worst of all", 1000, 1000, 500, 0.5, 10.0},
  };
  Row r;
  r.measured = true;
  r.outcome = kComplete;
  r.runout = 1005;
  r.tail = 1008;
  r.depositLength = 490;
  r.maxFinalDepth = 0.55;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Targets t;
    t.tailStart = 200;
    t.runout = c.runout;
    t.tail = c.tail;
    t.length = c.length;
    t.depth = c.depth;
    ASSERT_TRUE(Misfit(t, r));
    EXPECT_NEAR(*Misfit(t, r), c.expected, 1e-9);
  }
  // A row without the measure (of an earlier version) never fits it.
  Targets t;
  t.length = 500;
  r.depositLength = NAN;
  EXPECT_EQ(*Misfit(t, r), INFINITY);
}

TEST(Misfit, UnsoundRefusedAndStoppedCasesAreNeverAnAnswer) {
  Targets t;
  t.runout = 1000;
  t.stopTime = 20;
  t.tolerance = 1;
  Row r;
  r.measured = true;
  r.outcome = kComplete;
  r.runout = 1005;
  r.stopTime = 19.9;
  // The worst of the two misfits: 0.5 % in runout, 0.5 % in stop time.
  EXPECT_NEAR(*Misfit(t, r), 0.5, 1e-12);
  r.stopTime = 21;
  EXPECT_NEAR(*Misfit(t, r), 5.0, 1e-12);
  for (const char* outcome : {kUnsound, kRefused, kBedRefused, kStopped}) {
    r.outcome = outcome;
    EXPECT_FALSE(Misfit(t, r)) << outcome;
  }
}

TEST(Ranking, BestFirstEveryFitListedUnsoundCounted) {
  SweepPlan plan;
  std::string why;
  plan.vary.push_back(*ParseVary("TauY=1,2,3,4", why));
  plan.targets.runout = 1000;
  plan.targets.tolerance = 1;
  const auto row = [](int n, const char* outcome, double runout) {
    Row r;
    r.number = n;
    r.values = {std::to_string(n)};
    r.outcome = outcome;
    r.measured = true;
    r.runout = runout;
    return r;
  };
  // The unsound case would fit exactly, and must not count.
  const std::vector<Row> rows = {row(1, kComplete, 1009), row(2, kUnsound, 1000),
                                 row(3, kOutOfGas, 998), row(4, kComplete, 1200)};
  const std::string report = RankingReport(plan, rows);
  EXPECT_NE(report.find("Best: case 3:"), std::string::npos) << report;
  EXPECT_NE(report.find("2 of 4 cases fit"), std::string::npos) << report;
  EXPECT_LT(report.find("case 3:", report.find("fit within")),
            report.find("case 1:", report.find("fit within")));
  EXPECT_EQ(report.find("case 4:"), std::string::npos) << report;
  EXPECT_NE(report.find("1 unsound cases are no answer"), std::string::npos) << report;
}

// A case refused for its bed never ran, as one refused by the checks: it is counted with them,
// not as stopped.
TEST(Ranking, CasesRefusedForTheirBedAreCountedWithTheRefused) {
  SweepPlan plan;
  std::string why;
  plan.vary.push_back(*ParseVary("TauY=1,2,3,4", why));
  plan.targets.runout = 1000;
  plan.targets.tolerance = 1;
  std::vector<Row> rows(4);
  const char* outcomes[] = {kComplete, kRefused, kBedRefused, kStopped};
  for (int n = 1; n <= 4; ++n) {
    Row& r = rows[n - 1];
    r.number = n;
    r.values = {std::to_string(n)};
    r.outcome = outcomes[n - 1];
    r.measured = r.outcome == kComplete;
    r.runout = 1000;
  }
  const std::string report = RankingReport(plan, rows);
  EXPECT_NE(report.find("1 of 4 cases fit"), std::string::npos) << report;
  EXPECT_NE(report.find("2 cases were refused by the input checks."), std::string::npos) << report;
  EXPECT_NE(report.find("1 cases were stopped before their end."), std::string::npos) << report;
}

// A fit that was still moving is no deposit: it is marked with the test that ended it, and the
// ranking says how many fits the end time (or the classic out-of-gas test) caught in motion.
TEST(Ranking, FitsNotAtRestAreMarkedAndCounted) {
  struct Case {
    const char* outcome;
    const char* stopReason;
    std::optional<bool> atRest;
    double runout;
    const char* mark;  // after the fit's misfit; empty: no mark
  } cases[] = {
      {kComplete, "end_time", false, 1001, "  [not at rest: end_time]"},
      {kComplete, "at_rest", true, 1002, ""},
      {kOutOfGas, "front_slowed", false, 1003, "  [not at rest: front_slowed]"},
      {kComplete, "energy_quiet", true, 1004, ""},
      {kComplete, "end_time", false, 1005, "  [not at rest: end_time]"},
      {kComplete, "", std::nullopt, 1006, ""},        // a row of an earlier version
      {kComplete, "end_time", false, 1300, nullptr},  // no fit
      {kUnsound, "unsound", std::nullopt, 0, nullptr},
      {kUnsound, "unsound", std::nullopt, 0, nullptr},
  };
  SweepPlan plan;
  std::string why;
  plan.vary.push_back(*ParseVary("TauY=1,2,3,4,5,6,7,8,9", why));
  plan.targets.runout = 1000;
  plan.targets.tolerance = 1;
  std::vector<Row> rows;
  for (const Case& c : cases) {
    Row r;
    r.number = static_cast<int>(rows.size()) + 1;
    r.values = {std::to_string(r.number)};
    r.outcome = c.outcome;
    r.stopReason = c.stopReason;
    r.measured = true;
    r.atRest = c.atRest;
    r.runout = c.runout;
    rows.push_back(r);
  }
  const std::string report = RankingReport(plan, rows);
  EXPECT_NE(report.find("6 of 9 cases fit within the tolerance:"), std::string::npos) << report;
  for (const Case& c : cases) {
    if (!c.mark) continue;
    const std::size_t n = static_cast<std::size_t>(&c - cases) + 1;
    SCOPED_TRACE(n);
    const std::string line = "  case " + std::to_string(n) + ": TauY=" + std::to_string(n);
    const auto at = report.find(line, report.find("fit within"));
    ASSERT_NE(at, std::string::npos) << report;
    const std::string whole = report.substr(at, report.find('\n', at) - at);
    EXPECT_EQ(whole.substr(whole.find(" %)") + 3), c.mark) << whole;
  }
  EXPECT_NE(report.find("Best: case 1: TauY=1  runout 1001.0 m, stop 0.00 min, deepest 0.00 m  "
                        "(misfit 0.100 %)  [not at rest: end_time]\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("2 of 6 fitting cases were still moving at the end time: their runout "
                        "depends on EndTime.\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("1 of 6 fitting cases ended when the front slowed below the out-of-gas "
                        "velocity while the deposit still moved"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("2 unsound cases are no answer"), std::string::npos) << report;

  // Every fit at rest: nothing to say of motion.
  for (Row& r : rows) r.atRest = true;
  const std::string still = RankingReport(plan, rows);
  EXPECT_EQ(still.find("not at rest"), std::string::npos) << still;
  EXPECT_EQ(still.find("still moving"), std::string::npos) << still;
}

}  // namespace
