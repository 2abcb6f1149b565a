#pragma once

#include "core/ModelState.h"

namespace dorv {

// Derives the run parameters and out-of-gas thresholds from the inputs; clears the stop flags.
void SetRunParams(ModelState& ms, bool optGraph);

}  // namespace dorv
