#pragma once

#include "core/ModelState.h"

namespace dorv {

// Fills BLKey, BLUavgRatio, BLUsqRatio and BLBedRatio for the ratio of strain rates ms.r.
void BuildBilinearTables(ModelState& ms);

inline constexpr int kBLRows = 41;

// The three shape ratios at dimensionless surface velocity x, interpolated linearly in x.
// Inline: the bilinear sweep asks three times per node and step.
inline void LookupBilinear(const ModelState& ms, double x, double& uavgRatio, double& usqRatio,
                           double& bedRatio) {
  const auto& key = ms.BLKey;
  // A key that is not a number lands on the first row.
  if (!(x > key[1])) {
    uavgRatio = ms.BLUavgRatio[1];
    usqRatio = ms.BLUsqRatio[1];
    bedRatio = ms.BLBedRatio[1];
    return;
  }
  if (!(x < key[kBLRows])) {
    uavgRatio = ms.BLUavgRatio[kBLRows];
    usqRatio = ms.BLUsqRatio[kBLRows];
    bedRatio = ms.BLBedRatio[kBLRows];
    return;
  }
  int lo = 1;
  int hi = kBLRows;
  while (hi - lo != 1) {
    const int d = hi - lo;
    int h = d / 2;
    if ((d & 1) != 0 && (h & 1) != 0) ++h;  // ties to the even neighbour
    const int mid = lo + h;
    if (x >= key[mid]) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const double f = (x - key[lo]) / (key[hi] - key[lo]);
  uavgRatio = ms.BLUavgRatio[lo] + f * (ms.BLUavgRatio[hi] - ms.BLUavgRatio[lo]);
  usqRatio = ms.BLUsqRatio[lo] + f * (ms.BLUsqRatio[hi] - ms.BLUsqRatio[lo]);
  bedRatio = ms.BLBedRatio[lo] + f * (ms.BLBedRatio[hi] - ms.BLBedRatio[lo]);
}

}  // namespace dorv
