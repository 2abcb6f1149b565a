/*
 * Checks what SetRunParams derives from the inputs: thresholds chosen by deposit length, node
 * spacing, reduced gravity, yield stress over density and the time scale. Each test starts from
 * SampleState, overrides the inputs it depends on and calls SetRunParams once. The last test
 * covers state carried between runs, where one flag must be cleared and the clock kept.
 */
#include "numerics/RunParams.h"

#include <gtest/gtest.h>

#include <ostream>

#include "NumericsTestSupport.h"
#include "support/ParamNames.h"

namespace dorv {
namespace {

struct ThresholdCase {
  double InitLen;
  double earlytime, lateminvel, latetime;
};
// GoogleTest finds this by argument-dependent lookup and prints the length in failure messages
// instead of the struct's raw bytes.
void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << "InitLen " << c.InitLen << " m"; }

class RunParamsThresholds : public ::testing::TestWithParam<ThresholdCase> {};

// The long-deposit thresholds begin at exactly 10 m.
TEST_P(RunParamsThresholds, FollowDepositLength) {
  const ThresholdCase c = GetParam();
  ModelState ms = dorvtest::SampleState();
  ms.InitLen = c.InitLen;
  SetRunParams(ms);
  EXPECT_EQ(ms.earlytime, c.earlytime);
  EXPECT_EQ(ms.lateminvel, c.lateminvel);
  EXPECT_EQ(ms.latetime, c.latetime);
}

// 10 and 9.999 bracket the switch, so a strict comparison at 10 would fail; 1000 and 0.5 lie well
// inside each range.
INSTANTIATE_TEST_SUITE_P(Lengths, RunParamsThresholds,
                         ::testing::Values(ThresholdCase{10, 2.0, 0.1, 5.0},
                                           ThresholdCase{9.999, 0.5, 0.02, 2.0},
                                           ThresholdCase{1000, 2.0, 0.1, 5.0},
                                           ThresholdCase{0.5, 0.5, 0.02, 2.0}),
                         [](const ::testing::TestParamInfo<ThresholdCase>& info) {
                           return dorvtest::CaseName("InitLen", info.param.InitLen);
                         });

TEST(RunParams, DerivesSpacingGravityAndYield) {
  ModelState ms = dorvtest::SampleState();
  ms.NMax = 21;
  ms.InitLen = 100;
  ms.RhoMud = 1600;
  ms.Rhoambient = 1000;
  ms.TauY = 400;
  SetRunParams(ms);
  EXPECT_EQ(ms.NMaxless1, 20);
  // 21 nodes bound 20 cells, and 100 / 20 = 5.
  EXPECT_EQ(ms.dx, 5.0);
  // (1600 - 1000) / 1600 = 0.375 exactly; 0.375 * 9.81 = 3.67875 (rounded once).
  EXPECT_EQ(ms.delrho, 0.375);
  EXPECT_DOUBLE_EQ(ms.gred, 3.67875);
  // 400 / 1600 is exact in binary, so plain equality holds here, whereas gred needs a tolerance
  // for rounding.
  EXPECT_EQ(ms.TauYRho, 0.25);
}

TEST(RunParams, TimeScaleIsOneSecondForLengthOfGravity) {
  ModelState ms = dorvtest::SampleState();
  ms.InitLen = 9.81;
  SetRunParams(ms);
  // sqrt(9.81 / 9.81) s = 1 s = 1/60 min.
  EXPECT_DOUBLE_EQ(ms.tscale, 1.0 / 60);
}

TEST(RunParams, ClearsOutOfGasAndLeavesTheClock) {
  ModelState ms = dorvtest::SampleState();
  ms.OutOfGas = true;  // left by an earlier run
  ms.TotalTime = 3.5;  // the clock belongs to the output preparation
  SetRunParams(ms);
  EXPECT_FALSE(ms.OutOfGas);
  EXPECT_EQ(ms.TotalTime, 3.5);
}

}  // namespace
}  // namespace dorv
