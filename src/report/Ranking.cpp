/*
 * Turns a sweep's calibration and its summary of cases into ranking tables, marks and fitting
 * intervals. ReadSweepDescription comes first: it fills the SweepDescription that the other
 * functions take beside the summary. CaseMisfit is the shared measure, and MarksOf, RankingHtml
 * and IntervalsHtml each hold it against the same inclusive tolerance, so a case marked for the
 * figure also counts as fitting in the tables.
 */
#include "report/Ranking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "formats/Numbers.h"
#include "report/Report.h"
#include "results/InputUnits.h"
#include "results/ProfileFit.h"
#include "study/SweepPlan.h"

namespace dorv::report {

namespace {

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
constexpr const char* kProfileColumn = "profile_rms_m";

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

std::string Paragraph(const std::string& text) { return "<p>" + HtmlEscape(text) + "</p>\n"; }

// The value of the searched input and the others', of one case.
std::size_t InputIndex(const SweepSummary& summary, const std::string& name) {
  // An unknown name gives summary.inputs.size(), one past the last index, which IntervalsHtml
  // tests before it indexes a case's values.
  const auto it = std::find(summary.inputs.begin(), summary.inputs.end(), name);
  return static_cast<std::size_t>(it - summary.inputs.begin());
}

}  // namespace

std::string ReadSweepDescription(const std::string& path, SweepDescription& d) {
  // Cleared first, so after a fault the description holds defaults and nothing from an earlier
  // read.
  d = SweepDescription{};
  std::string fault;
  const std::optional<study::SweepPlan> plan = study::ReadSweepCalibration(path, fault);
  if (!plan) return fault;
  for (const study::Vary& v : plan->vary) {
    // A lognormal draw counts as logarithmic even when the input has no log flag of its own.
    if (v.log || (v.dist && v.dist->kind == DistributionKind::Lognormal))
      d.logInputs.push_back(v.name);
    if (plan->search.on && v.range) d.searched.push_back(v.name);
  }
  // In the order of their keys in sweep.toml, as the report lists them.
  std::vector<const study::TargetMeasure*> measures;
  // Each entry's target points to a member of the plan's targets, so one table serves for all
  // measures; a target that was not set tests false and is skipped.
  for (const study::TargetMeasure& m : study::kTargetMeasures) {
    if (plan->targets.*m.target) measures.push_back(&m);
  }
  std::sort(measures.begin(), measures.end(),
            [](const auto* a, const auto* b) { return std::string_view(a->key) < b->key; });
  for (const study::TargetMeasure* m : measures) {
    // The summary's column: the key but "target_"; a profile is fitted through its RMS misfit.
    // With errors per point, through its standardised misfit.
    const bool profile = m->kind == study::TargetMeasure::kProfile;
    // For other kinds the 7 characters of the prefix are cut without a check, so each key must
    // begin with it: target_tail_m gives tail_m.
    const std::string column =
        profile ? (plan->targets.profileErrors() ? std::string(kMisfitPrefix) + m->column
                                                 : std::string(kProfileColumn))
                : std::string(m->key).substr(std::strlen(kTargetPrefix));
    d.targets.targets.push_back(
        {column, *(plan->targets.*m->target), study::TargetScale(plan->targets, *m)});
  }
  // Kept in both places because the misfit map gets d.targets alone, while the ranking compares
  // with d.tolerance; the two must stay equal.
  d.tolerance = d.targets.tolerance = plan->targets.tolerance;
  d.byLikelihood = plan->targets.anySigma();
  d.search = plan->search.on;
  d.budget = plan->search.budget;
  return {};
}

std::optional<double> CaseMisfit(const SweepSummary& summary, const SweepSummary::Case& c,
                                 const SweepDescription& d) {
  const double m = MapMisfit(summary, c, d.targets);
  // Empty instead of NaN lets callers tell a case without an answer from a poor fit; an infinite
  // misfit is passed on and fits no finite tolerance.
  if (std::isnan(m)) return std::nullopt;
  return m;
}

SweepMarks MarksOf(const SweepSummary& summary, const SweepDescription& d) {
  SweepMarks marks;
  marks.logInputs = d.logInputs;
  if (d.targets.targets.empty()) return marks;
  for (const SweepSummary::Case& c : summary.cases) {
    const std::optional<double> m = CaseMisfit(summary, c, d);
    if (m && *m <= d.tolerance) marks.fitting.push_back(c.name);
  }
  return marks;
}

std::optional<RunoutTarget> RunoutTargetOf(const SweepDescription& d) {
  for (const MapTarget& t : d.targets.targets) {
    // The tolerance is a percent of the scale, so a scale of 500 m with 2 % gives 10 m.
    if (t.measure == kRunoutColumn) return RunoutTarget{t.target, t.scale * d.tolerance / 100};
  }
  return std::nullopt;
}

std::string RankingHtml(const SweepSummary& summary, const SweepDescription& d) {
  // By misfit, ties in the summary's order, as dorv-sweep ranks them.
  NoAnswers none;
  // With uncertainties the likeliest first; a case lacking a measure has no likelihood, and is last.
  const auto ranked = RankedByMisfit(
      summary.cases,
      [&](const SweepSummary::Case& c) -> std::optional<double> {
        const std::optional<double> m = CaseMisfit(summary, c, d);
        if (!m || !d.byLikelihood) return m;
        // The ranking puts the smallest number first, so a log-likelihood is negated: -100 and
        // -120 become 100 and 120, and -100 ranks first. A case with a misfit but no likelihood
        // gets infinity and so stays in the ranking, at its end.
        return std::isnan(c.logLik) ? INFINITY : -c.logLik;
      },
      [](const SweepSummary::Case&, const SweepSummary::Case&) { return false; }, none);
  const std::size_t unsound = none.unsound, refused = none.refused, other = none.other;
  std::string s = Paragraph("Target: " + TargetText(d) +
                            (d.byLikelihood ? ", ranked by the Gaussian log-likelihood." : "."));
  if (ranked.empty()) return s + Paragraph("No case ran to its end, so none can be compared.");
  // Within the tolerance, or one standard deviation of a target with an uncertainty.
  const auto fitting = [&](std::size_t k) {
    // By likelihood, ranked[k].first is a negated log-likelihood and cannot be held against a
    // tolerance in percent, so the misfit is worked out again below.
    if (!d.byLikelihood) return ranked[k].first <= d.tolerance;
    const std::optional<double> m = CaseMisfit(summary, *ranked[k].second, d);
    return m && *m <= d.tolerance;
  };
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < ranked.size(); ++k) {
    if (fitting(k)) order.push_back(k);
  }
  const std::size_t fits = order.size();
  // The fitting cases first, in their rank; the best of the others when none fits.
  if (order.empty()) order.push_back(0);
  s += Paragraph(std::to_string(fits) + " of " + std::to_string(summary.cases.size()) +
                 (d.byLikelihood ? " cases fit within one standard deviation of every target"
                                 : " cases fit within the tolerance") +
                 (fits ? "; they are ringed in the runout figure." : "; the best is shown."));
  std::vector<std::string> head = {"rank", "case"};
  for (const std::string& input : summary.inputs) head.push_back(InputWithUnit(input));
  for (const MapTarget& t : d.targets.targets) head.push_back(t.measure);
  head.insert(head.end(), {d.byLikelihood ? "loglik" : "misfit (%)", "outcome", "stop reason"});
  std::vector<std::vector<std::string>> rows;
  // A table a person reads: the best of a sample where many fit, the rest in the summary.
  constexpr std::size_t kFitsListed = 1000;
  // At least the one fallback row and at most 1000: 0 fits list 1, 40 list 40 and 2500 list 1000.
  // order holds max(fits, 1) entries, so order[k] stays in range.
  const std::size_t listed = std::min(std::max<std::size_t>(fits, 1), kFitsListed);
  for (std::size_t k = 0; k < listed; ++k) {
    const std::size_t at = order[k];
    const SweepSummary::Case& c = *ranked[at].second;
    // The rank counts over all ranked cases, so by likelihood the listed ranks can have gaps where
    // a likelier case misses one target.
    std::vector<std::string> row = {std::to_string(at + 1), c.name};
    for (double v : c.values) row.push_back(TenDigits(v));
    for (const MapTarget& t : d.targets.targets)
      row.push_back(Fixed(summary.Measure(c, t.measure), 2));
    row.insert(row.end(),
               {Fixed(d.byLikelihood ? c.logLik : ranked[at].first, 3), c.outcome, c.stopReason});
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
  // Stretches along one axis have a meaning for a single searched input; with another number the
  // text points to the misfit map.
  if (d.searched.size() != 1) {
    return Paragraph("Search over " + Joined(d.searched) + " for " + TargetText(d) + ": " +
                     std::to_string(summary.cases.size()) + " runs of a budget of " +
                     std::to_string(d.budget) + "; the misfit map shows the region that fits.");
  }
  const std::string& searched = d.searched.front();
  const std::size_t dim = InputIndex(summary, searched);
  if (dim >= summary.inputs.size()) {
    return Paragraph("The searched input is not a column of the summary: no intervals.");
  }
  // One search for each combination of the other inputs' values.
  std::map<std::vector<double>, std::vector<const SweepSummary::Case*>> groups;
  for (const SweepSummary::Case& c : summary.cases) {
    std::vector<double> key = c.values;
    // The key is what is left without the searched value: {0.1, 300, 5} with dim 1 gives {0.1, 5}.
    // Keys compare as exact doubles, so runs group just when the other values are identical.
    key.erase(key.begin() + static_cast<std::ptrdiff_t>(dim));
    groups[key].push_back(&c);
  }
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
    // Neighbours in the list must be neighbours in the searched value for a stretch to mean an
    // interval.
    std::stable_sort(cases.begin(), cases.end(),
                     [&](const auto* a, const auto* b) { return a->values[dim] < b->values[dim]; });
    for (std::size_t i = 0; i < cases.size();) {
      if (!fits(*cases[i])) {
        ++i;
        continue;
      }
      // Grows j to the last fitting case in a row. With values 10, 20, 30 and 40 where 20 and 30
      // fit, i is 1 and j is 2: the row runs from 20 to 30 with 2 runs, and 10 and 40 are the
      // nearest outside.
      std::size_t j = i;
      while (j + 1 < cases.size() && fits(*cases[j + 1])) ++j;
      std::vector<std::string> row;
      for (double v : key) row.push_back(TenDigits(v));
      row.push_back(TenDigits(cases[i]->values[dim]));
      row.push_back(TenDigits(cases[j]->values[dim]));
      row.push_back(std::to_string(j - i + 1));
      row.push_back(
          (i > 0 ? TenDigits(cases[i - 1]->values[dim]) : "the range's start") + " and " +
          (j + 1 < cases.size() ? TenDigits(cases[j + 1]->values[dim]) : "the range's end"));
      rows.push_back(std::move(row));
      // The case at j + 1 is known not to fit, or is past the end, so the scan resumes there and
      // no case is in two rows.
      i = j + 1;
    }
  }
  std::string s = Paragraph("Search over " + searched + " for " + TargetText(d) + ": " +
                            std::to_string(summary.cases.size()) + " runs of a budget of " +
                            std::to_string(d.budget) + ".");
  if (rows.empty()) return s + Paragraph("No value fits.");
  return s + HtmlTable(head, rows);
}

}  // namespace dorv::report
