/*
 * Checks how the state of a run is turned into graph coordinates, labels and markers. ScaleGraph
 * takes the left end as XTail - InitLen and picks scales that make 100 units of the way from there
 * to the last bed point, and 100 of Dmax. ProfilePoints then uses such a scale to turn node
 * positions and thicknesses into points to draw. The tests run no simulation: they fill by hand
 * the fields of ModelState that the call needs, and compare with numbers worked out beforehand.
 */
#include "results/GraphScale.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace dorv {
namespace {

// Fills the bed of a state from a plain list. The bed arrays count from 1 and the vector from 0,
// hence the i - 1. NB and both arrays are set up together, but no elevations are written, so tests
// using this must not depend on them.
void SetBed(ModelState& ms, std::vector<double> locs) {
  ms.NB = static_cast<int>(locs.size());
  ms.BedLoc.Create(ms.NB);
  ms.BedElev.Create(ms.NB);
  for (int i = 1; i <= ms.NB; ++i) ms.BedLoc[i] = locs[static_cast<std::size_t>(i - 1)];
}

TEST(ScaleGraph, SetsTheScalesFromTailLengthAndLastBedPoint) {
  ModelState ms;
  ms.XTail = 30;
  ms.InitLen = 20;
  ms.Dmax = 4;
  SetBed(ms, {0, 50, 90});
  const GraphScale g = ScaleGraph(ms).scale;
  EXPECT_EQ(g.left, 10.0);
  // Exact quotients: 100 / (90 - 10) and 100 / 4.
  EXPECT_EQ(g.xScale, 1.25);
  EXPECT_EQ(g.yScale, 25.0);
}

// Two lengths are at work: labels are spread from the left end, XTail - InitLen, but their pattern
// depends on the distance from XTail. In the last case the left end is 40, so label 1 is 40 + 110
// / 10 = 51, still with decimals because 150 - 50 is only 100.
TEST(ScaleGraph, ExtentFromTheTailChoosesTheLabelPattern) {
  // The extent is BedLoc[NB] - XTail rounded half to even; above 100 the labels are whole numbers.
  const struct {
    double xTail, initLen, lastBed;
    const char* label1;
    const char* label10;
  } cases[] = {
      {10, 10, 110, "11.000", "110.000"},    // extent exactly 100
      {10, 10, 110.5, "11.050", "110.500"},  // 100.5 rounds to the even 100
      {10, 10, 110.6, "11", "111"},          // 100.6 rounds to 101
      {10, 10, 111.5, "11", "112"},          // 101.5 rounds to 102
      {10, 10, 109.5, "10.950", "109.500"},  // 99.5 rounds to 100
      {50, 10, 150, "51.000", "150.000"},    // 110 from the left end, but 100 from the tail
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastBed);
    ModelState ms;
    ms.XTail = c.xTail;
    ms.InitLen = c.initLen;
    ms.Dmax = 1;
    SetBed(ms, {0, c.lastBed});
    const GraphAxes axes = ScaleGraph(ms);
    EXPECT_EQ(axes.xLabels[1], c.label1);
    EXPECT_EQ(axes.xLabels[10], c.label10);
  }
}

TEST(ScaleGraph, LabelsRunFromTheLeftEndToTheLastBedPoint) {
  ModelState ms;
  // Equal tail and initial length put the left end at 0. The extent from the tail is 2, far below
  // 100, so the x labels carry three decimals.
  ms.XTail = 0.5;
  ms.InitLen = 0.5;
  ms.Dmax = 0.1;
  SetBed(ms, {0, 2.5});
  const GraphAxes axes = ScaleGraph(ms);
  // 0 + 2.5 * i / 10 under "#.000", and i * 0.1 / 10 in general form (3 * 0.1 / 10 is
  // 0.030000000000000006, which fifteen digits show as 0.03).
  const char* x[11] = {".000",  ".250",  ".500",  ".750",  "1.000", "1.250",
                       "1.500", "1.750", "2.000", "2.250", "2.500"};
  const char* y[11] = {"0",    "0.01", "0.02", "0.03", "0.04", "0.05",
                       "0.06", "0.07", "0.08", "0.09", "0.1"};
  for (int i = 0; i <= 10; ++i) {
    EXPECT_EQ(axes.xLabels[i], x[i]) << i;
    EXPECT_EQ(axes.yLabels[i], y[i]) << i;
  }
}

TEST(ScaleGraph, MarksBedPointsRightOfTheLeftEndButNotTheLast) {
  ModelState ms;
  ms.XTail = 10;
  ms.InitLen = 10;  // left end 0
  ms.Dmax = 1;
  // The point at 0 sits exactly on the left end and gets no marker, nor does -5 to its left or the
  // last point at 110. That leaves 20 and 60, scaled by 100 / 110.
  SetBed(ms, {-5, 0, 20, 60, 110});
  const GraphAxes axes = ScaleGraph(ms);
  ASSERT_EQ(axes.bedMarkersU.size(), 2u);
  EXPECT_DOUBLE_EQ(axes.bedMarkersU[0], 20 * (100.0 / 110));
  EXPECT_DOUBLE_EQ(axes.bedMarkersU[1], 60 * (100.0 / 110));
}

TEST(ScaleGraph, AbsurdExtentDoesNotOverflow) {
  // Both extents are far outside the range of the integer types, so the choice of pattern must not
  // go through one. The negative one counts as below 100.
  for (double lastBed : {1e300, -1e300}) {
    ModelState ms;
    ms.XTail = 0;
    ms.InitLen = 1;
    ms.Dmax = 1;
    SetBed(ms, {-2, lastBed});
    const GraphAxes axes = ScaleGraph(ms);
    // Whole numbers above an extent of 100, three decimals below.
    EXPECT_EQ(axes.xLabels[0], lastBed > 0 ? "-1" : "-1.000");
  }
}

TEST(ProfilePoints, PutsTheEndsOnTheAxisAndScalesTheInnerNodes) {
  ModelState ms;
  ms.NMax = 4;
  ms.XNode.Create(4);
  ms.DNode.Create(4);
  const double x[] = {10, 20, 30, 40};
  const double d[] = {9, 2, 3, 9};  // the end thicknesses are never drawn
  for (int i = 1; i <= 4; ++i) {
    ms.XNode[i] = x[i - 1];
    ms.DNode[i] = d[i - 1];
  }
  // Left end 10, x scale 0.5, y scale 10. Node 2 becomes ((20 - 10) * 0.5, 2 * 10) = (5, 20).
  const GraphScale g{10, 0.5, 10};
  // Starts with five old points for four nodes: the call has to replace the contents and leave no
  // leftover at the end.
  std::vector<std::pair<double, double>> points = {{7, 7}, {8, 8}, {9, 9}, {1, 1}, {2, 2}};
  ProfilePoints(ms, g, points);
  const std::vector<std::pair<double, double>> expected = {{0, 0}, {5, 20}, {10, 30}, {15, 0}};
  EXPECT_EQ(points, expected);
}

// One bad coordinate is enough to drop a node, and the last node is dropped too. Node 4 then
// closes the list but keeps its thickness of 1: only the true first and last nodes are put on the
// axis, not whichever points remain.
TEST(ProfilePoints, LeavesOutPointsThatAreNotFinite) {
  ModelState ms;
  ms.NMax = 5;
  ms.XNode.Create(5);
  ms.DNode.Create(5);
  for (int i = 1; i <= 5; ++i) {
    ms.XNode[i] = i;
    ms.DNode[i] = 1;
  }
  ms.DNode[2] = std::numeric_limits<double>::quiet_NaN();
  ms.XNode[3] = std::numeric_limits<double>::infinity();
  ms.XNode[5] = std::numeric_limits<double>::quiet_NaN();
  const GraphScale g{0, 1, 1};
  std::vector<std::pair<double, double>> points;
  ProfilePoints(ms, g, points);
  const std::vector<std::pair<double, double>> expected = {{1, 0}, {4, 1}};
  EXPECT_EQ(points, expected);
}

}  // namespace
}  // namespace dorv
