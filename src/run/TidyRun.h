#pragma once
// The end of a run as the tidy tables record it.

#include "results/TidyTables.h"
#include "run/RunCase.h"

namespace dorv {

// "complete", "out_of_gas", "stopped", "unsound", "refused", "bed_refused" or
// "result_file_failed", with the status, message and final state of the result.
TidyRunEnd TidyEndOf(const RunResult& result);

}  // namespace dorv
