#pragma once

#include <optional>
#include <string>

namespace dorv {

// The proposed time step for a deposit length and node count, as the "#.#######" text, or nothing
// when the texts give no proposal (not numbers, one node, a negative spacing).
std::optional<std::string> ProposeTimeStep(const std::string& initLenText,
                                           const std::string& nodesText);

struct TimeStepProposal {
  std::optional<std::string> text;  // as ProposeTimeStep gives it
  std::string whyNot;               // without a proposal: the reason, in a short line for the user
};
// `multiple` times the proposal: the step a scheme's answer allows (AnswerStepMultiple).
TimeStepProposal ProposeTimeStepOrSayWhy(const std::string& initLenText,
                                         const std::string& nodesText, double multiple = 1);

}  // namespace dorv
