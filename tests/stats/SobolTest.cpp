#include "stats/Sobol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "stats/Sampling.h"

namespace {

using namespace dorv;

double Ishigami(const double x[3]) {
  return std::sin(x[0]) + 7 * std::sin(x[1]) * std::sin(x[1]) +
         0.1 * std::pow(x[2], 4) * std::sin(x[0]);
}

// f at the rows of A, B and every AB_i of a random design over [-pi, pi)^3.
struct Design {
  std::vector<double> fA, fB;
  std::vector<std::vector<double>> fAB{3};
};

Design IshigamiDesign(int n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  Design d;
  for (int r = 0; r < n; ++r) {
    double a[3], b[3];
    for (double& x : a) x = std::numbers::pi * (2 * UnitFromBits(rng()) - 1);
    for (double& x : b) x = std::numbers::pi * (2 * UnitFromBits(rng()) - 1);
    d.fA.push_back(Ishigami(a));
    d.fB.push_back(Ishigami(b));
    for (int i = 0; i < 3; ++i) {
      double ab[3] = {a[0], a[1], a[2]};
      ab[i] = b[i];
      d.fAB[static_cast<std::size_t>(i)].push_back(Ishigami(ab));
    }
  }
  return d;
}

TEST(Sobol, IshigamiIndicesLieWithinTheirBootstrapBands) {
  // A 90 % band misses the truth at one index in ten on average: these draws are fixed, and
  // every band of theirs holds it; other seeds miss now and then, as they should.
  const Design d = IshigamiDesign(20000, 5);
  const SobolResult s = SobolIndices(d.fA, d.fB, d.fAB, 500, 3);
  ASSERT_EQ(s.inputs.size(), 3u);
  EXPECT_EQ(s.rows, 20000u);
  EXPECT_EQ(s.dropped, 0u);
  // Var = a^2/8 + b pi^4/5 + b^2 pi^8/18 + 1/2 for a = 7, b = 0.1.
  const double pi4 = std::pow(std::numbers::pi, 4);
  EXPECT_NEAR(s.variance, 49.0 / 8 + 0.1 * pi4 / 5 + 0.01 * pi4 * pi4 / 18 + 0.5, 0.3);
  const double first[] = {0.3139, 0.4424, 0.0}, total[] = {0.5576, 0.4424, 0.2437};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i + 1);
    const SobolIndex& x = s.inputs[i];
    EXPECT_LE(x.first.lo, first[i]);
    EXPECT_GE(x.first.hi, first[i]);
    EXPECT_LE(x.total.lo, total[i]);
    EXPECT_GE(x.total.hi, total[i]);
    EXPECT_LE(x.first.lo, x.first.value);
    EXPECT_GE(x.first.hi, x.first.value);
    // Narrow enough to tell the inputs apart.
    EXPECT_LT(x.first.hi - x.first.lo, 0.06);
    EXPECT_LT(x.total.hi - x.total.lo, 0.06);
  }
}

TEST(Sobol, RowsWithAnUnusableCaseAreDroppedWholeAndTheRestEstimatedAlone) {
  Design d = IshigamiDesign(400, 2);
  Design kept;
  for (std::size_t r = 0; r < 400; ++r) {
    // One unusable case in each of these rows, in a different matrix each time.
    const int spoil = r % 50 == 0 ? 0 : r % 50 == 1 ? 1 : r % 50 == 2 ? 3 : -1;
    if (spoil == 0) d.fA[r] = NAN;
    if (spoil == 1) d.fB[r] = NAN;
    if (spoil == 3) d.fAB[2][r] = NAN;
    if (spoil >= 0) continue;
    kept.fA.push_back(d.fA[r]);
    kept.fB.push_back(d.fB[r]);
    for (std::size_t i = 0; i < 3; ++i) kept.fAB[i].push_back(d.fAB[i][r]);
  }
  const SobolResult s = SobolIndices(d.fA, d.fB, d.fAB, 200, 9);
  const SobolResult alone = SobolIndices(kept.fA, kept.fB, kept.fAB, 200, 9);
  EXPECT_EQ(s.dropped, 24u);
  EXPECT_EQ(s.rows, 376u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.inputs[i].first.value, alone.inputs[i].first.value);
    EXPECT_EQ(s.inputs[i].total.value, alone.inputs[i].total.value);
    EXPECT_EQ(s.inputs[i].total.lo, alone.inputs[i].total.lo);
    EXPECT_TRUE(std::isfinite(s.inputs[i].first.value));
  }
  // A measure the same everywhere has no index, though its sums may round to a tiny variance.
  const std::vector<double> same(50, 0.1);
  const SobolResult flat = SobolIndices(same, same, {same, same}, 10, 1);
  EXPECT_EQ(flat.rows, 50u);
  EXPECT_TRUE(std::isnan(flat.variance));
  EXPECT_TRUE(std::isnan(flat.inputs[1].total.value));
  EXPECT_TRUE(std::isnan(flat.inputs[1].total.hi));
  // Nothing left to estimate from.
  const std::vector<double> none(3, NAN);
  const SobolResult empty = SobolIndices(none, none, {none}, 10, 1);
  EXPECT_EQ(empty.dropped, 3u);
  EXPECT_TRUE(std::isnan(empty.inputs[0].first.value));
}

TEST(Sobol, CaseNumbersGiveBackEveryRowAndBlockOfTheDesign) {
  for (int inputs : {1, 2, 5}) {
    int expected = 1;
    for (int row = 0; row < 7; ++row) {
      for (int block = 0; block < inputs + 2; ++block, ++expected) {
        ASSERT_EQ(SaltelliCase(row, block, inputs), expected);
        const SaltelliPlace at = SaltelliPlaceOf(expected, inputs);
        EXPECT_EQ(at.row, row);
        EXPECT_EQ(at.block, block);
      }
    }
  }
}

}  // namespace
