/*
 * Checks the starting heap that SetInitialDeposit lays out: a parabola of depth over InitLen,
 * sampled at cell centres, with nearly still nodes. The Deposit helper fills in the sample state
 * and calls SetRunParams before SetInitialDeposit, an order the repeated run keeps too.
 */
#include "numerics/Deposit.h"

#include <gtest/gtest.h>

#include "NumericsTestSupport.h"
#include "numerics/RunParams.h"

namespace dorv {
namespace {

ModelState Deposit(int nodes, double initLen, double dmax, double xTail) {
  ModelState ms = dorvtest::SampleState();
  ms.NMax = nodes;
  ms.InitLen = initLen;
  ms.Dmax = dmax;
  ms.XTail = xTail;
  SetRunParams(ms);
  SetInitialDeposit(ms);
  return ms;
}

TEST(InitialDeposit, TwoNodesMakeOneFullCell) {
  const ModelState ms = Deposit(2, 40, 3, 7);
  ASSERT_EQ(ms.DCell.size(), 1);
  EXPECT_EQ(ms.XNode[1], 7.0);
  EXPECT_EQ(ms.XNode[2], 47.0);
  EXPECT_EQ(ms.DCell[1], 3.0);  // xi = 0.5 exactly
  // Depth times cell length: 3 * 40 = 120.
  EXPECT_EQ(ms.VolCell[1], 120.0);
}

TEST(InitialDeposit, TwentyCellsMissTheCrest) {
  // Cells are 100 / 20 = 5 long, so the first centre lies at 2.5 / 100 = 0.025 and the crest falls
  // on the node between cells 10 and 11.
  const ModelState ms = Deposit(21, 100, 10, 0);
  for (int i = 1; i <= 21; ++i) EXPECT_DOUBLE_EQ(ms.XNode[i], 5.0 * (i - 1)) << i;
  // xi = 0.025 and 0.475: (xi - xi^2) * 40.
  EXPECT_NEAR(ms.DCell[1], 0.975, 1e-12);
  EXPECT_NEAR(ms.DCell[20], 0.975, 1e-12);
  EXPECT_NEAR(ms.DCell[10], 9.975, 1e-12);
  EXPECT_NEAR(ms.DCell[11], 9.975, 1e-12);
  double volume = 0;
  for (int j = 1; j <= 20; ++j) volume += ms.VolCell[j];
  EXPECT_NEAR(volume, 667.5, 1e-9);  // the midpoint sum; the parabola itself holds 666.67
  for (int i = 1; i <= 21; ++i) EXPECT_EQ(ms.DNode[i], 0.0);
}

TEST(InitialDeposit, OddCellCountPutsDmaxInTheMiddle) {
  const ModelState ms = Deposit(8, 70, 6.5, 0);  // 7 cells, the 4th centred at xi = 0.5
  EXPECT_EQ(ms.DCell[4], 6.5);
}

TEST(InitialDeposit, StartsNearlyAtRestInTheRatioOfTheSchemes) {
  const ModelState ms = Deposit(5, 100, 10, 0);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(ms.Uplug[i], 1.01e-10);
    // 0.99 * 1.01e-10 = 9.999e-11.
    EXPECT_EQ(ms.Uavg[i], 9.999e-11);
    EXPECT_EQ(ms.UavgOld[i], ms.Uavg[i]);
    EXPECT_EQ(ms.UplugOld[i], ms.Uplug[i]);
    EXPECT_NEAR(ms.Uavg[i] / ms.Uplug[i], 0.99, 1e-15);
  }
}

TEST(InitialDeposit, SecondRunStartsFromFreshArrays) {
  ModelState ms = Deposit(21, 100, 10, 0);
  // Both marked entries lie within the smaller second run of 6 nodes and 5 cells, so a value left
  // over from the first would show.
  ms.DNode[5] = 42;
  ms.UavgCell[3] = 42;
  ms.NMax = 6;
  SetRunParams(ms);
  SetInitialDeposit(ms);
  EXPECT_EQ(ms.XNode.size(), 6);
  EXPECT_EQ(ms.DCell.size(), 5);
  EXPECT_EQ(ms.DNode[5], 0.0);
  EXPECT_EQ(ms.UavgCell[3], 0.0);
}

}  // namespace
}  // namespace dorv
