// Exceedance curves cut to what a figure shows: whole up to the threshold, beyond it within the
// stated tolerance of the exact curve at every point left out, the ends, the tenths and the
// locations asked for exact, and the table saying when and how a curve was thinned.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "results/ShownCurves.h"
#include "results/SweepStatistics.h"

namespace {

using namespace dorv;

// n runouts of a skewed distribution, rounded to a millimetre so that a part of them tie, with a
// value held by many cases (a large single step) and a few that are not numbers.
std::vector<double> Runouts(std::size_t n) {
  std::vector<double> v;
  for (std::size_t i = 0; i < n; ++i) {
    const double u = (static_cast<double>((i * 7919) % n) + 0.5) / static_cast<double>(n);
    v.push_back(std::round(1000 * (500 + 3000 * u * u * u)) / 1000);
  }
  for (std::size_t i = 0; i < n / 20; ++i) v[i * 3] = 1234.5;
  v[7] = NAN;
  v[11] = INFINITY;
  return v;
}

bool SamePoint(const ExceedancePoint& a, const ExceedancePoint& b) {
  return a.x == b.x && a.share.count == b.share.count && a.share.cases == b.share.cases &&
         a.share.p == b.share.p && a.share.lo == b.share.lo && a.share.hi == b.share.hi;
}

// The sample and its mirror: its fine tail at the top, then at the bottom, where the upper bound
// of the band is the one to depart first.
TEST(ShownCurves, ThinnedCurveStaysWithinItsToleranceAndKeepsTheLocationsAskedFor) {
  for (const double sign : {1.0, -1.0}) {
    std::vector<double> values = Runouts(200000);
    for (double& v : values) v *= sign;
    std::vector<double> sorted;
    for (double v : values) {
      if (std::isfinite(v)) sorted.push_back(v);
    }
    std::sort(sorted.begin(), sorted.end());
    // Between two values, on a value held by many, on a value, below and beyond the sample.
    const std::vector<double> at = {1500.05 * sign, 1234.5 * sign, sorted[12345], -9000, 9000};
    for (const bool strict : {true, false}) {
      SCOPED_TRACE(std::string(strict ? "P(x > X)" : "P(x >= X)") + (sign < 0 ? ", mirrored" : ""));
      const std::vector<ExceedancePoint> exact = Exceedance(values, strict);
      ASSERT_GT(exact.size(), kCurvePointsWhole);
      const ShownCurve shown = ShownExceedance(values, strict, at);
      ASSERT_TRUE(shown.thinned);
      EXPECT_EQ(shown.exactPoints, exact.size());
      EXPECT_LE(shown.points.size(), 4000u);
      ASSERT_GE(shown.points.size(), 2u);
      EXPECT_TRUE(SamePoint(shown.points.front(), exact.front()));
      EXPECT_TRUE(SamePoint(shown.points.back(), exact.back()));
      // Every point kept is the exact curve's; every one left out is within the tolerance of the
      // kept one before it and of the one after it.
      std::size_t k = 0;
      for (std::size_t j = 0; j < exact.size(); ++j) {
        if (k + 1 < shown.points.size() && shown.points[k + 1].x <= exact[j].x) ++k;
        const ExceedancePoint& before = shown.points[k];
        if (before.x == exact[j].x) {
          ASSERT_TRUE(SamePoint(before, exact[j])) << exact[j].x;
          continue;
        }
        const ExceedancePoint& after = shown.points[k + 1];
        for (const auto member : {&Proportion::p, &Proportion::lo, &Proportion::hi}) {
          const double allowed =
              CurveAllowance(before.share.*member, kCurveTolerance, kCurveTailTolerance);
          ASSERT_LE(std::fabs(exact[j].share.*member - before.share.*member), allowed)
              << exact[j].x;
          ASSERT_LE(std::fabs(exact[j].share.*member - after.share.*member), allowed) << exact[j].x;
        }
      }
      // Read as a step, the curve gives the exact count at each location asked for and at each
      // tenth: from the last point at or below it (P(x > X)) or the first at or above it.
      std::vector<double> read = at;
      for (int t = 0; t <= 10; ++t) read.push_back(Quantile(sorted, t / 10.0));
      for (const double x : read) {
        const Proportion want = ExceedanceAt(values, x, strict);
        std::size_t got = 0;
        if (strict) {
          const auto it =
              std::upper_bound(shown.points.begin(), shown.points.end(), x,
                               [](double v, const ExceedancePoint& e) { return v < e.x; });
          got = it == shown.points.begin() ? want.cases : std::prev(it)->share.count;
        } else {
          const auto it =
              std::lower_bound(shown.points.begin(), shown.points.end(), x,
                               [](const ExceedancePoint& e, double v) { return e.x < v; });
          got = it == shown.points.end() ? 0 : it->share.count;
        }
        EXPECT_EQ(got, want.count) << x;
      }
    }
  }
}

// Up to the threshold a curve is the exact one, its table without a word of thinning; one point
// more and the table says which curve was thinned, to how many points of how many.
TEST(ShownCurves, CurvesUpToTheThresholdAreWholeAndTheTableSaysWhenOneIsNot) {
  HazardSample sample;
  for (std::size_t i = 0; i < kCurvePointsWhole; ++i) {
    sample.runout.push_back(100 + static_cast<double>(i));
    // The front ties in pairs: half as many points, never thinned here.
    sample.front.push_back(200 + static_cast<double>(i / 2));
  }
  ShownCurves whole = ShownCurvesOf(sample, {150.5});
  EXPECT_FALSE(whole.runout.thinned);
  EXPECT_EQ(whole.runout.points.size(), kCurvePointsWhole);
  const std::vector<ExceedancePoint> exact = Exceedance(sample.runout, true);
  ASSERT_EQ(whole.runout.points.size(), exact.size());
  for (std::size_t i = 0; i < exact.size(); ++i) {
    ASSERT_TRUE(SamePoint(whole.runout.points[i], exact[i])) << i;
  }
  EXPECT_EQ(ThinningNote(whole), "");
  const std::string table = ExceedanceCsv(sample, nullptr);
  EXPECT_EQ(table.find("_thinned"), std::string::npos);
  EXPECT_EQ(table, ExceedanceCsv(sample, whole, nullptr));

  sample.runout.push_back(100 + static_cast<double>(kCurvePointsWhole));
  sample.front.push_back(1e6);
  const ShownCurves thinned = ShownCurvesOf(sample);
  ASSERT_TRUE(thinned.runout.thinned);
  EXPECT_FALSE(thinned.front.thinned);
  const std::string rows = ExceedanceCsv(sample, thinned, nullptr);
  EXPECT_NE(
      rows.find("\nrunout_exceedance_thinned,,0.001,,," + std::to_string(kCurvePointsWhole + 1) +
                ',' + std::to_string(thinned.runout.points.size()) + "\n"),
      std::string::npos)
      << rows.substr(rows.size() - 300);
  EXPECT_EQ(rows.find("front_reaches_thinned"), std::string::npos);
  std::size_t runoutRows = 0;
  for (std::size_t at = rows.find("\nrunout_exceedance,"); at != std::string::npos;
       at = rows.find("\nrunout_exceedance,", at + 1)) {
    ++runoutRows;
  }
  EXPECT_EQ(runoutRows, thinned.runout.points.size());
  const std::string note = ThinningNote(thinned);
  EXPECT_NE(note.find("runout curve to " + std::to_string(thinned.runout.points.size()) + " of " +
                      std::to_string(kCurvePointsWhole + 1) + " points"),
            std::string::npos)
      << note;
  EXPECT_EQ(note.find("front"), std::string::npos) << note;
}

}  // namespace
