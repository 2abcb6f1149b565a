#pragma once
// The rheologies, one row each: what a run needs to know of one, and its stepping scheme.

#include <memory>

#include "numerics/ModelState.h"

namespace dorv {

enum class Rheology { HerschelBulkley, Bilinear };

class Scheme;

struct RheologyInfo {
  Rheology id;
  const char* key;            // its name in a sweep description: "hb", "bilinear"
  const char* sheetName;      // as the sheets' header names it
  const char* runningStatus;  // the status line while it runs
  const char* exponentTitle;  // header title of the exponent input (HBExp)
  const char* yieldTitle;     // header title of the yield strength input (TauY)
  // Builds what the scheme keeps for a run (tables, scratch) on the laid-out deposit; allocates,
  // once per run.
  std::unique_ptr<Scheme> (*prepare)(ModelState& ms);
};

const RheologyInfo& RheologyOf(Rheology r);

// Every rheology, in the order of the enum.
const RheologyInfo* RheologiesBegin();
const RheologyInfo* RheologiesEnd();

}  // namespace dorv
