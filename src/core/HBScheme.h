#pragma once

#include "core/ModelState.h"
#include "core/RunHost.h"

namespace dorv {

// Herschel-Bulkley stepping from the prepared deposit until EndTime or until StopRun.
void RunHBModel(ModelState& ms, RunHost& host);

}  // namespace dorv
