#pragma once

#include <cmath>

#include "numerics/ModelState.h"

namespace dorv {

// Derives the run parameters and out-of-gas thresholds from the inputs; clears the stop flag.
void SetRunParams(ModelState& ms);

// The time step proposed for a node spacing dx (m), in seconds.
inline double ProposedTimeStep(double dx) { return 0.0006 * std::sqrt(dx / kGravity); }

}  // namespace dorv
