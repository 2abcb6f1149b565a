#include "run/TidyRun.h"

namespace dorv {

TidyRunEnd TidyEndOf(const RunResult& result) {
  TidyRunEnd end;
  switch (result.outcome) {
    case RunOutcome::Refused: end.outcome = "refused"; break;
    case RunOutcome::BedFileRefused: end.outcome = "bed_refused"; break;
    case RunOutcome::ResultFileFailed: end.outcome = "result_file_failed"; break;
    case RunOutcome::Complete: end.outcome = result.stopped ? "stopped" : "complete"; break;
    case RunOutcome::OutOfGas: end.outcome = "out_of_gas"; break;
    case RunOutcome::Unsound: end.outcome = "unsound"; break;
  }
  end.status = result.status;
  end.scheme = SchemeKey(result.scheme);
  end.message = result.message;
  end.stopped = result.stopped;
  end.stopTime = result.stopTime;
  end.frontLocation = result.frontLocation;
  end.frontVelocity = result.frontVelocity;
  return end;
}

}  // namespace dorv
