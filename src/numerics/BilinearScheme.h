#pragma once
// The bilinear scheme: the layer-averaged momentum equation of Uavg with the bed stress and the
// profile ratios of the bilinear law from its tables; Uplug is the surface velocity the ratio
// gives (docs/model.md). Its plain twin is PlainSweepBilinear in tests/numerics/PlainSweeps.cpp.
// The order of floating-point operations is fixed on purpose: the sheets match the independent
// reference model digit for digit, and the sweep its twin bit for bit.

#include <memory>

#include "numerics/ModelState.h"
#include "numerics/Rheology.h"
#include "numerics/Scheme.h"

namespace dorv {

// The bilinear scheme for a run on the laid-out deposit; builds its tables.
std::unique_ptr<Scheme> PrepareBilinearScheme(ModelState& ms);

// Dimensionless bed stress of the bilinear law at bed ratio C0 and signed key kf. Taken as written
// at every key, also for reversed flow beyond the pole at kf = -1 / (r * C0).
inline double BilinearBedStress(double C0, double kf, double r) {
  return (C0 * kf + 1) - 1 / (r * C0 * kf + 1);
}

}  // namespace dorv
