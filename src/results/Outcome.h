#pragma once
// How a run ended, and the word every table spells it with.

namespace dorv {

enum class RunOutcome {
  Refused,           // an input failed its check; nothing was touched
  BedFileRefused,    // nothing written, no result file touched
  ResultFileFailed,  // a result file could not be created or written
  Complete,          // "Calculations complete. Return or Exit" (end time, or stopped)
  OutOfGas,          // "Ran out of gas.  Return or Exit."
  Unsound,           // stopped: a value became undefined or a cell turned inside out
};

// "refused", "bed_refused", "result_file_failed", "complete" ("stopped" when the host asked for
// the stop that ended it), "out_of_gas" or "unsound".
const char* OutcomeKey(RunOutcome outcome, bool stopped);

}  // namespace dorv
