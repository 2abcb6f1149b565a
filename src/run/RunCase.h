#pragma once
// One case from its inputs to its outcome: the call the input form, the commands and the tests
// run a simulation through.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "numerics/LaneStepping.h"
#include "numerics/ModelState.h"
#include "results/Outcome.h"
#include "results/ResultWriter.h"
#include "results/RunEnd.h"
#include "run/RunHost.h"
#include "setup/RunInputs.h"
#include "setup/Validation.h"

namespace dorv {

// Why a request for the implicit scheme with a rheology that has none is refused.
inline constexpr const char* kImplicitNeedsHB =
    "The implicit scheme is for the Herschel-Bulkley rheology only.";

// Running on past EndTime until the deposit is at rest: the scheme's own stop test ends the run
// (for the implicit scheme a deposit at rest), or the ceiling does.
struct UntilRest {
  bool on = false;
  // min of simulated time; nothing: kRestCeilingFactor times EndTime. A ceiling below EndTime
  // runs to EndTime.
  std::optional<double> ceiling;
  // The deposit also counts as at rest once it has settled within this (RestTolerance).
  std::optional<RestTolerance> tolerance = std::nullopt;
};
inline constexpr double kRestCeilingFactor = 10;
// Why a run until rest with a ceiling that is not a finite number above zero is refused.
inline constexpr const char* kRestCeilingRefused =
    "The ceiling of a run until rest is a number of minutes above zero.";
// A ceiling is a finite number of minutes above zero.
bool RestCeilingUsable(double minutes);
// Why a rest tolerance that is not a length or a percentage above zero, or one without a run
// until rest, is refused.
inline constexpr const char* kRestToleranceRefused =
    "The rest tolerance of a run until rest is a length in metres or a percentage of the runout, "
    "above zero.";
// The time (min) a run of this end time steps to at most.
double LastStepTime(double endTime, const UntilRest& untilRest);

// How a case is run, as against what it is.
struct RunOptions {
  bool showGraph = false;
  // Off: no sheet is written and the output folder and sheet names are not checked, for callers
  // that keep only the outcome (a sweep of many cases).
  bool writeSheets = true;
  // Implicit needs a rheology that has the variant (Herschel-Bulkley); otherwise Refused.
  SchemeVariant scheme = SchemeVariant::Classic;
  // The parameter file the inputs came from, if any: no sheet may be written over it (nor over
  // the bed file).
  std::string paramFile;
  // Written beside the two sheets, in this order, and finished after them; not owned.
  std::vector<ResultWriter*> writers;
  // Stop as soon as a value turns non-finite or a cell turns inside out.
  bool checkSoundness = true;
  // An unusable ceiling is Refused.
  UntilRest untilRest;
};

// Everything a caller learns of a run; no caller reads the model state for it.
struct RunResult : RunEnd {
  // With Refused: the box and how to flag it; empty when the request itself was refused (a
  // scheme variant the rheology does not have).
  std::optional<ValidationFault> refusal;
  // With Refused for a physics option: its name (setup/PhysicsInputs.h); the message begins
  // with it.
  std::string refusedOption;
};

// One case run in three calls, for a caller that steps several cases together: the constructor
// does all that RunCase does before the first step (checks, bed, deposit, headers, first rows);
// the caller then steps the model state and hands each pause to Paused until the run is over;
// Finish writes the last rows and closes every file. The same arithmetic, rows and files as
// RunCase, which is this with the run's own stepping (StepAlone).
class CaseRun {
 public:
  // `options` is copied; its writers, `host` and `storage` must outlive the run.
  CaseRun(const RunInputs& inputs, const RunOptions& options, RunHost& host, ModelState& storage);
  ~CaseRun();
  CaseRun(const CaseRun&) = delete;
  CaseRun& operator=(const CaseRun&) = delete;

  // True until the run is over: refused, a file failed, or its stepping ended.
  bool Stepping() const;
  // What steps the run in lanes (numerics/LaneStepping.h); nullptr when it cannot be (the
  // implicit scheme), or when the run is over.
  LaneRun* Lane();
  // Steps until the run is over, as RunCase does.
  void StepAlone();
  // At most `budget` steps of the run's own scheme, as StepWith takes them; its pause goes to
  // Paused.
  StepPause StepOwn(std::int64_t budget);
  // After the caller's steps paused: true while the run goes on (always for the budget).
  bool Paused(StepPause pause);
  // Asks the host whether the user wants a stop, as between chunks of steps: true when so, and
  // the run is then over.
  bool PollStop();
  // The last rows, notes and writers finished; the result. Called once, also when the run ended
  // before its first step.
  RunResult Finish();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Checks the inputs, reads the bed, lays the deposit, writes both sheets (and the other writers)
// and steps until the run is over, telling `host` as it goes. Returns when every file is closed.
RunResult RunCase(const RunInputs& inputs, const RunOptions& options, RunHost& host);
// The same in a model state the caller keeps from run to run (its storage is reused); rebuilt
// whole by every run.
RunResult RunCase(const RunInputs& inputs, const RunOptions& options, RunHost& host,
                  ModelState& storage);

// The same case at half its time step, writing nothing and drawing nothing: the other half of a
// step check (results/StepCheck.h).
RunResult RunAtHalfStep(const RunInputs& inputs, const RunOptions& options, RunHost& host);

}  // namespace dorv
