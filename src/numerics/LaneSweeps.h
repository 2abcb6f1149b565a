#pragma once
// The lane sweeps of each scheme, for LaneStepping.cpp.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numerics/HBScheme.h"
#include "numerics/LaneStepping.h"

namespace dorv {

struct HBLaneRun final : LaneRun {
  explicit HBLaneRun(ModelState& ms, LaneKind kind);
  HBCoefficients k;
  HBScratch scratch;
  double nan0;
};

struct BilinearLaneRun final : LaneRun {
  explicit BilinearLaneRun(ModelState& ms);
  // Row guesses for the lookups, as BilinearScheme keeps them: they save searches, never change
  // a result.
  std::vector<int> row;
  int tailRow = 1;
  int tailDownRow = 1;
  int endRow = 1;
  int frontUpRow = 1;
  std::int32_t segment = 1;
};

// The node update of one step of `count` runs of one kind and node count.
void SweepHBLanes(HBLaneRun* const* runs, int count, bool unitExp);
void SweepBilinearLanes(BilinearLaneRun* const* runs, int count);

}  // namespace dorv
