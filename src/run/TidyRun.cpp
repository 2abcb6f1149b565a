/*
 * Turns a run's result into its tidy-table record; the outcome key is chosen from the outcome and
 * the stopped flag together, the scheme key from the scheme alone.
 */
#include "run/TidyRun.h"

#include "results/Outcome.h"

namespace dorv {

TidyRunEnd TidyEndOf(const RunResult& result) {
  TidyRunEnd end;
  end.outcome = OutcomeKey(result.outcome, result.stopped);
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
