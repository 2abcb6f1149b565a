#include "setup/TimeStep.h"

#include <cmath>

#include "numerics/ModelState.h"
#include "formats/NumberFormat.h"
#include "formats/Numbers.h"

namespace dorv {

namespace {

bool HasNonzeroDigit(const std::string& s) {
  for (char c : s)
    if (c >= '1' && c <= '9') return true;
  return false;
}

}  // namespace

std::optional<std::string> ProposeTimeStep(const std::string& initLenText,
                                           const std::string& nodesText) {
  const std::optional<double> L = ParseNumber(initLenText);
  const std::optional<double> N = ParseNumber(nodesText);
  if (!L || !N || *N == 1) return std::nullopt;
  const double dx = *L / (*N - 1);
  if (!std::isfinite(dx)) return std::nullopt;
  const double s = std::sqrt(dx / kGravity);
  const double ts = 0.0006 * s;
  if (!(ts > 0)) return std::nullopt;  // a negative spacing has no root; zero is no time step
  std::string text = FormatPattern(ts, "#.#######");
  // Below half of the seventh decimal the pattern shows no digit at all; the box must still hold
  // the proposal, and a text that passes Run.
  if (!HasNonzeroDigit(text)) text = GeneralNumber(ts);
  return text;
}

}  // namespace dorv
