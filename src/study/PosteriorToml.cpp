#include "study/PosteriorToml.h"

#include <cmath>
#include <cstdint>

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

std::string ReadPosteriorTable(const toml::table& t, SweepPlan& plan) {
  const toml::node* node = t.get("posterior");
  if (!node) return {};
  const toml::table* table = node->as_table();
  if (!table) return "[posterior] is a table of the calibration's settings";
  PosteriorPlan p;
  p.on = true;
  if ((*table)["method"].value<std::string>() != std::optional<std::string>(kMethod))
    return std::string("[posterior] method is '") + kMethod + "'";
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
    if (!v || !(*v > 0 && *v < 1)) return "[posterior] ess_fraction is a share between 0 and 1";
    p.essFraction = *v;
  }
  plan.posterior = p;
  return {};
}

}  // namespace dorv::study
