#pragma once

#include <optional>
#include <string>

#include "numerics/Rheology.h"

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

// The step a case of these texts is given in place of its own: the proposal, or with `forAnswer`
// the longest its scheme's answer allows (AnswerStepMultiple of its ArtVisc and initial spacing
// times the proposal).
// An ArtVisc that is not a number above zero takes the proposal; its own check refuses it.
TimeStepProposal ProposeStepFor(const std::string& initLenText, const std::string& nodesText,
                                const std::string& artViscText, SchemeVariant scheme,
                                bool forAnswer);

}  // namespace dorv
