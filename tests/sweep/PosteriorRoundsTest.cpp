// The calibration's rounds without a run: rows made from a measure known in closed form, so that
// the posterior the rounds reach is known (a linear runout in the yield stress under a Gaussian
// likelihood; a reference strain rate the runout does not see keeps its log-uniform prior), and
// any prefix of the rows calls for the very cases that followed it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "formats/Numbers.h"
#include "stats/Smc.h"
#include "study/Posterior.h"
#include "sweep/PlanTestSupport.h"

namespace {

using namespace dorv::study;
using dorvtest::MustParse;

SweepPlan LinearRunoutPlan() {
  SweepPlan plan;
  plan.base.XTail = "0";
  plan.base.InitLen = "100";
  plan.base.Dmax = "10";
  plan.base.BedFile = DORV_SOURCE_DIR "/examples/slope.bed";
  plan.base.GammaR = "5";
  plan.base.HBExp = "1";
  plan.base.TauY = "10";
  plan.base.RhoMud = "1600";
  plan.base.rhoambient = "1000";
  plan.base.DeltaT = "0.001";
  plan.base.EndTime = "1";
  plan.base.WriteOutPeriod = "0.1";
  plan.vary = {MustParse("TauY=1:200"), MustParse("GammaR=0.5:50:log")};
  plan.sample.kind = SampleKind::Random;
  plan.sample.count = 400;
  plan.sample.seed = 3;
  plan.posterior.on = true;
  plan.posterior.budget = 20000;
  plan.targets.runout = 800;
  plan.targets.runoutSigma = 10;
  return plan;
}

// runout = 1000 - 2 TauY: with 800 m observed to 10 m, TauY ~ N(100, 5²).
Row RowOf(const Case& c) {
  Row r;
  r.number = c.number;
  r.values = c.values;
  r.outcome = dorv::kComplete;
  r.measured = true;
  r.runout = 1000 - 2 * dorv::ParseNumber(c.values[0]).value_or(NAN);
  return r;
}

std::vector<Row> RunToTheEnd(PosteriorRounds& rounds) {
  std::vector<Row> rows;
  for (;;) {
    const std::vector<Case> round = rounds.NextRound(rows);
    if (round.empty()) break;
    for (const Case& c : round) rows.push_back(RowOf(c));
  }
  return rows;
}

TEST(PosteriorRounds, LinearMeasureUnderAGaussianLikelihoodReachesTheKnownPosterior) {
  const SweepPlan plan = LinearRunoutPlan();
  ASSERT_EQ(CheckPlan(plan, false, [](std::string_view o) { return std::string(o); }), "");
  PosteriorRounds rounds(plan);
  const std::vector<Row> rows = RunToTheEnd(rounds);
  EXPECT_FALSE(rounds.BudgetSpent());
  EXPECT_EQ(rounds.Smc().Temperature(), 1);
  EXPECT_EQ(rounds.Used(), static_cast<int>(rows.size()));
  const auto& points = rounds.Smc().Points();
  const std::vector<double> w = rounds.Smc().Weights();
  std::vector<double> tau, logGamma;
  for (const auto& p : points) {
    tau.push_back(p[0]);
    logGamma.push_back(p[1]);
  }
  EXPECT_NEAR(dorv::WeightedQuantile(tau, w, 0.5), 100, 1);
  EXPECT_NEAR(dorv::WeightedQuantile(tau, w, 0.05), 100 - 1.6449 * 5, 1.5);
  EXPECT_NEAR(dorv::WeightedQuantile(tau, w, 0.95), 100 + 1.6449 * 5, 1.5);
  // Uniform in the logarithm from ln 0.5 to ln 50, untouched by the likelihood.
  const double lo = std::log(0.5), hi = std::log(50.0);
  EXPECT_NEAR(dorv::WeightedQuantile(logGamma, w, 0.5), (lo + hi) / 2, 0.35);
  EXPECT_NEAR(dorv::WeightedQuantile(logGamma, w, 0.1), lo + 0.1 * (hi - lo), 0.35);
  // The report holds the prior's quantiles as given and the posterior's from the members.
  const PosteriorReport report = ReportPosterior(plan, rounds, rows);
  EXPECT_EQ(report.inputs.rfind("input,prior_q05,prior_median,prior_q95,posterior_q05,", 0), 0u);
  EXPECT_NEAR(PriorQuantile(plan.vary[0], 0.05), 10.95, 1e-12);
  EXPECT_NEAR(PriorQuantile(plan.vary[1], 0.5), 5, 1e-12);
  EXPECT_FALSE(report.flowCurve.empty());
  EXPECT_EQ(report.csv.substr(0, report.csv.find('\n')).rfind("member,case,TauY,GammaR,weight,", 0),
            0u);
}

// Every prefix of the rows, in any order, calls for the cases that came next, numbered alike.
TEST(PosteriorRounds, AnyPrefixOfTheRowsCallsForTheCasesThatFollowedIt) {
  SweepPlan plan = LinearRunoutPlan();
  plan.sample.count = 30;
  plan.posterior.budget = 400;
  PosteriorRounds whole(plan);
  const std::vector<Row> rows = RunToTheEnd(whole);
  ASSERT_GT(rows.size(), 60u);
  for (std::size_t cut :
       {std::size_t{0}, std::size_t{30}, std::size_t{31}, rows.size() / 2, rows.size() - 1}) {
    std::vector<Row> prefix(rows.begin(), rows.begin() + static_cast<long>(cut));
    std::reverse(prefix.begin(), prefix.end());
    PosteriorRounds again(plan);
    const std::vector<Case> next = again.NextRound(prefix);
    ASSERT_FALSE(next.empty()) << cut;
    bool holdsTheFirstMissing = false;
    for (const Case& c : next) {
      ASSERT_GE(c.number, 1);
      const Row& then = rows[static_cast<std::size_t>(c.number) - 1];
      EXPECT_EQ(then.number, c.number);
      EXPECT_EQ(then.values, c.values) << "case " << c.number << " after " << cut << " rows";
      holdsTheFirstMissing = holdsTheFirstMissing || c.number == static_cast<int>(cut) + 1;
    }
    EXPECT_TRUE(holdsTheFirstMissing) << cut;
  }
  // The whole history again: nothing more, the same population.
  PosteriorRounds done(plan);
  EXPECT_TRUE(done.NextRound(rows).empty());
  EXPECT_EQ(done.Smc().Ids(), whole.Smc().Ids());
  EXPECT_EQ(done.BudgetSpent(), whole.BudgetSpent());
}

}  // namespace
