#pragma once
// dorv-plot's reading of a sweep's calibration: the targets and search that sweep.toml records,
// read and checked by the study layer as dorv-sweep reads them, each case's misfit as dorv-sweep
// ranks it, and the fitting intervals of a search, taken from the summary alone.

#include <optional>
#include <string>
#include <vector>

#include "figures/CalibrationFigures.h"
#include "figures/RunFigures.h"
#include "results/SummaryTable.h"

namespace dorv::report {

// What dorv-plot needs of sweep.toml. Each target is a summary column ("runout_m", "tail_m",
// "profile_rms_m" for a thickness profile, whose target is no difference at all), the observed
// value and what its tolerance is a percent of: the target, for the tail its travel, for a
// profile its RMS thickness.
struct SweepDescription {
  std::vector<std::string> logInputs;  // ranged with :log, or drawn from a lognormal
  MapTargets targets;
  double tolerance = 1;  // percent
  bool search = false;
  std::vector<std::string> searched;  // the inputs a search ranges over, one or two
  int budget = 0;
  // A target has an uncertainty: cases rank by the summary's log-likelihood, as dorv-sweep's do.
  bool byLikelihood = false;
};

// Empty on success, else why dorv-sweep --sweep would refuse the file's calibration: the message
// it gives (a file that cannot be read, a target it cannot fit, a profile that changed).
std::string ReadSweepDescription(const std::string& path, SweepDescription& description);

// The greatest relative misfit over the targets in percent, as dorv-sweep ranks a case (a measure
// the summary lacks misfits without bound); nothing for a case that did not run to its end on its
// own (complete or out of gas), which is never an answer.
std::optional<double> CaseMisfit(const SweepSummary& summary, const SweepSummary::Case& c,
                                 const SweepDescription& description);

// The log inputs and the names of the cases within the tolerance of every target.
SweepMarks MarksOf(const SweepSummary& summary, const SweepDescription& description);

// The runout target drawn as a band: the description's runout target with its tolerance.
std::optional<RunoutTarget> RunoutTargetOf(const SweepDescription& description);

// The ranking for the report, as HTML: the targets, the best case, every fitting case in order
// of misfit, and the cases counted apart.
std::string RankingHtml(const SweepSummary& summary, const SweepDescription& description);

// A search's fitting intervals, as HTML: along the searched input, for each combination of the
// other inputs, each stretch of neighbouring cases that fit, with the nearest runs outside it.
std::string IntervalsHtml(const SweepSummary& summary, const SweepDescription& description);

}  // namespace dorv::report

// dorv-plot, where the report began, names these as its own.
namespace dorv::plot {
using namespace dorv::report;
}  // namespace dorv::plot
