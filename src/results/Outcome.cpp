/*
 * Gives each way a run can end its fixed word; `stopped` changes the word of a complete run alone
 * and is ignored for the others.
 */
#include "results/Outcome.h"

namespace dorv {

const char* OutcomeKey(RunOutcome outcome, bool stopped) {
  switch (outcome) {
    case RunOutcome::Refused: return "refused";
    case RunOutcome::BedFileRefused: return "bed_refused";
    case RunOutcome::ResultFileFailed: return "result_file_failed";
    case RunOutcome::Complete: return stopped ? "stopped" : "complete";
    case RunOutcome::OutOfGas: return "out_of_gas";
    case RunOutcome::Unsound: return "unsound";
  }
  return "";
}

}  // namespace dorv
