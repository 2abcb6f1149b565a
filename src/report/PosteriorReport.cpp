/*
 * Writes what a report says of a calibration's posterior, by two separate paths that both read the
 * folder through study::ReadPosteriorFolder. PosteriorSection goes straight from a folder to HTML:
 * bands, correlations, then figures. For a sweep sampled from a posterior, DrawnPosteriorOf first
 * gathers a DrawnPosterior from the sweep's record, and DrawnPosteriorSection and
 * DrawnSensitivityNote turn that into HTML without reading files again. A folder that cannot be
 * read costs a warning and the affected text, and the report goes on.
 */
#include "report/PosteriorReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "figures/PosteriorFigures.h"
#include "report/SweepReport.h"
#include "results/InputUnits.h"
#include "study/PosteriorFiles.h"
#include "study/PosteriorSample.h"

namespace dorv::report {

namespace {

// Four significant digits, as posterior.txt gives them.
std::string Short(double x) {
  if (!std::isfinite(x)) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", x);
  return buf;
}

std::string Interval(double lo, double hi) { return Short(lo) + " to " + Short(hi); }

// Splits at commas and keeps empty pieces, without trimming. For "a,bc" start goes 0, 2, 5 and the
// loop ends as 5 exceeds the size 4; a trailing comma leaves start equal to the size, which adds
// one empty last name. An empty list gives no names.
std::vector<std::string> Names(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= list.size() && !list.empty()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    names.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

}  // namespace

std::optional<ReportSection> PosteriorSection(const std::string& dir,
                                              const std::vector<std::string>& logInputs,
                                              Warnings& warnings) {
  // A folder without a posterior is an ordinary case and gives no warning, unlike the failed read
  // below.
  if (!study::HasPosterior(dir)) return std::nullopt;
  study::PosteriorFolder p;
  if (std::string fault = study::ReadPosteriorFolder(dir, p); !fault.empty()) {
    warnings.push_back(fault + "; the posterior is not shown");
    return std::nullopt;
  }
  std::string html;
  for (const std::string& line : p.about) html += Paragraph(line);
  html += Paragraph("Effective sample size " + Short(p.ess) + " of " +
                    std::to_string(p.members.values.size()) + " members.");
  std::vector<std::vector<std::string>> rows;
  for (const study::PosteriorInputBand& b : p.inputs) {
    // Index 1 of each band is the median, and 0 and 2 are the 5 and 95 % ends that the column
    // heads name.
    rows.push_back({b.input, std::string(InputUnit(b.input)), Short(b.prior[1]),
                    Interval(b.prior[0], b.prior[2]), Short(b.posterior[1]),
                    Interval(b.posterior[0], b.posterior[2])});
  }
  html += HtmlTable({"input", "unit", "prior median", "prior 5 to 95 %", "posterior median",
                     "posterior 5 to 95 %"},
                    rows);
  // The pair the observations trade most against each other gets the scatter.
  std::optional<std::pair<std::size_t, std::size_t>> pair;
  if (!p.correlations.empty()) {
    std::vector<std::vector<std::string>> corr;
    const study::PosteriorPair* most = nullptr;
    for (const study::PosteriorPair& c : p.correlations) {
      corr.push_back({c.a, c.b, Short(c.correlation)});
      // Compared by size without sign, so -0.8 beats 0.5; the first of equal ones stays. The
      // pointer looks into p.correlations, which must not change while most is in use.
      if (!most || std::fabs(c.correlation) > std::fabs(most->correlation)) most = &c;
    }
    html += HtmlTable({"input", "input", "correlation"}, corr);
    html += Paragraph(
        "Weighted correlations of the members (of the logarithm of an input on a log scale): "
        "one near 1 or -1 is a trade-off the observations leave open.");
    const std::vector<std::string>& names = p.members.inputs;
    const auto a = std::find(names.begin(), names.end(), most->a);
    const auto b = std::find(names.begin(), names.end(), most->b);
    // The scatter needs column positions in the members' table; when either name is not among its
    // inputs, pair stays empty and the caption leaves the scatter out.
    if (a != names.end() && b != names.end())
      pair = {static_cast<std::size_t>(a - names.begin()),
              static_cast<std::size_t>(b - names.begin())};
  }
  std::vector<PosteriorAxis> axes;
  for (std::size_t d = 0; d < p.members.inputs.size(); ++d) {
    PosteriorAxis axis;
    axis.name = p.members.inputs[d];
    // Takes column d from each member's row, so every row of p.numbers must hold a value per input
    // in the order of p.members.inputs.
    for (const std::vector<double>& m : p.numbers) axis.values.push_back(m[d]);
    for (const study::PosteriorInputBand& b : p.inputs) {
      // Bands are matched by name, not by position; an input without a band keeps the axis's
      // initial prior and posterior.
      if (b.input != axis.name) continue;
      std::copy(std::begin(b.prior), std::end(b.prior), axis.prior);
      std::copy(std::begin(b.posterior), std::end(b.posterior), axis.posterior);
    }
    axis.log = std::find(logInputs.begin(), logInputs.end(), axis.name) != logInputs.end();
    axes.push_back(std::move(axis));
  }
  html +=
      ReportFigure(PosteriorFigure(axes, p.members.weights, pair, warnings), "posterior",
                   "Each input's posterior (its members by weight) against its prior" +
                       std::string(pair ? "; the members over the most correlated pair." : "."));
  if (!p.flowCurve.empty()) {
    FlowBand band;
    for (const study::FlowCurvePoint& f : p.flowCurve) {
      band.rate.push_back(f.rate);
      band.q05.push_back(f.q05);
      band.median.push_back(f.median);
      band.q95.push_back(f.q95);
    }
    // The points were pushed in the order of p.flowCurve, so the same index marks the best one in
    // the band and in the curve below.
    band.best = p.best;
    std::string caption = "The flow curve's posterior band.";
    if (p.best) {
      const study::FlowCurvePoint& b = p.flowCurve[*p.best];
      // The width is a fraction and is shown as a percentage: 0.125 reads as 12.5 %.
      const std::string fixed =
          "Best constrained at " + Short(b.rate) + " 1/s: " + Short(b.median) + " Pa (5 to 95 % " +
          Interval(b.q05, b.q95) + ", " + Short(100 * b.width) + " % of it wide)";
      html += Paragraph(fixed + ": the stress the observations fix.");
      caption = "The flow curve's posterior band. " + fixed + ".";
    }
    html += ReportFigure(FlowCurveFigure(band, warnings), "flow-curve", caption);
  }
  return ReportSection{"posterior", "Posterior", html};
}

std::optional<DrawnPosterior> DrawnPosteriorOf(const study::SweepRecord& record,
                                               Warnings& warnings) {
  if (!study::IsPosteriorSample(record.sample)) return std::nullopt;
  std::string error;
  const std::optional<study::Sample> s = study::ParsePosteriorSample(record.sample, error);
  // A text that has the posterior form but does not parse is reported, and the result is then the
  // same as for another kind of sample.
  if (!s) {
    warnings.push_back("sweep.toml: sample " + error);
    return std::nullopt;
  }
  DrawnPosterior d;
  d.folder = s->posterior;
  d.cases = s->count;
  d.seed = s->seed;
  d.taken = Names(record.posteriorInputs);
  for (const auto& [name, values] : record.vary) d.anew.push_back(name);
  // Folder, count and seed come from the record and stand whatever happens here. After a failed
  // read members stays empty, which is how DrawnPosteriorSection knows to print that they are not
  // readable.
  study::PosteriorFolder p;
  // The study layer refuses the sweep when its posterior.csv has changed or gone.
  if (std::string fault = study::ReadPosteriorFolder(d.folder, p); !fault.empty()) {
    warnings.push_back(fault + "; the posterior drawn from is not described");
  } else {
    d.members = p.members.values.size();
    d.ess = p.ess;
    d.about = p.about;
    for (const study::PosteriorPair& c : p.correlations)
      d.correlations.push_back(c.a + ", " + c.b + ": " + Short(c.correlation));
  }
  return d;
}

ReportSection DrawnPosteriorSection(const DrawnPosterior& d) {
  std::vector<std::vector<std::string>> rows = {
      {"calibration", d.folder},
      {"cases drawn", std::to_string(d.cases)},
      {"seed", std::to_string(d.seed)},
      {"members of the posterior",
       d.members ? std::to_string(*d.members) + " (effective sample size " + Short(d.ess) + ")"
                 : std::string("(not readable)")},
      {"inputs taken from a member", Joined(d.taken)},
      {"inputs drawn anew", Joined(d.anew)}};
  std::string html = HtmlTable({"item", "value"}, rows);
  html += Paragraph(
      "Each case is a member of the calibration drawn by its weight, paired with "
      "new draws of the inputs varied anew: the runouts follow the calibrated "
      "band, not the prior.");
  for (const std::string& line : d.about) html += Paragraph("The calibration: " + line);
  return {"posterior-sample", "Drawn from a posterior", html};
}

std::string DrawnSensitivityNote(const DrawnPosterior& d) {
  std::string s =
      "The inputs " + Joined(d.taken) + " come together from the posterior's members, and " +
      (d.anew.empty() ? std::string("none is drawn anew") : Joined(d.anew) + " are drawn anew") +
      ": a posterior's inputs correlated among themselves share their influence.";
  // Without correlations, as after a failed read, the sentence is left out.
  if (!d.correlations.empty()) s += " Their correlations: " + Joined(d.correlations) + ".";
  return Paragraph(s);
}

}  // namespace dorv::report
