#pragma once
// How a run ended: what its writers are told when they finish, and what its caller learns.

#include <optional>
#include <string>
#include <string_view>

#include "formats/FileOps.h"
#include "numerics/Hydroplaning.h"
#include "numerics/Rheology.h"
#include "numerics/Scheme.h"
#include "results/Outcome.h"

namespace dorv {

// What a run until rest may take for rest besides rest itself: the travel the deposit has still to
// go within a length, or within a percentage of its runout.
struct RestTolerance {
  double value = 0;
  bool percent = false;  // of the runout; else metres
};

inline constexpr RestTolerance kDefaultRestTolerance{1, true};
// "P%" (a percentage of the runout) or a length in metres, each a finite number above zero;
// nothing for anything else.
std::optional<RestTolerance> ParseRestTolerance(std::string_view text);
// The same for an option whose value may be left out: nothing given is kDefaultRestTolerance.
std::optional<RestTolerance> ParseRestToleranceOption(std::string_view text);
bool RestToleranceUsable(const RestTolerance& tolerance);
// The text ParseRestTolerance reads back as the same tolerance: "1%", "2.5".
std::string RestToleranceText(const RestTolerance& tolerance);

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
  // Given with untilRest: the deposit settled (StopReason::Settled) once the travel still to come
  // was within it.
  std::optional<RestTolerance> restTolerance;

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
  // The head's hydroplaning, with the option on (hydroplane_froude).
  HydroplaningRecord hydroplaning;
  // With a rest tolerance: that tolerance in metres at the end, and the travel still to come
  // estimated then (numerics/ImplicitHBScheme.h RemainingTravel; 0 at exact rest).
  double restToleranceMetres = 0;
  double remainingTravel = 0;

  const char* OutcomeKey() const { return dorv::OutcomeKey(outcome, stopped); }
};

}  // namespace dorv
