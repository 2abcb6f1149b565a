#pragma once
// The report's reading of a posterior: a calibration folder's posterior (its inputs against
// their priors, the effective sample size, the correlations and the flow curve's band), and
// for a hazard sample drawn from one, which calibration and how many of its members.

#include <optional>
#include <string>
#include <vector>

#include "figures/RunFigures.h"
#include "report/Report.h"
#include "study/SweepRecord.h"

namespace dorv::report {

// The section "Posterior" of a folder that holds a calibration's posterior files, `logInputs`
// the inputs it stepped in their logarithm; nothing for a folder without posterior.csv, and a
// warning for one whose files cannot be read.
std::optional<ReportSection> PosteriorSection(const std::string& dir,
                                              const std::vector<std::string>& logInputs,
                                              Warnings& warnings);

// A sample drawn with --sample posterior:DIR:N[:SEED], as its sweep.toml records it.
struct DrawnPosterior {
  std::string folder;  // the calibration's
  int cases = 0;
  std::uint64_t seed = 1;
  std::vector<std::string> taken;      // the inputs taken from its members
  std::vector<std::string> anew;       // the inputs drawn anew
  std::optional<std::size_t> members;  // of its posterior.csv, when it can still be read
  double ess = 0;
  std::vector<std::string> about;         // the calibration's posterior.txt: how far it was carried
  std::vector<std::string> correlations;  // "A, B: r" of the inputs taken
};

// Nothing for a sample of another kind; a warning where its posterior files cannot be read.
std::optional<DrawnPosterior> DrawnPosteriorOf(const study::SweepRecord& record,
                                               Warnings& warnings);

// The section "Drawn from a posterior".
ReportSection DrawnPosteriorSection(const DrawnPosterior& drawn);
// Under the sensitivity table: which inputs came together from the posterior.
std::string DrawnSensitivityNote(const DrawnPosterior& drawn);

}  // namespace dorv::report
