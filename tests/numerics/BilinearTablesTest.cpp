#include "numerics/BilinearTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "support/ParamNames.h"

namespace dorv {
namespace {

ModelState Tables(double r) {
  ModelState ms;
  ms.r = r;
  BuildBilinearTables(ms);
  return ms;
}

int PeakRowOfUavgRatio(const ModelState& ms) {
  int peak = 1;
  for (int j = 2; j <= 41; ++j) {
    if (ms.BLUavgRatio[j] > ms.BLUavgRatio[peak]) peak = j;
  }
  return peak;
}

TEST(BilinearTables, KeysGrowBySixTenths) {
  const ModelState ms = Tables(1);
  EXPECT_EQ(ms.BLKey[1], 1.0e-6);
  for (int j = 2; j <= 41; ++j) EXPECT_EQ(ms.BLKey[j], ms.BLKey[j - 1] * 1.6);
  EXPECT_NEAR(ms.BLKey[30], 0.8308, 5e-5);  // 1e-6 * 1.6^29
  EXPECT_NEAR(ms.BLKey[41], 146.15, 5e-3);  // 1e-6 * 1.6^40
}

struct TableCase {
  double r;
  double uavg30, usq30, bed30;  // row 30, to the four places the model's notes give
  int peakRow;
  double peakUavg;
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << "r " << c.r; }

class BilinearTableRows : public ::testing::TestWithParam<TableCase> {};

// Row 1 is the Newtonian limit: a linear shear rate, a parabolic profile. Its trapezoid sums on
// 50 intervals are exact for the bed ratio 2, low by dEta^2 / 6 for the mean velocity, and low
// by dEta^4 / 30 (5e-9) for the mean squared velocity. At X = 1e-6 the law still departs from its
// linear branch by terms of order r * X, hence tolerances that grow with r.
TEST_P(BilinearTableRows, FirstRowIsNewtonian) {
  const double r = GetParam().r;
  const ModelState ms = Tables(r);
  const double dEta = 1.0 / 50;
  EXPECT_NEAR(ms.BLBedRatio[1], 2.0, 2e-6 * r);
  EXPECT_NEAR(ms.BLUavgRatio[1], 2.0 / 3 - dEta * dEta / 6, 2e-7 * r);
  EXPECT_NEAR(ms.BLUsqRatio[1], 8.0 / 15, 2e-7 * r);
}

TEST_P(BilinearTableRows, MatchesKnownRowAndPeak) {
  const TableCase c = GetParam();
  const ModelState ms = Tables(c.r);
  EXPECT_NEAR(ms.BLUavgRatio[30], c.uavg30, 5e-5);
  EXPECT_NEAR(ms.BLUsqRatio[30], c.usq30, 5e-5);
  EXPECT_NEAR(ms.BLBedRatio[30], c.bed30, 5e-5);
  EXPECT_NEAR(PeakRowOfUavgRatio(ms), c.peakRow, 1);
  EXPECT_NEAR(ms.BLUavgRatio[PeakRowOfUavgRatio(ms)], c.peakUavg, 5e-4);
  // Far up the keys the yield branch dominates less and the profile is Newtonian again.
  EXPECT_LT(std::fabs(ms.BLUavgRatio[41] - ms.BLUavgRatio[1]),
            std::fabs(ms.BLUavgRatio[c.peakRow] - ms.BLUavgRatio[1]));
}

// Row 30 and the peak of each table as the independent reference model (tests/reference) works
// them out from the profile equations, rounded to the digits given.
INSTANTIATE_TEST_SUITE_P(Ratios, BilinearTableRows,
                         ::testing::Values(TableCase{1, 0.6848, 0.5562, 2.1913, 31, 0.686},
                                           TableCase{10, 0.7350, 0.6251, 2.6344, 28, 0.747}),
                         [](const ::testing::TestParamInfo<TableCase>& info) {
                           return dorvtest::CaseName("r", info.param.r);
                         });

// The iteration of the bed ratio may alternate for ever at the smallest keys; it must end anyway.
TEST(BilinearTables, EndWithFiniteRowsForWideRangeOfRatios) {
  for (double r : {0.001, 0.01, 0.1, 0.5, 1.0, 2.0, 3.0, 7.0, 10.0, 33.0, 100.0, 1000.0, 1e5}) {
    const ModelState ms = Tables(r);
    for (int j = 1; j <= 41; ++j) {
      ASSERT_TRUE(std::isfinite(ms.BLUavgRatio[j])) << "r " << r << " row " << j;
      ASSERT_TRUE(std::isfinite(ms.BLUsqRatio[j])) << "r " << r << " row " << j;
      ASSERT_TRUE(std::isfinite(ms.BLBedRatio[j])) << "r " << r << " row " << j;
    }
  }
}

class BilinearLookup : public ::testing::Test {
 protected:
  void SetUp() override { ms_ = Tables(10); }
  void ExpectRow(double x, int j) {
    double a = -1, b = -1, c = -1;
    LookupBilinear(ms_, x, a, b, c);
    EXPECT_EQ(a, ms_.BLUavgRatio[j]) << "x " << x;
    EXPECT_EQ(b, ms_.BLUsqRatio[j]) << "x " << x;
    EXPECT_EQ(c, ms_.BLBedRatio[j]) << "x " << x;
  }
  ModelState ms_;
};

TEST_F(BilinearLookup, ReturnsRowsExactlyAtTheirKeys) {
  for (int j = 1; j <= 41; ++j) ExpectRow(ms_.BLKey[j], j);
}

TEST_F(BilinearLookup, ClampsBelowAndAboveAndTakesNaNAsFirstRow) {
  ExpectRow(0, 1);
  ExpectRow(-3, 1);
  ExpectRow(5e-7, 1);
  ExpectRow(-std::numeric_limits<double>::infinity(), 1);
  ExpectRow(std::numeric_limits<double>::quiet_NaN(), 1);
  ExpectRow(146.2, 41);
  ExpectRow(1e300, 41);
  ExpectRow(std::numeric_limits<double>::infinity(), 41);
}

TEST_F(BilinearLookup, InterpolatesLinearlyInTheKey) {
  for (int j = 1; j <= 40; ++j) {
    const double x = (ms_.BLKey[j] + ms_.BLKey[j + 1]) / 2;
    double a, b, c;
    LookupBilinear(ms_, x, a, b, c);
    EXPECT_NEAR(a, (ms_.BLUavgRatio[j] + ms_.BLUavgRatio[j + 1]) / 2, 1e-12) << j;
    EXPECT_NEAR(b, (ms_.BLUsqRatio[j] + ms_.BLUsqRatio[j + 1]) / 2, 1e-12) << j;
    EXPECT_NEAR(c, (ms_.BLBedRatio[j] + ms_.BLBedRatio[j + 1]) / 2, 1e-12) << j;
    // A quarter of the way along gives a quarter of the step between the rows.
    const double q = ms_.BLKey[j] + (ms_.BLKey[j + 1] - ms_.BLKey[j]) / 4;
    LookupBilinear(ms_, q, a, b, c);
    EXPECT_NEAR(c, ms_.BLBedRatio[j] + (ms_.BLBedRatio[j + 1] - ms_.BLBedRatio[j]) / 4, 1e-12);
  }
}

}  // namespace
}  // namespace dorv
