#pragma once

#include "core/ModelState.h"

namespace dorv {

// Slope of the bed segment under x; the end segments continue beyond the bed. Needs NB >= 2.
double BedSlopeAt(const ModelState& ms, double x);

}  // namespace dorv
