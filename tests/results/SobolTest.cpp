#include "results/Sobol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "results/Sampling.h"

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

TEST(Sobol, SummaryOfADesignGivesTheIndicesAsColumnsAfterSpearmans) {
  // Two inputs, y = 3 x1 + x2 - 2 over a design of 400 rows; row 4's AB_1 case unsound.
  constexpr int rows = 400;
  SweepSummary summary;
  summary.inputs = {"TauY", "GammaR"};
  summary.measures = {"runout_m"};
  std::mt19937_64 rng(1);
  for (int r = 0; r < rows; ++r) {
    const double a[2] = {UnitFromBits(rng()), UnitFromBits(rng())};
    const double b[2] = {UnitFromBits(rng()), UnitFromBits(rng())};
    for (int block = 0; block < 4; ++block) {
      double x[2] = {a[0], a[1]};
      if (block == 1 || block == 2) x[0] = b[0];
      if (block == 1 || block == 3) x[1] = b[1];
      SweepSummary::Case c;
      c.name = std::to_string(SaltelliCase(r, block, 2));
      c.values = {x[0], x[1]};
      c.outcome = r == 4 && block == 2 ? "unsound" : "complete";
      c.numbers = {3 * x[0] + x[1] - 2};
      c.runout = c.numbers[0];
      summary.cases.push_back(c);
    }
  }
  const std::vector<SobolEntry> sobol = SobolOfSummary(summary, rows);
  ASSERT_EQ(sobol.size(), std::size(kSensitivityMeasures));
  ASSERT_EQ(sobol[0].measure, "runout_m");
  EXPECT_EQ(sobol[0].result.dropped, 1u);
  EXPECT_EQ(sobol[0].result.rows, 399u);
  // Additive: both indices 0.9 for the first input, 0.1 for the second.
  for (std::size_t i = 0; i < 2; ++i) {
    const SobolIndex& x = sobol[0].result.inputs[i];
    const double truth = i == 0 ? 0.9 : 0.1;
    EXPECT_NEAR(x.first.value, truth, 0.1) << i;
    EXPECT_NEAR(x.total.value, truth, 0.05) << i;
  }
  // A measure the summary lacks: every row dropped, columns empty.
  EXPECT_EQ(sobol[1].result.rows, 0u);
  const std::string csv = SobolSensitivityCsv(Sensitivity(summary), sobol, summary.inputs);
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "input,measure,spearman,cases,sobol_first,sobol_first_lo90,sobol_first_hi90,"
            "sobol_total,sobol_total_lo90,sobol_total_hi90,sobol_rows,sobol_rows_dropped");
  const std::string spearman = SensitivityCsv(Sensitivity(summary));
  const std::size_t second = spearman.find('\n') + 1;
  const std::string firstRow = spearman.substr(second, spearman.find('\n', second) - second);
  EXPECT_NE(csv.find(firstRow + ","), std::string::npos) << csv;
  EXPECT_NE(csv.find("\nTauY,front_m,,0,,,,,,,0,400\n"), std::string::npos) << csv;
}

}  // namespace
