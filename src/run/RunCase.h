#pragma once
// One case from its inputs to its outcome: the call the input form, the commands and the tests
// run a simulation through.

#include <optional>
#include <string>
#include <vector>

#include "numerics/ModelState.h"
#include "results/Outcome.h"
#include "results/ResultWriter.h"
#include "run/RunHost.h"
#include "setup/Validation.h"

namespace dorv {

// Why a request for the implicit scheme with a rheology that has none is refused.
inline constexpr const char* kImplicitNeedsHB =
    "The implicit scheme is for the Herschel-Bulkley rheology only.";

struct RunRequest {
  InputTexts inputs;     // the input form's texts and rheology, checked by the run
  bool showGraph = false;
  // Off: no sheet is written and the output folder and sheet names are not checked, for callers
  // that keep only the outcome (a sweep of many cases).
  bool writeSheets = true;
  // Implicit needs a rheology that has the variant (Herschel-Bulkley); otherwise Refused.
  SchemeVariant scheme = SchemeVariant::Classic;
  // The parameter file the inputs came from, if any: no sheet may be written over it (nor over
  // the bed file).
  std::string paramFile;
  // Written beside the two sheets, in this order; not owned.
  std::vector<ResultWriter*> moreWriters;
};

struct RunResult {
  RunOutcome outcome = RunOutcome::Refused;
  std::string status;   // the status line the run ended with
  std::string message;  // the fault of Refused, BedFileRefused, ResultFileFailed and Unsound
  // With Refused: the box and how to flag it; empty when the request itself was refused (a
  // scheme variant the rheology does not have).
  std::optional<ValidationFault> refusal;
  bool stopped = false;  // the host asked for the stop that ended the run
  SchemeVariant scheme = SchemeVariant::Classic;  // the scheme the run was asked for
  double stopTime = 0;   // min, simulated time at the end
  double frontLocation = 0;  // m, the front node at the end
  double frontVelocity = 0;  // m/s
};

// Checks the inputs, reads the bed, lays the deposit, writes both sheets (and `moreWriters`)
// and steps until the run is over, telling `host` as it goes. `ms` is the run's storage, rebuilt
// whole; its CheckSoundness is kept. Returns when every file is closed.
RunResult RunCase(const RunRequest& request, RunHost& host, ModelState& ms);

}  // namespace dorv
