#pragma once

#include "core/ModelState.h"
#include "core/RunHost.h"

namespace dorv {

// Bilinear stepping from the prepared deposit until EndTime or until StopRun.
void RunBilinearModel(ModelState& ms, RunHost& host);

}  // namespace dorv
