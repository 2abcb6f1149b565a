#pragma once

#include <cstdint>

#include "core/ModelState.h"

namespace dorv {

// Slope of the bed segment under x; the end segments continue beyond the bed. Needs NB >= 2.
// Inline: the schemes ask once per node and step.
inline double BedSlopeAt(const ModelState& ms, double x) {
  const Array1& loc = ms.BedLoc;
  const std::int32_t nb = ms.NB;
  if (!(x > loc[2])) return ms.BedSlope[1];
  if (x >= loc[nb - 1]) return ms.BedSlope[nb - 1];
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
  return ms.BedSlope[lo];
}

}  // namespace dorv
