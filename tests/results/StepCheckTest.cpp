/*
 * Checks how CompareSteps judges the time-step error of a run from the ends of the same case at a
 * full, a half and optionally a quarter step. Ended builds each end as a complete run, and the
 * tests read back four measures in a fixed order, front first. An end that is unsound or never
 * started must give an empty result.
 */
#include "results/StepCheck.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dorv {
namespace {

RunEnd Ended(double front, double stop, double depth) {
  RunEnd e;
  e.outcome = RunOutcome::Complete;
  e.started = true;
  e.frontLocation = front;
  // The front starts at 100, so 1000 and 1010 give runouts 900 and 910, extrapolated to 2 * 910 -
  // 900 = 920.
  e.runout = front - 100;
  e.stopTime = stop;
  e.maxFinalDepth = depth;
  return e;
}

TEST(StepCheck, DifferenceAndRichardsonExtrapolationOfEachMeasure) {
  const std::vector<MeasureCheck> c = CompareSteps(Ended(1000, 10, 2), Ended(1010, 10.5, 1.5));
  // Must be an ASSERT: the indexing below would run past a shorter vector.
  ASSERT_EQ(c.size(), 4u);
  EXPECT_STREQ(c[0].name, "front_m");
  EXPECT_EQ(c[0].difference, -10);
  EXPECT_EQ(c[0].extrapolated, 1020);
  EXPECT_EQ(c[0].error, -20);  // twice the difference: value less the value at no step
  EXPECT_EQ(c[0].order, 1);
  EXPECT_STREQ(c[1].name, "runout_m");
  EXPECT_EQ(c[1].extrapolated, 920);
  EXPECT_STREQ(c[2].name, "stop_time_min");
  EXPECT_EQ(c[2].extrapolated, 11);
  EXPECT_STREQ(c[3].name, "max_final_depth_m");
  EXPECT_EQ(c[3].difference, 0.5);
  EXPECT_EQ(c[3].extrapolated, 1);
}

// A quarter step as well: the order the differences show and the error it gives, or the
// first-order estimate where the differences do not shrink as a converging scheme's.
TEST(StepCheck, QuarterStepGivesTheObservedOrderAndItsError) {
  // For second order the differences are 12 and 3; their ratio 4 gives order log2(4) = 2, and the
  // limit is 1015 + 3 / (4 - 1) = 1016. Growing differences (10, 20), a change of sign (10, -5) or
  // none leave the order NaN, and the estimate falls back to 2 * half - full.
  const struct {
    const char* name;
    double full, half, quarter;
    double order, error, extrapolated;
  } cases[] = {
      {"first order", 1000, 1010, 1015, 1, -20, 1020},
      {"second order", 1000, 1012, 1015, 2, -16, 1016},
      {"half order", 1000, 1010, 1010 + 10 / std::sqrt(2.0), 0.5, -10 / (1 - 1 / std::sqrt(2.0)),
       1000 + 10 / (1 - 1 / std::sqrt(2.0))},
      {"growing", 1000, 1010, 1030, NAN, -20, 1020},
      {"turning", 1000, 1010, 1005, NAN, -20, 1020},
      {"no change", 1000, 1000, 1000, NAN, 0, 1000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<MeasureCheck> c =
        CompareSteps(Ended(k.full, 10, 2), Ended(k.half, 10, 2), Ended(k.quarter, 10, 2));
    ASSERT_EQ(c.size(), 4u);
    const MeasureCheck& front = c[0];
    EXPECT_EQ(front.difference, k.full - k.half);
    // NaN compares unequal to itself, so it needs its own test.
    if (std::isnan(k.order)) {
      EXPECT_TRUE(std::isnan(front.order)) << front.order;
    } else {
      EXPECT_NEAR(front.order, k.order, 1e-12);
    }
    EXPECT_NEAR(front.error, k.error, 1e-9);
    EXPECT_NEAR(front.extrapolated, k.extrapolated, 1e-9);
  }
  RunEnd unsound = Ended(1000, 1, 2);
  unsound.outcome = RunOutcome::Unsound;
  EXPECT_TRUE(CompareSteps(Ended(1000, 10, 2), Ended(1010, 10, 2), unsound).empty());
}

TEST(StepCheck, NothingToCompareWhenEitherRunIsNoDeposit) {
  RunEnd unsound = Ended(1000, 1, 2);
  unsound.outcome = RunOutcome::Unsound;
  RunEnd refused;  // never started
  for (const RunEnd& bad : {unsound, refused}) {
    EXPECT_TRUE(CompareSteps(Ended(1000, 10, 2), bad).empty());
    EXPECT_TRUE(CompareSteps(bad, Ended(1000, 10, 2)).empty());
  }
}

}  // namespace
}  // namespace dorv
