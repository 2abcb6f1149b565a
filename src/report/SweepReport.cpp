/*
 * Turns a sweep folder into an ordered list of HTML sections and then into one page. SweepReport
 * reads summary.csv first and stops without it, while sweep.toml may be absent, which leaves the
 * inputs, targets and named locations unknown. Sections are pushed in the order the page shows
 * them, and problems that do not stop the report gather in `warnings` on the way. FinishedReport
 * prints those warnings after the sections, so it has to run once SweepReport has added its last
 * one.
 */
#include "report/SweepReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>

#include "figures/HazardFigures.h"
#include "formats/FileOps.h"
#include "formats/NumberFormat.h"
#include "formats/Provenance.h"
#include "numerics/PhysicsOptions.h"
#include "report/MisfitMap.h"
#include "report/PosteriorReport.h"
#include "report/Ranking.h"
#include "results/InputUnits.h"
#include "results/ShownCurves.h"
#include "results/SweepStatistics.h"
#include "study/SweepRecord.h"

namespace dorv::report {

namespace {

// The physics options every case ran with that are on, as the Inputs table's rows; an option
// the sweep varies is shown as varied, not by its base value.
void AddPhysicsRows(const study::SweepRecord& record,
                    std::vector<std::vector<std::string>>& inputs) {
  // A default-constructed set is the baseline: an option is listed when its recorded text differs
  // from the default's text.
  const PhysicsOptions off;
  for (const auto& [name, text] : record.physics) {
    bool varied = false;
    for (const auto& v : record.vary) varied = varied || v.first == name;
    // A null word means the option is read as a number instead. The comparison below is between
    // texts, so the default has to be spelled the way the record spells it.
    const char* word = PhysicsWord(off, name);
    const std::string offText = word ? std::string(word) : ShortestText(PhysicsNumber(off, name));
    if (varied || text == offText) continue;
    inputs.push_back({"physics", name, text, std::string(InputUnit(name))});
  }
}

// NaN and infinity give "n/a" instead of printf's own spelling. Fixed(0.12345, 3) gives "0.123".
std::string Fixed(double v, int digits) {
  if (!std::isfinite(v)) return "n/a";
  char buf[64];
  // snprintf cuts a number too long for the buffer and still ends it with a zero, so the
  // conversion to a string stays within bounds.
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

}  // namespace

// A figure for the report: drawn, its warnings kept, inline as SVG with its caption.
std::string ReportFigure(const Figure& figure, const char* name, const std::string& caption) {
  // Only the caption is escaped here. The SVG goes in as markup, and `name` is read as Latin-1.
  return "<figure>" + InlineSvg(FigureSvg(figure, QString::fromLatin1(name))) + "<figcaption>" +
         HtmlEscape(caption) + "</figcaption></figure>\n";
}

// Takes plain text: markup passed in would show as characters on the page. Callers join the result
// to other HTML and must not escape it again.
std::string Paragraph(const std::string& text) { return "<p>" + HtmlEscape(text) + "</p>\n"; }

std::string WarningsHtml(const Warnings& warnings) {
  if (warnings.empty()) return Paragraph("None.");
  std::string s = "<ul>\n";
  for (const std::string& w : warnings) s += "<li>" + HtmlEscape(w) + "</li>\n";
  return s + "</ul>\n";
}

// The report of a sweep folder: summary.csv and the sweep.toml beside it.
bool SweepReport(const std::string& dir, std::vector<ReportSection>& sections, Warnings& warnings,
                 std::string& fault) {
  const std::string summaryPath = JoinPath(dir, "summary.csv");
  SweepSummary summary;
  // An empty text means success. A failure here comes before any section is pushed, so the
  // caller's list is unchanged.
  if (fault = ReadSweepSummary(summaryPath, summary); !fault.empty()) return false;
  std::vector<std::vector<std::string>> about = {{"summary", summaryPath},
                                                 {"cases", std::to_string(summary.cases.size())}};
  std::vector<std::vector<std::string>> inputs;
  const std::string tomlPath = JoinPath(dir, "sweep.toml");
  std::vector<NamedLocation> at;  // where dorv-sweep --at asked for the hazard
  std::optional<DrawnPosterior> drawn;
  if (IsRegularFile(tomlPath)) {
    study::SweepRecord record;
    // A record that cannot be read costs only a warning: `at` and `drawn` stay empty, and the
    // Inputs table gets no rows.
    if (std::string why = study::ReadSweepRecord(tomlPath, record); !why.empty()) {
      warnings.push_back(why);
    } else {
      at = record.at;
      drawn = DrawnPosteriorOf(record, warnings);
      about.push_back({"version", record.version.value_or("(not recorded)")});
      about.push_back({"sample", record.sample});
      for (const auto& [name, values] : record.vary)
        inputs.push_back({"varied", name, values, std::string(InputUnit(name))});
      // Base inputs are listed as recorded, with no check against the varied ones; only the
      // physics rows leave out what the sweep varies.
      for (const auto& [key, text] : record.base)
        inputs.push_back({"base", key, text, std::string(InputUnit(key))});
      AddPhysicsRows(record, inputs);
    }
  } else {
    warnings.push_back("no sweep.toml beside the summary: the inputs and version are unknown");
  }
  sections.push_back({"provenance", "Sweep", HtmlTable({"item", "value"}, about)});
  sections.push_back({"inputs", "Inputs", HtmlTable({"kind", "input", "value", "unit"}, inputs)});
  if (drawn) sections.push_back(DrawnPosteriorSection(*drawn));
  // Targets dorv-sweep would refuse rank nothing: the report is not made.
  SweepDescription description;
  // The same file is read again for its targets, and here a fault ends the report. Two or three
  // sections are already pushed by then, so after false the list is incomplete. Without the file
  // the description keeps its defaults.
  if (IsRegularFile(tomlPath)) {
    if (fault = ReadSweepDescription(tomlPath, description); !fault.empty()) return false;
  }
  // Built once and shown up to twice, under Calibration when there are targets and always under
  // Figures, so its warnings are not added a second time.
  const Figure runoutFigure =
      RunoutFigure(summary, RunoutTargetOf(description), warnings, MarksOf(summary, description));
  // Without targets there is no Calibration section at all; the intervals and the map also need a
  // search.
  if (!description.targets.targets.empty()) {
    std::string html = RankingHtml(summary, description);
    if (description.search) html += IntervalsHtml(summary, description);
    // A search over two ranges is told by its map: the region that fits, traced by its rounds.
    if (description.search && description.searched.size() == 2) {
      Figure map;
      // The two names go in as one text joined by a comma. An empty result means the map was made;
      // with any other the section simply goes on without it.
      if (MisfitMapOf(summary, description.searched[0] + "," + description.searched[1], dir,
                      std::nullopt, std::nullopt, map, warnings)
              .empty()) {
        html += ReportFigure(map, "misfit-map",
                             "The misfit over the two searched inputs: the fitting cases marked.");
      }
    }
    html += ReportFigure(runoutFigure, "calibration",
                         "Runout against each varied input: the target band, fitting cases "
                         "ringed.");
    sections.push_back({"calibration", "Calibration", html});
  }
  if (auto posterior = PosteriorSection(dir, description.logInputs, warnings))
    sections.push_back(std::move(*posterior));
  // One sample feeds the envelope, the curves, the location shares and the exceedance table, so
  // that they all speak of the same cases.
  const HazardSample sample = SampleOf(summary);
  const ThicknessEnvelope envelope = KeptEnvelope(dir, sample, warnings);
  std::string figures = ReportFigure(runoutFigure, "runout", "Runout against each varied input.");
  std::vector<double> keep;
  // `at` is empty when no record was read, and then so is `keep`.
  for (const NamedLocation& l : at) keep.push_back(l.x);
  const ShownCurves curves = ShownCurvesOf(sample, keep);
  const std::vector<LocationShare> shares = LocationShares(sample, at);
  figures += ReportFigure(ExceedanceFigure(sample, curves, &envelope, warnings, shares),
                          "exceedance", "Exceedance of runout and front with 90 % Wilson bands.");
  const std::vector<SensitivityEntry> entries = Sensitivity(summary);
  figures += ReportFigure(SensitivityFigure(entries, warnings), "sensitivity",
                          "Spearman's rank correlation of each varied input with each measure.");
  // An empty value means no Sobol results: it leaves out both the figure here and the table under
  // Sensitivity, which reuses `sobol`.
  const std::optional<int> saltelliRows = study::SaltelliRows(dir, summary.inputs.size(), warnings);
  std::vector<SobolEntry> sobol;
  if (saltelliRows) {
    sobol = SobolOfSummary(summary, *saltelliRows);
    figures += ReportFigure(SobolFigure(sobol, summary.inputs, warnings), "sobol",
                            "First-order and total Sobol indices of the Saltelli design, with "
                            "90 % bootstrap intervals.");
  }
  sections.push_back({"figures", "Figures", figures});
  // The curve at ten points, from the least runout to the greatest.
  std::vector<std::vector<std::string>> rows;
  // A sorted copy for the quantiles; `sample` is const and stays as it is for the counts below.
  std::vector<double> sorted = sample.runout;
  std::sort(sorted.begin(), sorted.end());
  // The levels are 0, 0.1 and so on up to 1, which makes eleven rows. Without any runout the loop
  // does not start and the table has no rows.
  for (int k = 0; k <= 10 && !sorted.empty(); ++k) {
    const double x = Quantile(sorted, k / 10.0);
    // The flag chooses the comparison: strict for the runout, "at least" for the front, as the
    // table's heads say. Swapping them would change the counts where a case lies exactly at x.
    const Proportion p = ExceedanceAt(sample.runout, x, true);
    const Proportion f = ExceedanceAt(sample.front, x, false);
    // A front share that is not finite leaves its cell blank, while the other columns would show
    // "n/a".
    rows.push_back({Fixed(x, 1), Fixed(p.p, 3), Fixed(p.lo, 3) + " to " + Fixed(p.hi, 3),
                    std::isfinite(f.p) ? Fixed(f.p, 3) : "", std::to_string(p.cases)});
  }
  const std::string thinning = ThinningNote(curves);
  sections.push_back(
      {"exceedance", "Exceedance",
       HtmlTable({"x (m)", "P(runout > x)", "90 % Wilson band", "P(front_m >= x)", "cases"}, rows) +
           Paragraph("Counted apart, never as runouts: " + std::to_string(sample.unsound.size()) +
                     " unsound, " + std::to_string(sample.refused.size()) + " refused, " +
                     std::to_string(sample.other.size()) + " without a deposit.") +
           (thinning.empty()
                ? std::string()
                : Paragraph("The table counts every case. The figure's curves: " + thinning))});
  // No section is made when there are no shares, rather than an empty table.
  if (!shares.empty()) {
    std::vector<std::vector<std::string>> named;
    for (const LocationShare& l : shares) {
      named.push_back({l.at.name, ShortestText(l.at.x), Fixed(l.share.p, 3),
                       Fixed(l.share.lo, 3) + " to " + Fixed(l.share.hi, 3),
                       std::to_string(l.share.count), std::to_string(l.share.cases)});
    }
    sections.push_back(
        {"locations", "Named locations",
         HtmlTable({"location", "x (m)", "P(front_m >= x)", "90 % Wilson band", "reached", "cases"},
                   named) +
             Paragraph("The locations dorv-sweep --at recorded; the share counts every sound "
                       "case, and the cases counted apart are those above.")});
  }
  std::vector<std::vector<std::string>> sens;
  for (const SensitivityEntry& e : entries) {
    sens.push_back({e.input, e.measure, std::isfinite(e.r.rho) ? Fixed(e.r.rho, 3) : "n/a",
                    std::to_string(e.r.pairs)});
  }
  std::string sensHtml = HtmlTable({"input", "measure", "Spearman", "cases"}, sens);
  if (saltelliRows) {
    // An estimate of 0.42 with bounds 0.31 and 0.55 reads "0.420 (0.310 to 0.550)". Only the value
    // decides on a bare "n/a"; a bound that is not finite shows as "n/a" inside the brackets.
    const auto interval = [](const Estimate& e) {
      return std::isfinite(e.value)
                 ? Fixed(e.value, 3) + " (" + Fixed(e.lo, 3) + " to " + Fixed(e.hi, 3) + ")"
                 : std::string("n/a");
    };
    std::vector<std::vector<std::string>> sobolRows;
    for (const SobolEntry& e : sobol) {
      // Results and names are matched by position, so both must list the inputs in the same order.
      // The double bound stops at the shorter of the two.
      for (std::size_t k = 0; k < e.result.inputs.size() && k < summary.inputs.size(); ++k) {
        sobolRows.push_back({summary.inputs[k], e.measure, interval(e.result.inputs[k].first),
                             interval(e.result.inputs[k].total), std::to_string(e.result.rows),
                             std::to_string(e.result.dropped)});
      }
    }
    sensHtml += HtmlTable({"input", "measure", "first-order (90 % interval)",
                           "total (90 % interval)", "rows", "rows dropped"},
                          sobolRows);
  }
  if (drawn) sensHtml += DrawnSensitivityNote(*drawn);
  sections.push_back({"sensitivity", "Sensitivity", sensHtml});
  // The pair as key gives one row for each outcome and stop reason that occur together, sorted by
  // outcome and then by reason.
  std::map<std::pair<std::string, std::string>, std::size_t> reasons;
  for (const SweepSummary::Case& c : summary.cases) ++reasons[{c.outcome, c.stopReason}];
  // What the hazard reader needs to weigh the runouts: how the cases ended, the tests in the
  // order a run applies them, any other reason after them.
  std::map<std::string, std::size_t> byReason;
  // Counted again by stop reason alone, whatever the outcome, for the sentence built below.
  for (const SweepSummary::Case& c : summary.cases) ++byReason[c.stopReason];
  std::string mix;
  // Tells one reason and then erases it, so that none is told twice and what is left in `byReason`
  // is what the fixed list did not name. With 12 cases at end_time and 3 at at_rest the text reads
  // "12 end_time (still moving at the end time), 3 at_rest (at rest)".
  const auto add = [&](const std::string& reason, const char* meaning) {
    const auto it = byReason.find(reason);
    if (it == byReason.end()) return;
    mix += (mix.empty() ? "" : ", ") + std::to_string(it->second) + " " +
           (reason.empty() ? std::string("with none") : reason) + " (" + meaning + ")";
    byReason.erase(it);
  };
  add("end_time", "still moving at the end time");
  add("front_slowed", "the out-of-gas test");
  add("at_rest", "at rest");
  add("energy_quiet", "ended by the quiet-energy test");
  add("settled", "settled within the rest tolerance");
  add("stopped", "stopped on request");
  add("unsound", "unsound");
  add("result_file_failed", "a result file failed");
  // A copy to loop over, because add erases from `byReason`, which would invalidate the loop's
  // iterator and the `reason` it refers to.
  const std::map<std::string, std::size_t> rest = byReason;
  for (const auto& [reason, n] : rest) {
    // The empty reason is held back so that it comes last, after the unlisted ones.
    if (!reason.empty()) add(reason, "a reason of another version");
  }
  add("", "never ran, or a summary without stop reasons");
  // The mix is pushed as a warning on every successful run, so the Warnings section of a sweep
  // report never reads "None."
  warnings.push_back("the stop reasons of the " + std::to_string(summary.cases.size()) +
                     " cases: " + mix);
  std::vector<std::vector<std::string>> reasonRows;
  for (const auto& [key, n] : reasons) {
    reasonRows.push_back({key.first, key.second, std::to_string(n)});
  }
  sections.push_back({"stop-reasons", "Outcomes and stop reasons",
                      HtmlTable({"outcome", "stop reason", "cases"}, reasonRows)});
  return true;
}

std::string FinishedReport(const std::string& title, std::vector<ReportSection> sections,
                           const Warnings& warnings, const std::string& maker) {
  // `sections` came by value, so these two closing sections do not reach the caller's list.
  sections.push_back({"warnings", "Warnings", WarningsHtml(warnings)});
  // The time is taken at this call, so two reports of the same sweep differ at least in this line
  // when made at different times.
  sections.push_back(
      {"made", "Made by", Paragraph(maker + " " + ProgramVersion() + ", " + NowIso8601())});
  return ReportPage(title, sections);
}

}  // namespace dorv::report
