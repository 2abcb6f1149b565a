/*
 * Turns a sweep's TOML description and its summary into the HTML text and the marks of a report:
 * cases ranked by misfit, or the intervals of a searched input that fit. ReadSweepDescription
 * comes first and fills the SweepDescription; the other functions take that and a SweepSummary as
 * const and keep no state between calls. Marks, ranking and intervals all get a case's misfit from
 * CaseMisfit and hold it against the same tolerance, so they agree on which cases fit.
 */
#include "app/plot/Ranking.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/plot/Report.h"
#include "formats/Numbers.h"
#include "results/InputUnits.h"
#include "results/ProfileFit.h"

namespace dorv::plot {

namespace {

// A value that is not finite gives an empty table cell, not the word nan or inf.
std::string Fixed(double v, int digits) {
  if (!std::isfinite(v)) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// printf's %.10g, ten significant digits at most: the report's text of targets and values, which
// need not read back as the same double; nothing for a value that is not finite.
std::string TenDigits(double v) {
  if (!std::isfinite(v)) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// The targets by their keys in sweep.toml's [calibration]: "target_" and the summary's column;
// a thickness profile by its file (and checksum), fitted through profile_rms_m.
constexpr const char* kTargetPrefix = "target_";
constexpr const char* kProfileKey = "target_profile";
constexpr const char* kProfileSumKey = "target_profile_sha256";
constexpr const char* kProfileColumn = "profile_rms_m";
// The one target whose tolerance is a percent of its travel from XTail, not of itself.
constexpr const char* kTailColumn = "tail_m";

// The profile is named in words because its stored target is 0, a number that would tell a reader
// nothing. With tail_m 350, the profile and a tolerance of 5 the text is "tail_m 350, the observed
// thickness profile within 5 %".
std::string TargetText(const SweepDescription& d) {
  std::string s;
  for (const MapTarget& t : d.targets.targets) {
    if (!s.empty()) s += ", ";
    s += t.measure == kProfileColumn ? std::string("the observed thickness profile")
                                     : t.measure + " " + TenDigits(t.target);
  }
  return s + " within " + TenDigits(d.tolerance) + " %";
}

std::string Joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " and ") + n;
  return s;
}

// Takes plain text, never markup: everything in it is escaped. Tables are therefore added beside a
// paragraph, not inside one.
std::string Paragraph(const std::string& text) { return "<p>" + HtmlEscape(text) + "</p>\n"; }

// The value of the searched input and the others', of one case.
std::size_t InputIndex(const SweepSummary& summary, const std::string& name) {
  // A name that is not an input gives inputs.size(), so the result must be checked before it is
  // used as an index.
  const auto it = std::find(summary.inputs.begin(), summary.inputs.end(), name);
  return static_cast<std::size_t>(it - summary.inputs.begin());
}

}  // namespace

// Returns an empty string when all was read. A message can mean two things: the file did not
// parse, and d holds its defaults, or only the profile could not be read, and d holds everything
// else.
std::string ReadSweepDescription(const std::string& path, SweepDescription& d) {
  // Done before parsing, so that nothing of an earlier description survives a file that cannot be
  // read.
  d = SweepDescription{};
  toml::table t;
  try {
    t = toml::parse_file(path);
  } catch (const toml::parse_error& e) {
    return path + ": cannot be read: " + std::string(e.description());
  }
  // Gathered here but handed to d.searched only at the end, since [calibration], read later, says
  // whether there was a search. "1:10:4" is a range; "lognormal:2:0.5" starts with a letter and
  // "5" has no colon, so neither is.
  std::vector<std::string> ranged;
  if (const toml::array* vary = t["vary"].as_array()) {
    for (const toml::node& n : *vary) {
      const toml::table* v = n.as_table();
      if (!v) continue;
      const std::string name = (*v)["name"].value_or(std::string());
      const std::string values = (*v)["values"].value_or(std::string());
      // Both a lognormal distribution and a range such as "1:100:5:log" count as logarithmic; the
      // length test keeps a bare ":log" out.
      const bool log =
          values.starts_with("lognormal:") || (values.size() > 4 && values.ends_with(":log"));
      if (log) d.logInputs.push_back(name);
      // A range has a colon; a distribution names itself before its first one.
      if (values.find(':') != std::string::npos &&
          !(values.front() >= 'a' && values.front() <= 'z'))
        ranged.push_back(name);
    }
  }
  std::string fault;
  // XTail is held as text in the table. If it is missing or not a number the start counts as 0,
  // and the tail's scale is then its whole target.
  const double tailStart = ParseNumber(t["base"]["XTail"].value_or(std::string())).value_or(0);
  if (const toml::table* cal = t["calibration"].as_table()) {
    for (const auto& [key, node] : *cal) {
      const std::string k(key.str());
      if (!k.starts_with(kTargetPrefix) || k == kProfileSumKey) continue;
      if (k == kProfileKey) {
        // Read where the sweep read it; a profile that is not there any more leaves the other
        // targets standing, and says so.
        ObservedProfile profile;
        const std::string file = node.value_or(std::string());
        if (std::string why = ReadObservedProfile(file, profile); !why.empty()) {
          fault = why + ": the sweep's profile target is left out";
        } else {
          // The target is 0, so the scale has to come from the profile: taken from the target, as
          // for the others below, it would be 0 too.
          d.targets.targets.push_back({kProfileColumn, 0, ProfileScale(profile)});
        }
        continue;
      }
      // A whole number such as 1200 is accepted as well as 1200.0; a key whose value is not a
      // number is passed over.
      const std::optional<double> value = node.value<double>();
      if (!value) continue;
      MapTarget target;
      target.measure = k.substr(std::char_traits<char>::length(kTargetPrefix));
      target.target = *value;
      // With XTail 50 a tail_m target of 350 has the scale 300, so 5 % allows 15 and not 17.5. The
      // absolute value keeps the scale from being negative for negative targets or travel.
      target.scale = std::fabs(target.measure == kTailColumn ? *value - tailStart : *value);
      d.targets.targets.push_back(std::move(target));
    }
    d.tolerance = (*cal)["tolerance_percent"].value_or(d.tolerance);
    d.search = (*cal)["search"].value_or(false);
    d.budget = (*cal)["budget"].value_or(0);
  }
  // Set outside the block above, so that the targets carry the same tolerance as d even when there
  // is no [calibration] table.
  d.targets.tolerance = d.tolerance;
  if (d.search) d.searched = ranged;
  return fault;
}

// Turns the NaN of a case that cannot be compared into an empty optional. Callers must test it
// first; a NaN let through to the ranking would break the ordering its sort relies on.
std::optional<double> CaseMisfit(const SweepSummary& summary, const SweepSummary::Case& c,
                                 const SweepDescription& d) {
  const double m = MapMisfit(summary, c, d.targets);
  if (std::isnan(m)) return std::nullopt;
  return m;
}

SweepMarks MarksOf(const SweepSummary& summary, const SweepDescription& d) {
  SweepMarks marks;
  marks.logInputs = d.logInputs;
  // Without targets nothing can fit, so only the logarithmic inputs are passed on and no case is
  // marked.
  if (d.targets.targets.empty()) return marks;
  for (const SweepSummary::Case& c : summary.cases) {
    const std::optional<double> m = CaseMisfit(summary, c, d);
    if (m && *m <= d.tolerance) marks.fitting.push_back(c.name);
  }
  return marks;
}

std::optional<RunoutTarget> RunoutTargetOf(const SweepDescription& d) {
  for (const MapTarget& t : d.targets.targets) {
    // Turns the percent into the target's own unit: a scale of 1200 with a tolerance of 5 gives
    // 60.
    if (t.measure == kRunoutColumn) return RunoutTarget{t.target, t.scale * d.tolerance / 100};
  }
  return std::nullopt;
}

std::string RankingHtml(const SweepSummary& summary, const SweepDescription& d) {
  std::vector<std::pair<double, const SweepSummary::Case*>> ranked;
  std::size_t unsound = 0, refused = 0, other = 0;
  for (const SweepSummary::Case& c : summary.cases) {
    // The misfit is asked for first, so a case that has one is ranked whatever its outcome; the
    // outcome only sorts the cases without one into the three counts reported at the end.
    if (const auto m = CaseMisfit(summary, c, d)) {
      ranked.emplace_back(*m, &c);
    } else if (c.outcome == kUnsound) {
      ++unsound;
    } else if (IsRefusal(c.outcome)) {
      ++refused;
    } else {
      ++other;
    }
  }
  // By misfit, ties in the summary's order, as dorv-sweep ranks them.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string s = Paragraph("Target: " + TargetText(d) + ".");
  if (ranked.empty()) return s + Paragraph("No case ran to its end, so none can be compared.");
  // Counting from the front is enough because the list is sorted: the first case above the
  // tolerance ends the fitting ones.
  std::size_t fits = 0;
  while (fits < ranked.size() && ranked[fits].first <= d.tolerance) ++fits;
  s += Paragraph(std::to_string(fits) + " of " + std::to_string(summary.cases.size()) +
                 " cases fit within the tolerance" +
                 (fits ? "; they are ringed in the runout figure." : "; the best is shown."));
  // The columns here and the cells of each row below are built in the same order: rank, case,
  // inputs, targets, then the last three. A change to one needs the same change to the other.
  std::vector<std::string> head = {"rank", "case"};
  for (const std::string& input : summary.inputs) head.push_back(InputWithUnit(input));
  for (const MapTarget& t : d.targets.targets) head.push_back(t.measure);
  head.insert(head.end(), {"misfit (%)", "outcome", "stop reason"});
  std::vector<std::vector<std::string>> rows;
  // A table a person reads: the best of a sample where many fit, the rest in the summary.
  constexpr std::size_t kFitsListed = 1000;
  // At least one, so that the best case is shown when none fits; the return for an empty ranking
  // above makes sure it exists. No fits list 1 case, 40 list 40, and 2500 list 1000.
  const std::size_t listed = std::min(std::max<std::size_t>(fits, 1), kFitsListed);
  for (std::size_t k = 0; k < listed; ++k) {
    const SweepSummary::Case& c = *ranked[k].second;
    std::vector<std::string> row = {std::to_string(k + 1), c.name};
    for (double v : c.values) row.push_back(TenDigits(v));
    for (const MapTarget& t : d.targets.targets)
      row.push_back(Fixed(summary.Measure(c, t.measure), 2));
    row.insert(row.end(), {Fixed(ranked[k].first, 3), c.outcome, c.stopReason});
    rows.push_back(std::move(row));
  }
  s += HtmlTable(head, rows);
  if (listed < fits) {
    s += Paragraph("The best " + std::to_string(listed) + " of the " + std::to_string(fits) +
                   " fitting cases are listed; the summary holds every case.");
  }
  if (unsound + refused + other > 0) {
    s += Paragraph("No answer: " + std::to_string(unsound) + " unsound, " +
                   std::to_string(refused) + " refused by the input checks, " +
                   std::to_string(other) + " stopped or without a runout.");
  }
  return s;
}

std::string IntervalsHtml(const SweepSummary& summary, const SweepDescription& d) {
  // An interval lies along a single input, so a search over several gets this paragraph alone.
  if (d.searched.size() != 1) {
    return Paragraph("Search over " + Joined(d.searched) + " for " + TargetText(d) + ": " +
                     std::to_string(summary.cases.size()) + " runs of a budget of " +
                     std::to_string(d.budget) + "; the misfit map shows the region that fits.");
  }
  const std::string& searched = d.searched.front();
  const std::size_t dim = InputIndex(summary, searched);
  // Keeps dim a valid index for the erase and the lookups below.
  if (dim >= summary.inputs.size()) {
    return Paragraph("The searched input is not a column of the summary: no intervals.");
  }
  // One search for each combination of the other inputs' values.
  std::map<std::vector<double>, std::vector<const SweepSummary::Case*>> groups;
  for (const SweepSummary::Case& c : summary.cases) {
    // The key is the case's values without the searched one. With dim 1 the cases {1, 10}, {1, 20}
    // and {2, 10} make the groups {1} and {2}; with a single input the key is empty and all cases
    // share one group.
    std::vector<double> key = c.values;
    key.erase(key.begin() + static_cast<std::ptrdiff_t>(dim));
    groups[key].push_back(&c);
  }
  // A case without a misfit counts as not fitting, so it ends an interval just as a poor fit does.
  const auto fits = [&](const SweepSummary::Case& c) {
    const auto m = CaseMisfit(summary, c, d);
    return m && *m <= d.tolerance;
  };
  std::vector<std::string> head;
  for (std::size_t k = 0; k < summary.inputs.size(); ++k) {
    if (k != dim) head.push_back(InputWithUnit(summary.inputs[k]));
  }
  const std::string name = InputWithUnit(searched);
  head.insert(head.end(), {name + " from", name + " to", "runs that fit", "nearest runs outside"});
  std::vector<std::vector<std::string>> rows;
  for (auto& [key, cases] : groups) {
    // Neighbours in the list must be neighbours in value, or the walk below would join runs that
    // do not adjoin.
    std::stable_sort(cases.begin(), cases.end(),
                     [&](const auto* a, const auto* b) { return a->values[dim] < b->values[dim]; });
    // Each pass takes one unbroken stretch of fitting runs, i to j, and goes on after it. If of
    // the values 1 to 6 only 2, 3 and 5 fit, the rows are 2 to 3 with 2 runs, nearest 1 and 4, and
    // 5 to 5 with 1 run, nearest 4 and 6.
    for (std::size_t i = 0; i < cases.size();) {
      if (!fits(*cases[i])) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j + 1 < cases.size() && fits(*cases[j + 1])) ++j;
      std::vector<std::string> row;
      for (double v : key) row.push_back(TenDigits(v));
      row.push_back(TenDigits(cases[i]->values[dim]));
      row.push_back(TenDigits(cases[j]->values[dim]));
      row.push_back(std::to_string(j - i + 1));
      // The true edge of the fit lies somewhere between the stretch and these neighbours. A
      // stretch that reaches the first or last run has no neighbour there, and words stand in its
      // place.
      row.push_back(
          (i > 0 ? TenDigits(cases[i - 1]->values[dim]) : "the range's start") + " and " +
          (j + 1 < cases.size() ? TenDigits(cases[j + 1]->values[dim]) : "the range's end"));
      rows.push_back(std::move(row));
      i = j + 1;
    }
  }
  std::string s = Paragraph("Search over " + searched + " for " + TargetText(d) + ": " +
                            std::to_string(summary.cases.size()) + " runs of a budget of " +
                            std::to_string(d.budget) + ".");
  if (rows.empty()) return s + Paragraph("No value fits.");
  return s + HtmlTable(head, rows);
}

}  // namespace dorv::plot
