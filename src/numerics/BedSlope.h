#pragma once

#include <cstdint>

#include "numerics/ModelState.h"

namespace dorv {

// Index of the bed segment under x, whose slope BedSlopeAt gives; the end segments continue
// beyond the bed. Needs NB >= 2.
inline std::int32_t BedSegmentAt(const ModelState& ms, double x) {
  const Array1& loc = ms.BedLoc;
  const std::int32_t nb = ms.NB;
  if (!(x > loc[2])) return 1;
  if (x >= loc[nb - 1]) return nb - 1;
  std::int32_t lo = 1;
  std::int32_t hi = nb;
  while (hi - lo != 1) {
    // Half the gap, ties to the even neighbour.
    const std::int32_t d = hi - lo;
    std::int32_t h = d / 2;
    if ((d & 1) != 0 && (h & 1) != 0) ++h;
    const std::int32_t mid = lo + h;
    if (x < loc[mid]) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return lo;
}

// The same segment as BedSegmentAt, found first at `guess` or the segment after it: the nodes
// of a sweep lie in order along the bed, so the previous node's segment is nearly always right.
inline std::int32_t BedSegmentNear(const ModelState& ms, double x, std::int32_t guess) {
  const Array1& loc = ms.BedLoc;
  const std::int32_t nb = ms.NB;
  if (!(x > loc[2])) return 1;
  if (x >= loc[nb - 1]) return nb - 1;
  // Here 2 <= segment <= nb - 2, the one with loc[segment] <= x < loc[segment + 1].
  if (guess >= 2 && guess <= nb - 2 && loc[guess] <= x) {
    if (x < loc[guess + 1]) return guess;
    if (guess + 1 <= nb - 2 && x < loc[guess + 2]) return guess + 1;
  }
  return BedSegmentAt(ms, x);
}

// Slope of the bed segment under x; the end segments continue beyond the bed. Needs NB >= 2.
// Inline: the schemes ask once per node and step.
inline double BedSlopeAt(const ModelState& ms, double x) {
  return ms.BedSlope[BedSegmentAt(ms, x)];
}

// Gravity along the bed at the interior nodes of one sweep, asked for in order from node 2 to
// the front: each node's segment is sought from the one before it, and node 2's is kept in
// `kept`, where the next sweep starts its search.
class SweepGravity {
 public:
  SweepGravity(const ModelState& ms, std::int32_t& kept) : ms_(ms), kept_(kept), segment_(kept) {}
  double At(int i) {
    segment_ = BedSegmentNear(ms_, ms_.XNode[i], segment_);
    if (i == 2) kept_ = segment_;
    return ms_.gred * ms_.BedSlope[segment_];
  }

 private:
  const ModelState& ms_;
  std::int32_t& kept_;
  std::int32_t segment_;
};

}  // namespace dorv
