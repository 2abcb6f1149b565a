#pragma once
// dorv-sweep --calibrate: the rounds of a tempered sequential Monte Carlo run in the sweep's
// folder, and the posterior they leave there.

#include <iosfwd>
#include <string>
#include <vector>

#include "app/sweep/SweepSession.h"
#include "study/Posterior.h"

namespace dorv::sweep {

inline constexpr const char* kPosteriorName = "posterior.csv";
inline constexpr const char* kPosteriorSummaryName = "posterior.txt";
inline constexpr const char* kPosteriorInputsName = "posterior_inputs.csv";
inline constexpr const char* kPosteriorCorrelationsName = "posterior_correlations.csv";
inline constexpr const char* kFlowCurveName = "flow_curve.csv";

// Runs the rounds the rows call for, round after round, keeping an earlier start's rows; an exit
// status, app::kExitOk when the population is done or the budget spent.
int RunPosteriorRounds(const SweepPlan& plan, PosteriorRounds& rounds, Session& session,
                       const std::string& summaryPath);

// Writes the posterior's files into `dir` and tells it: a line on stdout naming them, the closing
// lines on stderr. An exit status.
int WritePosterior(const SweepPlan& plan, const PosteriorRounds& rounds,
                   const std::vector<Row>& rows, const std::string& dir, std::ostream& out,
                   std::ostream& err);

}  // namespace dorv::sweep
