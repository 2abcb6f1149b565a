#pragma once

#include "numerics/ModelState.h"

namespace dorv {

// Creates the node and cell arrays and lays the parabolic deposit on them, nearly at rest.
void SetInitialDeposit(ModelState& ms);
// With remoulding, every cell unstrained at the intact yield strength; without, no such arrays.
// Part of SetInitialDeposit.
void SetInitialStrength(ModelState& ms);

// The bed's elevation under x, m: linear between bed points, the end segments' slopes carried on
// beyond the bed, as the schemes see it.
double BedElevationAt(const ModelState& ms, double x);

// The deposit's centre of mass: the volume-weighted mean of its cells' midpoints, along the path
// and in elevation (the bed under each midpoint plus half the cell's thickness), m.
struct MassCentre {
  double x = 0;
  double z = 0;
};
MassCentre DepositMassCentre(const ModelState& ms);

}  // namespace dorv
