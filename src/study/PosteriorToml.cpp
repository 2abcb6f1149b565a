/*
 * Writes and reads the two tables of sweep.toml that concern a posterior: a calibration's
 * settings, and the hash of the posterior.csv a sample was drawn from. InsertPosteriorTables adds
 * them to a description and ReadPosteriorTable takes them back into a plan. On reading, the sample
 * comes first: its inputs are appended from the folder, and then the recorded hash is compared
 * with that of the file found there.
 */
#include "study/PosteriorToml.h"

#include <cmath>
#include <cstdint>

#include "study/PosteriorSample.h"

namespace dorv::study {

namespace {
constexpr const char* kMethod = "tempered_smc";
}  // namespace

toml::table PosteriorTable(const PosteriorPlan& posterior, bool identityOnly) {
  toml::table t;
  t.insert("method", kMethod);
  t.insert("moves", posterior.moves);
  t.insert("ess_fraction", posterior.essFraction);
  if (!identityOnly) t.insert("budget", posterior.budget);
  return t;
}

void InsertPosteriorTables(toml::table& t, const SweepPlan& plan, bool identityOnly) {
  if (plan.posterior.on) t.insert("posterior", PosteriorTable(plan.posterior, identityOnly));
  // Before AddPosteriorInputs has run there are no members, and so no hash to record.
  if (plan.sample.kind != SampleKind::Posterior || !plan.sample.members) return;
  toml::table drawn;
  drawn.insert("posterior_sha256", plan.sample.members->sha256);
  if (!identityOnly) {
    std::string inputs;
    for (const std::string& name : plan.sample.members->inputs)
      inputs += (inputs.empty() ? "" : ",") + name;
    drawn.insert("inputs", inputs);
  }
  t.insert("posterior_sample", std::move(drawn));
}

namespace {

std::string ReadPosteriorSample(const toml::table& t, SweepPlan& plan) {
  if (plan.sample.kind != SampleKind::Posterior) return {};
  if (std::string fault = AddPosteriorInputs(plan, "sample"); !fault.empty()) return fault;
  const std::optional<std::string> sha =
      t["posterior_sample"]["posterior_sha256"].value<std::string>();
  if (!sha) return "[posterior_sample] posterior_sha256 is the SHA-256 of the posterior drawn from";
  if (*sha != plan.sample.members->sha256)
    return "sample: the posterior.csv in '" + plan.sample.posterior +
           "' is not the one this sweep drew from: its SHA-256 has changed";
  return {};
}

}  // namespace

std::string ReadPosteriorTable(const toml::table& t, SweepPlan& plan) {
  if (std::string fault = ReadPosteriorSample(t, plan); !fault.empty()) return fault;
  const toml::node* node = t.get("posterior");
  if (!node) return {};
  const toml::table* table = node->as_table();
  if (!table) return "[posterior] is a table of the calibration's settings";
  PosteriorPlan p;
  p.on = true;
  // A missing method is refused too, as an empty optional differs from the one it is compared
  // with.
  if ((*table)["method"].value<std::string>() != std::optional<std::string>(kMethod))
    return std::string("[posterior] method is '") + kMethod + "'";
  // A key left out keeps the plan's default; 20.0 is refused since it is no integer, and the range
  // is checked in 64 bits before the value is narrowed to int.
  const auto whole = [&](const char* key, std::int64_t lo, std::int64_t hi, int& into) {
    const toml::node_view<const toml::node> n = (*table)[key];
    if (!n) return true;
    const std::optional<std::int64_t> v = n.is_integer() ? n.value<std::int64_t>() : std::nullopt;
    if (!v || *v < lo || *v > hi) return false;
    into = static_cast<int>(*v);
    return true;
  };
  if (!whole("moves", 1, 1000, p.moves))
    return "[posterior] moves is a whole number from 1 to 1000";
  if (!whole("budget", 1, kMaxCases, p.budget))
    return "[posterior] budget is a whole number of cases from 1 to " + std::to_string(kMaxCases);
  if (const toml::node_view<const toml::node> e = (*table)["ess_fraction"]) {
    const std::optional<double> v = e.value<double>();
    // Written so that a NaN, which fails both comparisons, is refused as well.
    if (!v || !(*v > 0 && *v < 1)) return "[posterior] ess_fraction is a share between 0 and 1";
    p.essFraction = *v;
  }
  // The plan's settings are replaced last, so a faulty table leaves them as they were.
  plan.posterior = p;
  return {};
}

}  // namespace dorv::study
