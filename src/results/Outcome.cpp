/*
 * Gives a run's outcome its table word and converts a rest tolerance from text to a checked value
 * and back. Option text passes through ParseRestToleranceOption, where empty text selects the
 * default and the rest is parsed.
 */
#include "results/Outcome.h"

#include <cmath>

#include "formats/NumberFormat.h"
#include "formats/Numbers.h"
#include "results/RunEnd.h"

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
  // Reached only by a value outside the enumerators; each named one returns above.
  return "";
}

bool RestToleranceUsable(const RestTolerance& tolerance) {
  return std::isfinite(tolerance.value) && tolerance.value > 0;
}

std::optional<RestTolerance> ParseRestTolerance(std::string_view text) {
  RestTolerance t;
  // The sign is kept as a flag and the number is not scaled: "5%" gives value 5 with percent set,
  // which RestToleranceText relies on to put the sign back.
  t.percent = text.ends_with('%');
  if (t.percent) text.remove_suffix(1);
  const std::optional<double> value = ParseNumber(text);
  if (!value) return std::nullopt;
  t.value = *value;
  if (!RestToleranceUsable(t)) return std::nullopt;
  return t;
}

std::optional<RestTolerance> ParseRestToleranceOption(std::string_view text) {
  if (text.empty()) return kDefaultRestTolerance;
  return ParseRestTolerance(text);
}

std::string RestToleranceText(const RestTolerance& tolerance) {
  return ShortestText(tolerance.value) + (tolerance.percent ? "%" : "");
}

}  // namespace dorv
