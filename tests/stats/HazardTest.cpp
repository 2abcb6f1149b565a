// The numbers behind the exceedance and sensitivity figures: the Wilson band against values worked
// by hand, the exceedance of a sample drawn from a known distribution against its analytic
// probability, and Spearman's correlation of monotone, reversed and tied relations.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stats/Hazard.h"

namespace {

using namespace dorv;

// Wilson's bounds from (p + z²/2n ± z·sqrt(p(1-p)/n + z²/4n²)) / (1 + z²/n), z = 1.6449.
TEST(Hazard, WilsonBandMatchesHandWorkedValues) {
  const struct {
    std::size_t k, n;
    double lo, hi;
  } cases[] = {
      {0, 10, 0.0, 0.212942},   // z² / (n + z²) at the top, 0 below
      {10, 10, 0.787058, 1.0},  // the mirror
      {5, 10, 0.269272, 0.730728}, {50, 100, 0.418848, 0.581152}, {1, 1000, 0.000223, 0.004470},
  };
  for (const auto& c : cases) {
    const Proportion p = WilsonProportion(c.k, c.n);
    EXPECT_NEAR(p.lo, c.lo, 2e-6) << c.k << " of " << c.n;
    EXPECT_NEAR(p.hi, c.hi, 2e-6) << c.k << " of " << c.n;
    EXPECT_DOUBLE_EQ(p.p, static_cast<double>(c.k) / static_cast<double>(c.n));
  }
  EXPECT_TRUE(std::isnan(WilsonProportion(0, 0).p));
}

// Runouts of a uniform distribution on [1000, 3000] m, one per stratum as a Latin hypercube of
// 400 cases draws them (the stratum's point taken by a fixed scramble): P(R > x) = (3000 - x) /
// 2000 must lie within the 90 % band at every point, and the band must be no wider than a normal
// interval's twice.
TEST(Hazard, ExceedanceOfAUniformSampleHoldsTheAnalyticProbabilityInItsBand) {
  const std::size_t n = 400;
  std::vector<double> runout;
  for (std::size_t i = 0; i < n; ++i) {
    const double u = (static_cast<double>((i * 7919) % n) + 0.37) / static_cast<double>(n);
    runout.push_back(1000 + 2000 * u);
  }
  const std::vector<ExceedancePoint> curve = Exceedance(runout, true);
  ASSERT_EQ(curve.size(), n);
  for (double x : {1100.0, 1500.0, 2000.0, 2500.0, 2900.0}) {
    const double analytic = (3000 - x) / 2000;
    const Proportion p = ExceedanceAt(runout, x, true);
    EXPECT_LE(p.lo, analytic) << x;
    EXPECT_GE(p.hi, analytic) << x;
    EXPECT_LT(p.hi - p.lo, 4 * kZ90 * std::sqrt(analytic * (1 - analytic) / n)) << x;
  }
  // The curve: falling, P(R > greatest) = 0, every point's count the ones above it.
  for (std::size_t i = 1; i < curve.size(); ++i) EXPECT_LT(curve[i].share.p, curve[i - 1].share.p);
  EXPECT_EQ(curve.back().share.count, 0u);
  EXPECT_EQ(curve.front().share.count, n - 1);
}

// Strict (runout beyond x) and not (the front reaches X) differ only at the values themselves,
// where a tie counts whole.
TEST(Hazard, ReachingAndExceedingDifferAtTiedValues) {
  const std::vector<double> v = {10, 20, 20, 20, 30, NAN};
  EXPECT_EQ(ExceedanceAt(v, 20, true).count, 1u);
  EXPECT_EQ(ExceedanceAt(v, 20, false).count, 4u);
  EXPECT_EQ(ExceedanceAt(v, 20, false).cases, 5u);  // NaN is no case
  const std::vector<ExceedancePoint> reach = Exceedance(v, false);
  ASSERT_EQ(reach.size(), 3u);
  EXPECT_EQ(reach[1].x, 20);
  EXPECT_EQ(reach[1].share.count, 4u);
}

TEST(Hazard, SpearmanOfMonotoneReversedAndTiedRelations) {
  const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<double> up, down;
  for (double v : x) {
    up.push_back(std::exp(v));  // monotone, far from linear
    down.push_back(-v * v * v);
  }
  EXPECT_DOUBLE_EQ(Spearman(x, up).rho, 1.0);
  EXPECT_DOUBLE_EQ(Spearman(x, down).rho, -1.0);
  // Ties: both sides tied alike still correlate perfectly.
  const std::vector<double> tx = {1, 1, 2, 2, 3, 3}, ty = {5, 5, 7, 7, 9, 9};
  EXPECT_NEAR(Spearman(tx, ty).rho, 1.0, 1e-15);
  EXPECT_EQ(Ranks({3, 1, 3, 2}), (std::vector<double>{3.5, 1, 3.5, 2}));
  // Worked by hand: ranks x 1..4, y (1, 2.5, 2.5, 4); rho = 4.5 / sqrt(5 * 4.5).
  EXPECT_NEAR(Spearman({1, 2, 3, 4}, {1, 2, 2, 3}).rho, 4.5 / std::sqrt(5 * 4.5), 1e-15);
  // Undefined: a constant side, or fewer than three finite pairs.
  EXPECT_TRUE(std::isnan(Spearman({1, 2, 3}, {4, 4, 4}).rho));
  const RankCorrelation few = Spearman({1, 2, NAN, 4}, {1, NAN, 3, 4});
  EXPECT_TRUE(std::isnan(few.rho));
  EXPECT_EQ(few.pairs, 2u);
}

}  // namespace
