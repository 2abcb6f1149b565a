/*
 * Checks CompareSteps, which takes the ends of two runs and gives four measures, each with its
 * difference and its Richardson extrapolation, or an empty list when either run left no deposit.
 */
#include "results/StepCheck.h"

#include <gtest/gtest.h>

namespace dorv {
namespace {

RunEnd Ended(double front, double stop, double depth) {
  RunEnd e;
  e.outcome = RunOutcome::Complete;
  e.started = true;
  e.frontLocation = front;
  e.runout = front - 100;
  e.stopTime = stop;
  e.maxFinalDepth = depth;
  return e;
}

// The difference is first run less second; the extrapolation goes on past the second by the same
// change. Front: 1000 - 1010 = -10, and 1010 + 10 = 1020.
TEST(StepCheck, DifferenceAndRichardsonExtrapolationOfEachMeasure) {
  const std::vector<MeasureCheck> c = CompareSteps(Ended(1000, 10, 2), Ended(1010, 10.5, 1.5));
  ASSERT_EQ(c.size(), 4u);
  EXPECT_STREQ(c[0].name, "front_m");
  EXPECT_EQ(c[0].difference, -10);
  EXPECT_EQ(c[0].extrapolated, 1020);
  EXPECT_STREQ(c[1].name, "runout_m");
  EXPECT_EQ(c[1].extrapolated, 920);
  EXPECT_STREQ(c[2].name, "stop_time_min");
  EXPECT_EQ(c[2].extrapolated, 11);
  EXPECT_STREQ(c[3].name, "max_final_depth_m");
  EXPECT_EQ(c[3].difference, 0.5);
  EXPECT_EQ(c[3].extrapolated, 1);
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
