#pragma once

#include "core/ModelState.h"

namespace dorv {

// Creates the node and cell arrays and lays the parabolic deposit on them, nearly at rest.
void SetInitialDeposit(ModelState& ms);

}  // namespace dorv
