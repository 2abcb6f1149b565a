/*
 * Turns a pair of input names into a misfit map figure in three stages: it finds both names among
 * the summary's inputs, settles the targets and log axes from sweep.toml or the observed runout,
 * and picks a third input for panels. The first two stages can end in a returned fault, which
 * leaves the figure untouched; the third adds warnings at most. MisfitMapFigure then draws from
 * the column indices found here.
 */
#include "report/MisfitMap.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "formats/FileOps.h"
#include "report/Ranking.h"

namespace dorv::report {

namespace {

constexpr std::size_t kMostPanels = 12;

}  // namespace

std::string MisfitMapOf(const SweepSummary& summary, const std::string& spec,
                        const std::string& folder, std::optional<double> observed,
                        std::optional<double> tolerance, Figure& figure, Warnings& warnings) {
  // With no comma the whole spec is the first name and the second is empty; only the first comma
  // splits, so A,B,C looks for an input called B,C.
  const std::size_t comma = spec.find(',');
  const std::string names[2] = {
      spec.substr(0, comma), comma == std::string::npos ? std::string() : spec.substr(comma + 1)};
  std::size_t at[2];
  for (int k = 0; k < 2; ++k) {
    const auto it = std::find(summary.inputs.begin(), summary.inputs.end(), names[k]);
    if (it == summary.inputs.end() || names[0] == names[1])
      return "--misfit-map needs two varied inputs of the summary, A,B (it varies " +
             [&] {
               std::string s;
               for (const std::string& n : summary.inputs) s += (s.empty() ? "" : ", ") + n;
               return s;
             }() +
             "), not '" + spec + "'";
    at[k] = static_cast<std::size_t>(it - summary.inputs.begin());
  }
  // The sweep's own targets, or the command line's observed runout in their place.
  SweepDescription description;
  const std::string toml = JoinPath(folder, "sweep.toml");
  const std::string fault =
      IsRegularFile(toml) ? ReadSweepDescription(toml, description) : toml + ": not found";
  if (observed) {
    description.targets.targets = {{"runout_m", *observed, std::fabs(*observed)}};
    description.targets.tolerance = tolerance.value_or(MapTargets{}.tolerance);
  } else if (description.targets.targets.empty()) {
    return (fault.empty() ? toml + ": [calibration] names no target" : fault) +
           " (or give --observed M)";
  } else if (!fault.empty()) {
    // Reached just with an observed runout, since a refused sweep.toml leaves no target: the map
    // is still drawn, but without the file's log inputs its axes are linear.
    warnings.push_back(fault);
  }
  const MapTargets& targets = description.targets;
  const auto logScale = [&](const std::string& name) {
    return std::find(description.logInputs.begin(), description.logInputs.end(), name) !=
           description.logInputs.end();
  };
  std::optional<std::size_t> by;
  for (std::size_t k = 0; k < summary.inputs.size(); ++k) {
    if (k == at[0] || k == at[1]) continue;
    if (by) {
      warnings.push_back("the misfit map has a panel per value of " + summary.inputs[*by] +
                         "; the other varied inputs are pooled");
      break;
    }
    by = k;
  }
  if (by) {
    // A panel per value suits a grid's few values; a sample's are as many as its cases.
    std::set<double> values;
    for (const SweepSummary::Case& c : summary.cases) {
      // The scan stops at the 13th distinct value, enough to know that the panels are too many;
      // 5000 sampled cases need not all go into the set.
      if (values.insert(c.values[*by]).second && values.size() > kMostPanels) break;
    }
    if (values.size() > kMostPanels) {
      warnings.push_back(summary.inputs[*by] + " has more than " + std::to_string(kMostPanels) +
                         " values, more panels than a misfit map draws: its cases are pooled "
                         "in one panel");
      by.reset();
    }
  }
  figure = MisfitMapFigure(summary, {at[0], logScale(names[0])}, {at[1], logScale(names[1])}, by,
                           targets, warnings);
  return {};
}

}  // namespace dorv::report
