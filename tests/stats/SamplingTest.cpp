/*
 * Tests the sampling code from single quantiles up to correlated columns. Raw generator bits
 * become unit draws, a quantile function turns those into values, and a last step reorders whole
 * columns to given rank correlations. Results are held against closed-form probabilities and
 * moments, or against the input itself where a step may only rearrange it. Every generator has a
 * fixed seed, so the statistical tolerances give the same verdict on each run.
 */
#include "stats/Sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "stats/Hazard.h"

namespace {

using namespace dorv;

// Going through erfc keeps relative precision far below zero, where 0.5 * (1 + erf) would cancel
// to nothing.
double NormalCdf(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

TEST(NormalQuantile, InvertsTheNormalCdfToDoublePrecisionIntoTheFarTails) {
  // Known points, and the central region, the two tails and beyond the switch at 5.
  EXPECT_DOUBLE_EQ(NormalQuantile(0.5), 0.0);
  EXPECT_NEAR(NormalQuantile(0.975), 1.959963984540054, 1e-15);
  // A two-sided 90 % band leaves 5 % on each side, hence the quantile at 0.95.
  EXPECT_NEAR(NormalQuantile(0.95), kZ90, 1e-15);
  EXPECT_NEAR(NormalQuantile(0.05), -kZ90, 1e-15);
  EXPECT_TRUE(std::isinf(NormalQuantile(0)) && NormalQuantile(0) < 0);
  EXPECT_TRUE(std::isinf(NormalQuantile(1)) && NormalQuantile(1) > 0);
  EXPECT_TRUE(std::isnan(NormalQuantile(-0.1)));
  for (double p : {1e-300, 1e-100, 1e-20, 1e-12, 1e-7, 0.001, 0.02425, 0.075, 0.3, 0.5000001, 0.7,
                   0.92, 0.99, 0.999999}) {
    SCOPED_TRACE(p);
    const double x = NormalQuantile(p);
    // In the lower tail the CDF's own relative error grows with x squared.
    EXPECT_NEAR(NormalCdf(x) / p, 1.0, 1e-14 * std::max(1.0, x * x));
    // Symmetric where 1 - p is exact enough to tell.
    if (p >= 0.001) {
      // At p = 1e-7, rounding 1 - p can already shift the quantile by about 1e-10, well over this
      // tolerance.
      EXPECT_NEAR(NormalQuantile(1 - p), -x, 1e-12);
    }
  }
}

struct Moments {
  const char* name;
  Distribution d;
  double mean, sd;
  // Points of the analytic CDF: P(X <= x) = p.
  std::vector<std::pair<double, double>> cdf;
};

TEST(Distributions, SampleMomentsAndQuantilesMatchTheAnalyticAtTenThousand) {
  // The lognormal row has median 50 and geometric deviation 2, so its logarithm has deviation ln 2
  // and its mean is about 63.6. One deviation either way is a factor of 2: 25 and 100.
  const double sigma = std::log(2.0);
  const double lnMean = 50 * std::exp(sigma * sigma / 2);
  // Triangular with ends 0 and 10 and mode 2: the CDF is x²/20 up to the mode, so 0.2 at 2, and 1
  // - (10 - x)²/80 beyond, so 0.95 at 8.
  const Moments table[] = {
      {"normal:100:20",
       {DistributionKind::Normal, 100, 20},
       100,
       20,
       {{100 - 1.2815515655446004 * 20, 0.1}, {100, 0.5}, {100 + 20, 0.8413447460685429}}},
      {"lognormal:50:2",
       {DistributionKind::Lognormal, 50, 2},
       lnMean,
       lnMean * std::sqrt(std::exp(sigma * sigma) - 1),
       {{25, 0.1586552539314571}, {50, 0.5}, {100, 0.8413447460685429}}},
      {"uniform:2:8",
       {DistributionKind::Uniform, 2, 8},
       5,
       6 / std::sqrt(12.0),
       {{3.5, 0.25}, {5, 0.5}, {7.4, 0.9}}},
      {"triangular:0:2:10",
       {DistributionKind::Triangular, 0, 2, 10},
       4,
       std::sqrt(84.0 / 18),
       {{1, 0.05}, {2, 0.2}, {10 - std::sqrt(40.0), 0.5}, {8, 0.95}}},
  };
  constexpr int n = 10000;
  for (const Moments& m : table) {
    SCOPED_TRACE(m.name);
    std::mt19937_64 rng(11);
    std::vector<double> x;
    for (int k = 0; k < n; ++k) x.push_back(DistributionQuantile(m.d, UnitFromBits(rng())));
    double mean = 0;
    for (double v : x) mean += v;
    mean /= n;
    double squares = 0;
    for (double v : x) squares += (v - mean) * (v - mean);
    const double sd = std::sqrt(squares / (n - 1));
    // Four standard errors of the mean: 0.8 for the normal row.
    EXPECT_NEAR(mean, m.mean, 4 * m.sd / std::sqrt(n));
    // Looser than a normal needs: at this n the lognormal's heavy tail gives its sample deviation
    // an error near 2 %, against 0.7 %.
    EXPECT_NEAR(sd / m.sd, 1.0, 0.06);
    for (const auto& [at, p] : m.cdf) {
      const double share = static_cast<double>(std::count_if(x.begin(), x.end(),
                                                             [&](double v) { return v <= at; })) /
                           n;
      EXPECT_NEAR(share, p, 4 * std::sqrt(p * (1 - p) / n)) << "at " << at;
      // The quantile function itself, without sampling.
      EXPECT_NEAR(DistributionQuantile(m.d, p), at, 1e-9 * std::max(1.0, std::fabs(at)));
    }
  }
}

TEST(Distributions, ShuffledIsAPermutationTheSameForTheSameSeed) {
  std::mt19937_64 a(5), b(5);
  const std::vector<int> x = Shuffled(50, a), y = Shuffled(50, b);
  EXPECT_EQ(x, y);
  std::vector<int> sorted = x;
  std::sort(sorted.begin(), sorted.end());
  for (int k = 0; k < 50; ++k) EXPECT_EQ(sorted[static_cast<std::size_t>(k)], k);
  // The unshuffled order would pass the checks above too.
  EXPECT_NE(x, sorted);
}

TEST(ImanConover, ImposesTheRankCorrelationsAndKeepsEveryColumnsValues) {
  constexpr int n = 1000;
  std::mt19937_64 rng(3);
  std::vector<std::vector<double>> columns(3);
  const Distribution kinds[] = {{DistributionKind::Uniform, 0, 1},
                                {DistributionKind::Lognormal, 10, 3},
                                {DistributionKind::Normal, -5, 2}};
  for (std::size_t j = 0; j < 3; ++j) {
    for (int k = 0; k < n; ++k)
      columns[j].push_back(DistributionQuantile(kinds[j], UnitFromBits(rng())));
  }
  const std::vector<std::vector<double>> before = columns;
  // Row-major, symmetric, ones on the diagonal: the pair (i, j) sits at i * 3 + j. The determinant
  // is 1 - 0.49 - 0.16 = 0.35, so the three can hold together.
  const std::vector<double> target = {1, 0.7, -0.4, 0.7, 1, 0, -0.4, 0, 1};
  ASSERT_TRUE(ImanConover(columns, target, rng));
  for (std::size_t j = 0; j < 3; ++j) {
    std::vector<double> a = before[j], b = columns[j];
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << "column " << j;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = i + 1; j < 3; ++j) {
      EXPECT_NEAR(Spearman(columns[i], columns[j]).rho, target[i * 3 + j], 0.04) << i << "," << j;
    }
  }
  // Refused, nothing moved, when no sample can have the correlations together.
  const std::vector<double> impossible = {1, 0.9, 0.9, 0.9, 1, -0.9, 0.9, -0.9, 1};
  // Two columns that both follow the first at 0.9 cannot oppose each other at -0.9: the
  // determinant is about -2.89.
  EXPECT_FALSE(RankCorrelationPositiveDefinite(impossible, 3));
  const std::vector<std::vector<double>> kept = columns;
  EXPECT_FALSE(ImanConover(columns, impossible, rng));
  EXPECT_EQ(columns, kept);
}

}  // namespace
