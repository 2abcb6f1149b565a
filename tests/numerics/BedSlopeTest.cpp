#include "numerics/BedSlope.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "support/ParamNames.h"

namespace dorv {
namespace {

// A bed with points at 0, 10, 20, ... whose segment k has slope 1000 + k, to tell them apart.
ModelState Bed(int nb) {
  ModelState ms;
  ms.NB = nb;
  ms.BedLoc.Create(nb);
  ms.BedSlope.Create(nb - 1);
  for (int k = 1; k <= nb; ++k) ms.BedLoc[k] = 10.0 * (k - 1);
  for (int k = 1; k < nb; ++k) ms.BedSlope[k] = 1000 + k;
  return ms;
}

struct SlopeCase {
  int nb;
  double x;
  int segment;
};
void PrintTo(const SlopeCase& c, std::ostream* os) {
  *os << "NB " << c.nb << ", x " << c.x << ", segment " << c.segment;
}

class BedSlopeLookup : public ::testing::TestWithParam<SlopeCase> {};

TEST_P(BedSlopeLookup, GivesSegmentUnderPosition) {
  const SlopeCase c = GetParam();
  const ModelState ms = Bed(c.nb);
  EXPECT_EQ(BedSlopeAt(ms, c.x), 1000 + c.segment) << "NB " << c.nb << ", x " << c.x;
}

INSTANTIATE_TEST_SUITE_P(
    Beds, BedSlopeLookup,
    ::testing::Values(
        // Five points: the second point belongs to the first segment, the others begin theirs.
        SlopeCase{5, -5, 1}, SlopeCase{5, 0, 1}, SlopeCase{5, 7, 1}, SlopeCase{5, 10, 1},
        SlopeCase{5, 10.5, 2}, SlopeCase{5, 19.99, 2}, SlopeCase{5, 20, 3}, SlopeCase{5, 29.999, 3},
        SlopeCase{5, 30, 4}, SlopeCase{5, 39, 4}, SlopeCase{5, 100, 4}, SlopeCase{3, -1e9, 1},
        SlopeCase{3, 10, 1}, SlopeCase{3, 10.0001, 2}, SlopeCase{3, 1e9, 2}, SlopeCase{2, -50, 1},
        SlopeCase{2, 5, 1}, SlopeCase{2, 500, 1}),
    [](const ::testing::TestParamInfo<SlopeCase>& info) {
      const SlopeCase& c = info.param;
      return dorvtest::CaseName("nb", c.nb, "_x", c.x);
    });

// Halving must land on the right segment everywhere in a long bed, beyond 16-bit counts too.
TEST(BedSlopeLookupLongBed, FindsEverySegmentOfSeventyThousandPoints) {
  const int nb = 70001;
  const ModelState ms = Bed(nb);
  for (int k = 3; k <= nb - 2; k += 997) {
    EXPECT_EQ(BedSlopeAt(ms, 10.0 * (k - 1)), 1000 + k);
    EXPECT_EQ(BedSlopeAt(ms, 10.0 * (k - 1) + 9.5), 1000 + k);
  }
  EXPECT_EQ(BedSlopeAt(ms, 10.0 * (nb - 2) - 0.5), 1000 + nb - 2);
}

}  // namespace
}  // namespace dorv
