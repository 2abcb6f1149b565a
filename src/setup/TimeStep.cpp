#include "setup/TimeStep.h"

#include <cmath>

#include "formats/NumberFormat.h"
#include "formats/Numbers.h"
#include "numerics/RunParams.h"

namespace dorv {

namespace {

bool HasNonzeroDigit(const std::string& s) {
  for (char c : s)
    if (c >= '1' && c <= '9') return true;
  return false;
}

// The proposal times the multiple that `multipleAt` gives for the initial node spacing.
template <class MultipleAt>
TimeStepProposal ProposeAt(const std::string& initLenText, const std::string& nodesText,
                           MultipleAt multipleAt) {
  TimeStepProposal out;
  const std::optional<double> L = ParseNumber(initLenText);
  const std::optional<double> N = ParseNumber(nodesText);
  if (!L) {
    out.whyNot = "No time step: the initial length is not a number.";
    return out;
  }
  if (!N) {
    out.whyNot = "No time step: the number of nodes is not a number.";
    return out;
  }
  if (*N == 1) {
    out.whyNot = "No time step: one node has no spacing; use 2 or more.";
    return out;
  }
  const double dx = *L / (*N - 1);
  if (!std::isfinite(dx)) {
    out.whyNot = "No time step: the node spacing is too large.";
    return out;
  }
  const double ts = ProposedTimeStep(dx) * multipleAt(dx);
  if (!(ts > 0)) {  // a negative spacing has no root; zero is no time step
    out.whyNot = "No time step: length must be above zero, nodes 2 or more.";
    return out;
  }
  std::string text = FormatPattern(ts, "#.#######");
  // Below half of the seventh decimal the pattern shows no digit at all; the box must still hold
  // the proposal, and a text that passes Run.
  if (!HasNonzeroDigit(text)) text = GeneralNumber(ts);
  out.text = std::move(text);
  return out;
}

}  // namespace

std::optional<std::string> ProposeTimeStep(const std::string& initLenText,
                                           const std::string& nodesText) {
  return ProposeTimeStepOrSayWhy(initLenText, nodesText).text;
}

TimeStepProposal ProposeTimeStepOrSayWhy(const std::string& initLenText,
                                         const std::string& nodesText, double multiple) {
  return ProposeAt(initLenText, nodesText, [multiple](double) { return multiple; });
}

TimeStepProposal ProposeStepFor(const std::string& initLenText, const std::string& nodesText,
                                const std::string& artViscText, SchemeVariant scheme,
                                bool forAnswer) {
  const std::optional<double> artVisc = ParseNumber(artViscText);
  const bool answer = forAnswer && artVisc && *artVisc > 0;
  return ProposeAt(initLenText, nodesText, [&](double dx) {
    return answer ? AnswerStepMultiple(scheme, *artVisc, dx) : 1.0;
  });
}

}  // namespace dorv
