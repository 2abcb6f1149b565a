#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "study/Calibration.h"

namespace {

using namespace dorv::sweep;
using dorv::kOutOfGas;
using dorv::kUnsound;

// A runout that falls with the yield strength and grows with the reference strain rate, as the
// model's does: the fit to one runout is a band across both ranges, the trade-off line. A
// thicker deposit (Dmax 10) runs a fifth further.
double Runout(double tau, double gamma, double dmax) {
  return 3000 * std::pow(100 / tau, 0.7) * std::pow(gamma, 0.25) * (dmax > 5 ? 1.2 : 1);
}
// A patch of unsound runs across the band, judged by the usable corners around it.
bool UnsoundAt(double tau, double gamma) { return tau > 200 && tau < 215 && gamma > 3; }

struct Inputs {
  double tau, gamma, dmax;
};

Row RowAt(int number, const std::vector<std::string>& values, const Inputs& in) {
  Row r;
  r.number = number;
  r.values = values;
  r.measured = true;
  const bool unsound = UnsoundAt(in.tau, in.gamma);
  r.outcome = unsound ? kUnsound : kOutOfGas;
  r.runout = unsound ? NAN : Runout(in.tau, in.gamma, in.dmax);
  r.stopTime = 10 + in.tau / 100;
  return r;
}

SweepPlan BandPlan(bool listed, int budget) {
  SweepPlan plan;
  std::string why;
  if (listed) plan.vary.push_back(*ParseVary("Dmax=5,10", why));
  plan.vary.push_back(*ParseVary("TauY=50:500", why));
  plan.vary.push_back(*ParseVary("GammaR=0.1:10:log", why));
  plan.search.on = true;
  plan.search.budget = budget;
  plan.targets.runout = 2500;
  plan.targets.tolerance = 3;
  return plan;
}

Inputs InputsOf(const SweepPlan& plan, const std::vector<std::string>& values) {
  const std::size_t at = plan.vary.size() - 2;
  return {ValueOf(values[at]), ValueOf(values[at + 1]), at ? ValueOf(values[0]) : 5};
}

// The band traced by the search, checked against a dense grid of the same function: every point
// of the grid that fits lies in a cell of the search with a fitting corner, at a fraction of the
// grid's cost; with a listed input, for each of its values.
TEST(SearchCells, TraceTheFittingBandWithNoGapAtAFractionOfADenseGrid) {
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "Dmax 5 and 10" : "one search");
    const SweepPlan plan = BandPlan(listed, 2000);
    SearchRounds rounds(plan);
    std::vector<Row> rows;
    for (;;) {
      const std::vector<Case> round = rounds.NextRound(rows, static_cast<int>(rows.size()) + 1);
      if (round.empty()) break;
      for (const Case& c : round)
        rows.push_back(RowAt(c.number, c.values, InputsOf(plan, c.values)));
    }
    EXPECT_FALSE(rounds.BudgetSpent());
    const std::vector<SearchRounds::Cell> cells = rounds.FitCells(rows);
    const std::vector<double> dmaxes = listed ? std::vector<double>{5, 10} : std::vector<double>{5};
    constexpr int kDense = 201;
    int fitting = 0;
    for (std::size_t g = 0; g < dmaxes.size(); ++g) {
      for (int i = 0; i < kDense; ++i) {
        for (int j = 0; j < kDense; ++j) {
          const double tau = 50 + 450.0 * i / (kDense - 1);
          const double gamma = 0.1 * std::pow(100.0, static_cast<double>(j) / (kDense - 1));
          if (UnsoundAt(tau, gamma)) continue;
          Row r = RowAt(0, {}, {tau, gamma, dmaxes[g]});
          if (!Fits(plan.targets, r)) continue;
          ++fitting;
          bool covered = false;
          for (const SearchRounds::Cell& c : cells) {
            covered = covered || (c.group == g && tau >= c.lo[0] && tau <= c.hi[0] &&
                                  gamma >= c.lo[1] * (1 - 1e-12) && gamma <= c.hi[1] * (1 + 1e-12));
          }
          EXPECT_TRUE(covered) << "a gap at TauY " << tau << ", GammaR " << gamma;
        }
      }
    }
    const std::size_t dense = kDense * kDense * dmaxes.size();
    ASSERT_GT(fitting, 1000);  // a band across both ranges, not a few points
    EXPECT_LT(rows.size() * 10, dense) << rows.size() << " runs";
    const std::string report = rounds.IntervalReport(rows);
    std::string head =
        "Search over TauY 50 .. 500 and GammaR 0.1 .. 10 for runout 2500 m within 3 %: ";
    head += std::to_string(rows.size());
    EXPECT_EQ(report.rfind(head + " runs in ", 0), 0u) << report;
    EXPECT_NE(report.find("runs fit, in "), std::string::npos) << report;
    EXPECT_NE(report.find("runs were unsound"), std::string::npos) << report;
    if (listed) {
      EXPECT_NE(report.find("  with Dmax=5:\n"), std::string::npos) << report;
      EXPECT_NE(report.find("  with Dmax=10:\n"), std::string::npos) << report;
    }
  }
}

TEST(SearchCells, StopAtTheBudgetSayItAndGoOnFromTheRowsAlone) {
  const SweepPlan plan = BandPlan(false, 150);
  SearchRounds a(plan), b(plan);
  std::vector<Row> rows;
  for (;;) {
    const std::vector<Case> round = a.NextRound(rows, static_cast<int>(rows.size()) + 1);
    if (round.empty()) break;
    for (const Case& c : round) rows.push_back(RowAt(c.number, c.values, InputsOf(plan, c.values)));
    // A search started afresh on the rows so far picks the same next cases.
    SearchRounds again(plan);
    const std::vector<Case> next = again.NextRound(rows, static_cast<int>(rows.size()) + 1);
    const std::vector<Case> same = b.NextRound(rows, static_cast<int>(rows.size()) + 1);
    ASSERT_EQ(next.size(), same.size());
    for (std::size_t k = 0; k < next.size(); ++k) EXPECT_EQ(next[k].values, same[k].values);
  }
  EXPECT_LE(rows.size(), 150u);
  EXPECT_TRUE(a.BudgetSpent());
  EXPECT_NE(a.IntervalReport(rows).find("(the budget of 150 runs is spent)"), std::string::npos);
}

// A resolution finer than any decimal (whose rounding scale overflows) still gives every case a
// finite value within its range, as the command runs it: no "nan" under the case's name.
TEST(SearchCells, ResolutionBeyondAnyDecimalGivesFiniteValuesWithinTheRanges) {
  SweepPlan plan = BandPlan(false, 120);
  plan.search.resolution = 1e-320;
  SearchRounds rounds(plan);
  std::vector<Row> rows;
  for (;;) {
    const std::vector<Case> round = rounds.NextRound(rows, static_cast<int>(rows.size()) + 1);
    if (round.empty()) break;
    for (const Case& c : round) rows.push_back(RowAt(c.number, c.values, InputsOf(plan, c.values)));
  }
  ASSERT_GT(rows.size(), 49u);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.values[0] + " " + r.values[1]);
    const double tau = ValueOf(r.values[0]), gamma = ValueOf(r.values[1]);
    EXPECT_TRUE(tau >= 50 && tau <= 500);
    EXPECT_TRUE(gamma >= 0.1 && gamma <= 10);
  }
}

}  // namespace
