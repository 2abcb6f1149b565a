#pragma once

#include "numerics/ModelState.h"

namespace dorv {

// Derives the run parameters and out-of-gas thresholds from the inputs; clears the stop flag.
void SetRunParams(ModelState& ms, bool optGraph);

}  // namespace dorv
