#pragma once

#include "numerics/ModelState.h"

namespace dorv {

// Creates the node and cell arrays and lays the parabolic deposit on them, nearly at rest.
void SetInitialDeposit(ModelState& ms);

}  // namespace dorv
