#pragma once
// How a run ended: what its writers are told when they finish, and what its caller learns.

#include <string>

#include "formats/FileOps.h"
#include "numerics/Rheology.h"
#include "numerics/Scheme.h"
#include "results/Outcome.h"

namespace dorv {

struct RunEnd {
  RunOutcome outcome = RunOutcome::Refused;
  std::string status;    // the status line the run ended with
  std::string message;   // the fault of Refused, BedFileRefused, ResultFileFailed and Unsound
  FileFault file;        // with ResultFileFailed: the file and errno of `message`
  bool stopped = false;  // the host asked for the stop that ended the run
  SchemeVariant scheme = SchemeVariant::Classic;  // the scheme the run was asked for
  StopReason stopReason = StopReason::NotRun;
  // The run was to go on past EndTime until at rest, to restCeiling (min) at most.
  bool untilRest = false;
  double restCeiling = 0;

  // The deposit got to time zero: the numbers below are this run's own, else all 0.
  bool started = false;
  double stopTime = 0;          // min, simulated time at the end
  double frontLocation = 0;     // m, the front node at the end
  double frontVelocity = 0;     // m/s
  double tailLocation = 0;      // m, the tail node at the end
  double initialFront = 0;      // m, the front node at time zero
  double runout = 0;            // m, final front less initial front
  double maxFrontVelocity = 0;  // m/s, greatest front velocity at time zero, a front row or the end
  double maxFinalDepth = 0;     // m, greatest node thickness at the end
  double depositLength = 0;     // m, front less tail at the end
  // Every node at rest at the end: the implicit scheme's rest, or for the classic schemes every
  // node slower than the out-of-gas velocity.
  bool atRest = false;
  double massTravel = 0;  // m, of the centre of mass along the path
  double massDrop = 0;    // m, of the centre of mass in elevation
  // The fall of the bed under the front over the front's travel, H/L; NaN when it did not travel.
  double frontDropOverTravel = 0;
  // The front passed the last bed point, beyond which the last segment's slope was carried on;
  // first seen at a front row (or the end) at beyondBedTime.
  bool beyondBed = false;
  double beyondBedTime = 0;  // min
  double lastBedPoint = 0;   // m

  const char* OutcomeKey() const { return dorv::OutcomeKey(outcome, stopped); }
};

}  // namespace dorv
