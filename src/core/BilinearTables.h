#pragma once

#include "core/ModelState.h"

namespace dorv {

// Fills BLKey, BLUavgRatio, BLUsqRatio and BLBedRatio for the ratio of strain rates ms.r.
void BuildBilinearTables(ModelState& ms);

// The three shape ratios at dimensionless surface velocity x, interpolated linearly in x.
void LookupBilinear(const ModelState& ms, double x, double& uavgRatio, double& usqRatio,
                    double& bedRatio);

}  // namespace dorv
