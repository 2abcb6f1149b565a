#pragma once

#include "core/ModelState.h"
#include "core/RunHost.h"

namespace dorv {

// Bilinear stepping from the prepared deposit until EndTime or until StopRun.
void RunBilinearModel(ModelState& ms, RunHost& host);

// Dimensionless bed stress of the bilinear law at bed ratio C0 and signed key kf. Taken as written
// at every key, also for reversed flow beyond the pole at kf = -1 / (r * C0).
inline double BilinearBedStress(double C0, double kf, double r) {
  return (C0 * kf + 1) - 1 / (r * C0 * kf + 1);
}

}  // namespace dorv
