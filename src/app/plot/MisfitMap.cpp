/*
 * Turns a request "A,B" and a sweep's summary into a misfit map. MisfitMapOf finds the two inputs,
 * takes the targets from the observed runout or from sweep.toml, picks a third input for the
 * panels and then has the figure drawn. ReadSweepTargets fills the targets and the set of
 * log-scaled inputs. The figure is assigned only at the end, so a fault leaves the caller's
 * untouched.
 */
#include "app/plot/MisfitMap.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "formats/FileOps.h"
#include "formats/Numbers.h"
#include "results/ProfileFit.h"

namespace dorv::plot {

namespace {

// The sweep's targets and its log-scaled inputs. A target's key is `target_` and its summary
// column, the profile's the file whose RMS thickness difference profile_rms_m holds.
std::string ReadSweepTargets(const std::string& path, MapTargets& targets,
                             std::set<std::string>& logInputs) {
  toml::table t;
  try {
    t = toml::parse_file(path);
  } catch (const toml::parse_error& e) {
    return path + ": cannot be read: " + std::string(e.description());
  }
  if (const toml::array* vary = t["vary"].as_array()) {
    for (const toml::node& n : *vary) {
      const toml::table* v = n.as_table();
      const std::string values = v ? (*v)["values"].value_or(std::string()) : std::string();
      // The length test keeps the subtraction from wrapping on a short text. It also fails when
      // the entry is no table, so v is not null on the next line.
      if (values.size() >= 4 && values.compare(values.size() - 4, 4, ":log") == 0)
        logInputs.insert((*v)["name"].value_or(std::string()));
    }
  }
  const toml::table* cal = t["calibration"].as_table();
  if (!cal) return path + ": no [calibration]: the sweep was held against no target";
  const double tailStart = ParseNumber(t["base"]["XTail"].value_or(std::string())).value_or(0);
  targets.tolerance = (*cal)["tolerance_percent"].value_or(targets.tolerance);
  for (const auto& [key, node] : *cal) {
    const std::string k(key.str());
    // The checksum shares the prefix but is no target; let through, it would be refused below for
    // not being a number.
    if (k.rfind("target_", 0) != 0 || k == "target_profile_sha256") continue;
    if (k == "target_profile") {
      ObservedProfile profile;
      const std::string fault = ReadObservedProfile(node.value_or(std::string()), profile);
      if (!fault.empty()) return fault;
      targets.targets.push_back({"profile_rms_m", 0, ProfileScale(profile)});
      continue;
    }
    const std::optional<double> v = node.value<double>();
    if (!v) return path + ": [calibration] " + k + " is a number";
    // Drops the seven characters of "target_": target_runout_m becomes runout_m. With
    // target_tail_m at 500 and XTail at 200 the scale is 300, not 500.
    const std::string column = k.substr(7);
    // The tail's tolerance is a percent of its travel, as dorv-sweep takes it.
    const double scale = column == "tail_m" ? std::fabs(*v - tailStart) : std::fabs(*v);
    targets.targets.push_back({column, *v, scale});
  }
  if (targets.targets.empty()) return path + ": [calibration] names no target";
  return {};
}

}  // namespace

std::string MisfitMapOf(const SweepSummary& summary, const std::string& spec,
                        const std::string& folder, std::optional<double> observed,
                        std::optional<double> tolerance, Figure& figure, Warnings& warnings) {
  const std::size_t comma = spec.find(',');
  const std::string names[2] = {
      spec.substr(0, comma), comma == std::string::npos ? std::string() : spec.substr(comma + 1)};
  std::size_t at[2];
  for (int k = 0; k < 2; ++k) {
    const auto it = std::find(summary.inputs.begin(), summary.inputs.end(), names[k]);
    // A spec without a comma leaves the second name empty, which matches no input and is refused
    // here. Naming one input twice is refused too.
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
  MapTargets targets;
  std::set<std::string> logInputs;
  const std::string toml = JoinPath(folder, "sweep.toml");
  if (observed) {
    targets.targets.push_back({"runout_m", *observed, std::fabs(*observed)});
    targets.tolerance = tolerance.value_or(targets.tolerance);
    // Only the log inputs are wanted here. They are gathered before the calibration is read, so a
    // sweep.toml without [calibration] still gives them, and its fault is ignored.
    if (IsRegularFile(toml)) {
      MapTargets unused;
      ReadSweepTargets(toml, unused, logInputs);
    }
  } else {
    const std::string fault = ReadSweepTargets(toml, targets, logInputs);
    if (!fault.empty()) return fault + " (or give --observed M)";
  }
  std::optional<std::size_t> by;
  // With inputs a, b, c, d and the map a,b, the panels go by c; reaching d gives the warning,
  // once.
  for (std::size_t k = 0; k < summary.inputs.size(); ++k) {
    if (k == at[0] || k == at[1]) continue;
    if (by) {
      warnings.push_back("the misfit map has a panel per value of " + summary.inputs[*by] +
                         "; the other varied inputs are pooled");
      break;
    }
    by = k;
  }
  figure = MisfitMapFigure(summary, {at[0], logInputs.count(names[0]) > 0},
                           {at[1], logInputs.count(names[1]) > 0}, by, targets, warnings);
  return {};
}

}  // namespace dorv::plot
