#pragma once
// --sample posterior:DIR:N[:SEED]: N draws of a calibration's members by weight (its
// posterior.csv), each paired with new draws of the inputs varied anew, such as the geometry of
// a future failure: a hazard sample that follows the calibrated band.

#include <optional>
#include <string>
#include <string_view>

#include "study/SweepPlan.h"

namespace dorv::study {

// The text names a posterior sample ("posterior:...").
bool IsPosteriorSample(std::string_view text);
// "posterior:DIR:N[:SEED]"; the folder is read by AddPosteriorInputs.
std::optional<Sample> ParsePosteriorSample(const std::string& text, std::string& error);
// "posterior:DIR:N:SEED".
std::string PosteriorSampleText(const Sample& sample);

// Reads the calibration in the sample's folder (kept as an absolute path) and appends its inputs
// to the plan's varied ones, its members to the sample. Empty on success; else why not, named by
// `option`: a folder that holds no calibration or no posterior.csv, a calibration of another bed,
// an input varied anew that is one of the posterior's.
std::string AddPosteriorInputs(SweepPlan& plan, const std::string& option);

// The sample's cases: a member drawn by weight (multinomial, its own stream of the seed) and the
// inputs varied anew drawn as a random sample of the same seed would draw them.
Drawing DrawPosteriorCases(const SweepPlan& plan);

}  // namespace dorv::study
