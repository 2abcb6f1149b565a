#pragma once
// The classic Herschel-Bulkley scheme: the layer-averaged momentum equations of the mean velocity
// Uavg and the plug velocity Uplug, stepped explicitly node by node (docs/model.md). Its plain
// twin is PlainSweepHB in tests/numerics/PlainSweeps.cpp. The order of floating-point operations
// is fixed on purpose: the sheets match the independent reference model digit for digit, and the
// sweep its twin bit for bit.

#include <cstdint>
#include <memory>

#include "numerics/ModelState.h"
#include "numerics/Rheology.h"
#include "numerics/Scheme.h"

namespace dorv {

// The Herschel-Bulkley scheme for a run on the laid-out deposit.
std::unique_ptr<Scheme> PrepareHBScheme(ModelState& ms);

// The profile coefficients of one exponent n, fixed for a run.
struct HBCoefficients {
  double a = 0;
  double ShapeU = 0;   // mean velocity of the sheared layer / plug velocity
  double ShapeUU = 0;  // mean squared velocity of the sheared layer / squared plug velocity
  double Cbed = 0;     // factor of the bed shear rate
  double Cpp = 0;      // coefficient of Uplug^2 in the momentum flux
  double Cap = 0;      // coefficient of Uavg * Uplug in the momentum flux
};
HBCoefficients HBShape(double n);

// Scratch of a Herschel-Bulkley run, allocated once: for exponents other than 1 the nodes' bed
// shear rates and their powers, worked out ahead of the node being updated, so that no power
// call stands in the way of the sweep's chain from node to node.
struct HBScratch {
  explicit HBScratch(int nodes) : shear(nodes) {}
  Array1 shear;
  std::int32_t segment = 1;  // bed segment of node 2 in the last sweep
};

// values[0..count-1] raised to the power n in place, each as std::pow gives it, bit for bit.
void RaiseToPower(double* values, int count, double n);

// Thickness of the plug at velocity ratio q = Uavg / Uplug in a layer D thick.
inline double PlugThickness(double q, double D, double ShapeU) {
  return ((q - ShapeU) * D) / (1 - ShapeU);
}

}  // namespace dorv
