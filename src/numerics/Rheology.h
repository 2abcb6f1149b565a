#pragma once
// The rheologies, one row each: what a run needs to know of one, and its stepping scheme.

#include <memory>
#include <optional>
#include <string_view>

#include "numerics/ModelState.h"

namespace dorv {

enum class Rheology { HerschelBulkley, Bilinear };

// Which scheme of a rheology steps a run: the classic one, or the variant whose yield
// resistance cannot reverse a velocity, so that a deposit can come to rest.
enum class SchemeVariant { Classic, Implicit };

class Scheme;

struct RheologyInfo {
  Rheology id;
  const char* key;            // its name in a sweep description: "hb", "bilinear"
  const char* sheetName;      // as the sheets' header names it
  const char* runningStatus;  // the status line while it runs
  const char* exponentTitle;  // header title of the exponent input (HBExp)
  const char* yieldTitle;     // header title of the yield strength input (TauY)
  // On the input form: its option button's control name and caption, and the captions of the
  // exponent and yield strength boxes while it is chosen.
  const char* optionName;
  const char* optionCaption;
  const char* exponentLabel;
  const char* yieldLabel;
  // Its own check of the exponent: greater than exponentMax is refused with the message. Every
  // input is needed by every rheology; the exponent and yield strength change meaning.
  double exponentMax;
  const char* exponentMaxMessage;
  // Builds what the scheme keeps for a run (tables, scratch) on the laid-out deposit; allocates,
  // once per run.
  std::unique_ptr<Scheme> (*prepare)(ModelState& ms);
  // The same for the implicit-yield variant; nullptr where the rheology has none.
  std::unique_ptr<Scheme> (*prepareImplicit)(ModelState& ms);
};

const RheologyInfo& RheologyOf(Rheology r);

// The variant's key on command lines and in descriptions: "classic", "implicit".
const char* SchemeKey(SchemeVariant v);
// The variant of that key; nothing for any other text.
std::optional<SchemeVariant> SchemeNamed(std::string_view key);
// The note the sheets close with when the variant ran; nullptr for the classic schemes, whose
// sheets stay as they always were.
const char* SchemeNote(SchemeVariant v);

// How many times the proposed time step a scheme's answer allows at the node spacing dx (m)
// (docs/model.md, "A step for the answer"): 1 for the classic schemes; for the implicit-yield
// scheme the most it stays first order at, no more than keeps its smoothing below its cap, and no
// more than lets the fastest front advance a sixth of a spacing in a step.
double AnswerStepMultiple(SchemeVariant v, double artVisc, double dx);

// Every rheology, in the order of the enum.
const RheologyInfo* RheologiesBegin();
const RheologyInfo* RheologiesEnd();

}  // namespace dorv
