#pragma once

#include "numerics/ModelState.h"

namespace dorv {

// Fills BLKey, BLUavgRatio, BLUsqRatio and BLBedRatio for the ratio of strain rates ms.r.
void BuildBilinearTables(ModelState& ms);

inline constexpr int kBLRows = 41;

// The row lo of the interpolation of the lookups below, 1 <= lo < kBLRows, for a key inside the
// table; 1 below it or for NaN, kBLRows - 1 above it.
inline int BilinearRowAt(const ModelState& ms, double x) {
  const auto& key = ms.BLKey;
  if (!(x > key[1])) return 1;
  if (!(x < key[kBLRows])) return kBLRows - 1;
  int lo = 1;
  int hi = kBLRows;
  while (hi - lo != 1) {
    const int mid = (lo + hi) / 2;
    if (x >= key[mid]) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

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
  // The keys rise strictly, so any search finds the one row with key[lo] <= x < key[lo + 1].
  const int lo = BilinearRowAt(ms, x);
  const int hi = lo + 1;
  const double f = (x - key[lo]) / (key[hi] - key[lo]);
  uavgRatio = ms.BLUavgRatio[lo] + f * (ms.BLUavgRatio[hi] - ms.BLUavgRatio[lo]);
  usqRatio = ms.BLUsqRatio[lo] + f * (ms.BLUsqRatio[hi] - ms.BLUsqRatio[lo]);
  bedRatio = ms.BLBedRatio[lo] + f * (ms.BLBedRatio[hi] - ms.BLBedRatio[lo]);
}

// LookupBilinear with a guess of the row: `row` is tried first and then holds the row of x.
// Keys move little from one step or node to the next, so the guess is nearly always right and
// the search is skipped. Same results as LookupBilinear, bit for bit.
inline void LookupBilinearNear(const ModelState& ms, double x, int& row, double& uavgRatio,
                               double& usqRatio, double& bedRatio) {
  const auto& key = ms.BLKey;
  const int lo = row;
  // Inside the table and between the guessed row's keys: the one row any search would find.
  const bool inside = (x > key[1]) & (key[lo] <= x) & (x < key[lo + 1]);
  if (__builtin_expect(inside, 1)) {
    const int hi = lo + 1;
    const double f = (x - key[lo]) / (key[hi] - key[lo]);
    uavgRatio = ms.BLUavgRatio[lo] + f * (ms.BLUavgRatio[hi] - ms.BLUavgRatio[lo]);
    usqRatio = ms.BLUsqRatio[lo] + f * (ms.BLUsqRatio[hi] - ms.BLUsqRatio[lo]);
    bedRatio = ms.BLBedRatio[lo] + f * (ms.BLBedRatio[hi] - ms.BLBedRatio[lo]);
    return;
  }
  row = BilinearRowAt(ms, x);
  LookupBilinear(ms, x, uavgRatio, usqRatio, bedRatio);
}

}  // namespace dorv
