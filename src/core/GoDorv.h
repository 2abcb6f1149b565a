#pragma once
// The run driver: one whole simulation, from the filled model state to closed result files.

#include <string>

#include "core/ModelState.h"
#include "core/RunHost.h"
#include "core/RunSources.h"

namespace dorv {

enum class RunOutcome {
  BedFileRefused,     // nothing written, no result file touched
  ResultFileFailed,   // a result file could not be created or written
  Complete,           // "Calculations complete. Return or Exit" (end time, Return or Exit)
  OutOfGas,           // "Ran out of gas.  Return or Exit."
  Unsound,            // stopped: a value became undefined or a cell turned inside out
};

// Runs one simulation inside the caller; returns when the run is over.
RunOutcome GoDorv(ModelState& ms, const RunSources& src, RunHost& host);

}  // namespace dorv
