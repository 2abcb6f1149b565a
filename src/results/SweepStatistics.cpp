/*
 * Turns the summary of a sweep, and the final profiles of its cases where they were kept, into
 * statistics and into the text and CSV that report them. SampleOf comes first: its sample feeds
 * the location shares, the reach line, the envelope and the exceedance table. The two sensitivity
 * routes read the summary directly instead and take every complete or out-of-gas case, even one
 * without a finite runout that SampleOf sets aside. SobolSensitivityCsv then joins the results of
 * both routes line by line. No state is kept between calls, and the tables are returned as text
 * for the caller to write.
 */
#include "results/SweepStatistics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "formats/FileOps.h"
#include "formats/NumberFormat.h"
#include "formats/Numbers.h"
#include "results/ShownCurves.h"

namespace dorv {

// Puts each case into exactly one of four groups: sound, unsound, refused or other. The order of
// the tests decides, so an unsound case is never looked at as a refusal. The group sizes therefore
// add up to the number of cases, which the total in ExceedanceCsv relies on.
HazardSample SampleOf(const SweepSummary& summary) {
  HazardSample s;
  for (const SweepSummary::Case& c : summary.cases) {
    if (c.outcome == kUnsound) {
      s.unsound.push_back(c.name);
    } else if (IsRefusal(c.outcome)) {
      s.refused.push_back(c.name);
    } else if ((c.outcome == kComplete || c.outcome == kOutOfGas) && std::isfinite(c.runout)) {
      // runout, front and soundNames grow together, so one index means the same case in all three.
      // Only the runout was tested for being finite; the front is stored as Measure gives it.
      s.runout.push_back(c.runout);
      s.front.push_back(summary.Measure(c, "front_m"));
      s.soundNames.push_back(c.name);
      // outOfGas and endTime are marks on sound cases, not groups of their own: a case listed here
      // is in soundNames too and must not be added to a total again.
      if (c.outcome == kOutOfGas) s.outOfGas.push_back(c.name);
      if (c.outcome == kComplete && (c.stopReason == "end_time" || c.stopReason.empty())) {
        s.endTime.push_back(c.name);
      }
    } else {
      // Stopped before its end, an outcome of no known kind, or no runout: no deposit to count.
      s.other.push_back(c.name);
    }
  }
  return s;
}

std::vector<LocationShare> LocationShares(const HazardSample& sample,
                                          const std::vector<NamedLocation>& locations) {
  std::vector<LocationShare> shares;
  // The shares keep the order of the locations. The false belongs with the >= that ReachLine
  // prints.
  for (const NamedLocation& l : locations)
    shares.push_back({l, ExceedanceAt(sample.front, l.x, false)});
  return shares;
}

namespace {

std::string Fixed3(double v) {
  if (!std::isfinite(v)) return "n/a";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

}  // namespace

std::string ReachLine(const HazardSample& sample, const LocationShare& share) {
  const Proportion& p = share.share;
  std::string s = share.at.name.empty() ? std::string() : share.at.name + ": ";
  s += "P(front_m >= " + ShortestText(share.at.x) + " m) = ";
  // With no sound case there is no proportion to print, yet the line still goes on to the cases
  // counted apart, which then tell why.
  if (p.cases == 0) {
    s += "unknown (no sound case)";
  } else {
    s += Fixed3(p.p) + " (90 % Wilson band " + Fixed3(p.lo) + " to " + Fixed3(p.hi) + "), " +
         std::to_string(p.count) + " of " + std::to_string(p.cases) + " sound cases";
  }
  return s + "; counted apart: " + std::to_string(sample.unsound.size()) + " unsound, " +
         std::to_string(sample.refused.size()) + " refused, " +
         std::to_string(sample.other.size()) + " without a deposit";
}

namespace {

// Linear between the nodes, none outside them.
double DepthAt(const ProfileBlock& b, double x) {
  // Only nodes that have both a location and a depth count, should the two columns differ in
  // length. The search below needs the locations in ascending order.
  const std::size_t n = std::min(b.x.size(), b.depth.size());
  if (n == 0 || x < b.x.front() || x > b.x[n - 1]) return 0;
  // Finds the first node beyond x, so x lies between nodes i - 1 and i. At the last node itself
  // there is none beyond, and that node's depth is returned. With nodes at 0 and 10 m, depths 2
  // and 4 m and x = 5, i is 1 and the result is 2 + 0.5 * 2 = 3 m.
  const auto it = std::upper_bound(b.x.begin(), b.x.begin() + static_cast<long>(n), x);
  if (it == b.x.begin() + static_cast<long>(n)) return b.depth[n - 1];
  const std::size_t i = static_cast<std::size_t>(it - b.x.begin());
  if (i == 0) return b.depth[0];
  const double x0 = b.x[i - 1], x1 = b.x[i];
  // A depth that is not finite counts as zero here, so that one bad node does not make the
  // interpolated value NaN and upset the sort in EnvelopeOf.
  const double d0 = std::isfinite(b.depth[i - 1]) ? b.depth[i - 1] : 0;
  const double d1 = std::isfinite(b.depth[i]) ? b.depth[i] : 0;
  return x1 > x0 ? d0 + (x - x0) / (x1 - x0) * (d1 - d0) : d1;
}

}  // namespace

ThicknessEnvelope EnvelopeOf(const std::vector<ProfileBlock>& finals, std::size_t points) {
  ThicknessEnvelope e;
  double lo = INFINITY, hi = -INFINITY;
  for (const ProfileBlock& b : finals) {
    for (double x : b.x) {
      if (!std::isfinite(x)) continue;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
  }
  // Without a finite location lo stays above hi, and with a single one they are equal: either way
  // there is no span to lay a grid on. Fewer than two points would make the divisor points - 1
  // below zero or zero. The envelope returned is empty, with profiles at 0.
  if (!(lo < hi) || points < 2) return e;
  e.profiles = finals.size();
  std::vector<double> at(finals.size());
  for (std::size_t i = 0; i < points; ++i) {
    // Both ends are grid points: from 0 to 1000 m with 201 points the step is 1000 / 200 = 5 m.
    const double x = lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(points - 1);
    // Every profile gives a depth at every x, zero where it does not reach, so short deposits pull
    // the quantiles down instead of dropping out of them. Sorting loses the link from k to its
    // profile, which is harmless because the next x refills the whole vector.
    for (std::size_t k = 0; k < finals.size(); ++k) at[k] = DepthAt(finals[k], x);
    std::sort(at.begin(), at.end());
    e.x.push_back(x);
    e.p05.push_back(Quantile(at, 0.05));
    e.p50.push_back(Quantile(at, 0.50));
    e.p95.push_back(Quantile(at, 0.95));
  }
  return e;
}

ThicknessEnvelope KeptEnvelope(const std::string& sweepDir, const HazardSample& sample,
                               std::vector<std::string>& warnings) {
  const std::string cases = JoinPath(sweepDir, "cases");
  if (!IsDirectory(cases)) {
    warnings.push_back("no kept sheets in " + cases +
                       " (dorv-sweep --keep-sheets): the thickness envelope is not drawn");
    return {};
  }
  std::vector<ProfileBlock> finals;
  std::size_t missing = 0;
  for (const std::string& name : sample.soundNames) {
    OutputSheet sheet;
    const std::string path = JoinPath(JoinPath(cases, "case-" + name), "outfile.csv");
    // The tests run from cheap to dear, and ReadOutputSheet answers with an empty text on success.
    // A sheet without blocks counts as missing, which also keeps back() below valid.
    if (!IsRegularFile(path) || !ReadOutputSheet(path, sheet).empty() || sheet.blocks.empty()) {
      ++missing;
      continue;
    }
    // The last block is the final profile. It can be moved out because the sheet belongs to this
    // pass of the loop alone.
    finals.push_back(std::move(sheet.blocks.back()));
  }
  if (missing > 0) {
    warnings.push_back(std::to_string(missing) + " sound case(s) without a readable kept sheet " +
                       "are left out of the thickness envelope");
  }
  // When every sheet is missing both warnings are given, the count above and this one; with no
  // sound case at all, only this one.
  if (finals.empty()) {
    warnings.push_back("no kept sheet could be read: the thickness envelope is not drawn");
    return {};
  }
  return EnvelopeOf(finals);
}

std::vector<SensitivityEntry> Sensitivity(const SweepSummary& summary) {
  std::vector<SensitivityEntry> out;
  for (const char* measure : kSensitivityMeasures) {
    std::vector<double> y;
    std::vector<const SweepSummary::Case*> cases;
    for (const SweepSummary::Case& c : summary.cases) {
      // Only cases with a deposit: an unsound one's numbers are no measure of it.
      if (c.outcome != kComplete && c.outcome != kOutOfGas) continue;
      // cases and y stay in step, so the x built below for each input pairs with the same y. The
      // pointers refer into the summary, which is not changed here.
      cases.push_back(&c);
      y.push_back(summary.Measure(c, measure));
    }
    for (std::size_t k = 0; k < summary.inputs.size(); ++k) {
      std::vector<double> x;
      // Relies on every case holding a value for each input, in the order of summary.inputs.
      for (const SweepSummary::Case* c : cases) x.push_back(c->values[k]);
      out.push_back({summary.inputs[k], measure, Spearman(x, y)});
    }
  }
  return out;
}

namespace {

// A CSV field: empty where there is no number.
std::string Num(double v) { return std::isfinite(v) ? ShortestText(v) : std::string(); }

}  // namespace

std::string ExceedanceCsv(const HazardSample& sample, const ThicknessEnvelope* envelope) {
  return ExceedanceCsv(sample, ShownCurvesOf(sample), envelope);
}

std::string ExceedanceCsv(const HazardSample& sample, const ShownCurves& curves,
                          const ThicknessEnvelope* envelope,
                          const std::vector<LocationShare>& locations) {
  std::string s = "curve,x_m,value,lower_90,upper_90,cases,count\n";
  const auto curve = [&](const char* name, const ShownCurve& shown) {
    for (const ExceedancePoint& e : shown.points) {
      s += std::string(name) + ',' + Num(e.x) + ',' + Num(e.share.p) + ',' + Num(e.share.lo) + ',' +
           Num(e.share.hi) + ',' + std::to_string(e.share.cases) + ',' +
           std::to_string(e.share.count) + '\n';
    }
  };
  curve("runout_exceedance", curves.runout);
  curve("front_reaches", curves.front);
  if (envelope) {
    for (std::size_t i = 0; i < envelope->x.size(); ++i) {
      // The median stands in the value column between its bounds, and the trailing comma leaves
      // the count empty.
      s += "thickness_envelope," + Num(envelope->x[i]) + ',' + Num(envelope->p50[i]) + ',' +
           Num(envelope->p05[i]) + ',' + Num(envelope->p95[i]) + ',' +
           std::to_string(envelope->profiles) + ",\n";
    }
  }
  // Counted apart: the count of each, in the count column, and no value.
  const struct {
    const char* name;
    std::size_t n;
  } apart[] = {{"unsound", sample.unsound.size()},
               {"refused", sample.refused.size()},
               {"no_deposit", sample.other.size()}};
  for (const auto& a : apart) {
    // Five commas skip x, value and both bounds. With 100 sound, 3 unsound, 2 refused and 1 other
    // case the first row is "unsound,,,,,106,3".
    s += std::string(a.name) + ",,,,," +
         std::to_string(sample.runout.size() + sample.unsound.size() + sample.refused.size() +
                        sample.other.size()) +
         ',' + std::to_string(a.n) + '\n';
  }
  for (const auto& [name, shown] : {std::pair{"runout_exceedance", &curves.runout},
                                    std::pair{"front_reaches", &curves.front}}) {
    if (!shown->thinned) continue;
    s += std::string(name) + "_thinned,," + Num(kCurveTolerance) + ",,," +
         std::to_string(shown->exactPoints) + ',' + std::to_string(shown->points.size()) + '\n';
  }
  std::vector<NamedLocation> at;
  for (const LocationShare& l : locations) at.push_back(l.at);
  // Without locations, or with just the plain one, the table keeps its seven columns.
  if (at.empty() || PlainLocation(at)) return s;
  // The rows above take an empty location.
  std::string named;
  named.reserve(s.size() + s.size() / 16);
  for (const char c : s) {
    if (c == '\n') named += ',';
    named += c;
  }
  // The loop has just put a comma before each line end, so the first ",\n" is the end of the
  // header, and the new column's name goes between the two.
  named.insert(named.find(",\n") + 1, "location");
  for (const LocationShare& l : locations) {
    named += "front_reaches_location," + Num(l.at.x) + ',' + Num(l.share.p) + ',' +
             Num(l.share.lo) + ',' + Num(l.share.hi) + ',' + std::to_string(l.share.cases) + ',' +
             std::to_string(l.share.count) + ',' + l.at.name + '\n';
  }
  return named;
}

std::string SensitivityCsv(const std::vector<SensitivityEntry>& entries) {
  std::string s = "input,measure,spearman,cases\n";
  for (const SensitivityEntry& e : entries) {
    s += e.input + ',' + e.measure + ',' + Num(e.r.rho) + ',' + std::to_string(e.r.pairs) + '\n';
  }
  return s;
}

std::vector<SobolEntry> SobolOfSummary(const SweepSummary& summary, int rows) {
  std::vector<SobolEntry> out;
  const std::size_t k = summary.inputs.size();
  const int inputs = static_cast<int>(k);
  for (const char* measure : kSensitivityMeasures) {
    const auto n = static_cast<std::size_t>(std::max(rows, 0));
    // Every place starts as NaN, so a case that is absent or has no deposit leaves a gap that
    // cannot be mistaken for a result of zero.
    std::vector<double> fA(n, NAN), fB(n, NAN);
    std::vector<std::vector<double>> fAB(k, std::vector<double>(n, NAN));
    for (const SweepSummary::Case& c : summary.cases) {
      // Only cases with a deposit: an unsound one's numbers are no measure of it.
      if (c.outcome != kComplete && c.outcome != kOutOfGas) continue;
      int number = 0;
      const char* end = c.name.data() + c.name.size();
      const auto [p, ec] = std::from_chars(c.name.data(), end, number);
      // The name must be a whole number from 1 up, since it alone gives the case its place in the
      // design: "12" counts, "12a" and "0" are passed over.
      if (ec != std::errc() || p != end || number < 1) continue;
      const SaltelliPlace at = SaltelliPlaceOf(number, inputs);
      if (at.row >= rows) continue;
      const double y = summary.Measure(c, measure);
      const auto row = static_cast<std::size_t>(at.row);
      // Blocks 0 and 1 fill fA and fB; block 2 and up belong to input block - 2, so block 3 goes
      // to fAB[1], the second input.
      if (at.block == 0) fA[row] = y;
      if (at.block == 1) fB[row] = y;
      if (at.block >= 2) fAB[static_cast<std::size_t>(at.block - 2)][row] = y;
    }
    out.push_back({measure, SobolIndices(fA, fB, fAB)});
  }
  return out;
}

std::string SobolSensitivityCsv(const std::vector<SensitivityEntry>& entries,
                                const std::vector<SobolEntry>& sobol,
                                const std::vector<std::string>& inputs) {
  const std::string spearman = SensitivityCsv(entries);
  std::string s;
  std::size_t start = 0;
  for (std::size_t line = 0; start < spearman.size(); ++line) {
    const std::size_t nl = spearman.find('\n', start);
    s += spearman.substr(start, nl - start);
    start = nl + 1;
    if (line == 0) {
      s += ",sobol_first,sobol_first_lo90,sobol_first_hi90,sobol_total,sobol_total_lo90,"
           "sobol_total_hi90,sobol_rows,sobol_rows_dropped\n";
      continue;
    }
    const SensitivityEntry& e = entries[line - 1];
    const auto entry = std::find_if(sobol.begin(), sobol.end(),
                                    [&](const SobolEntry& x) { return x.measure == e.measure; });
    const auto input = std::find(inputs.begin(), inputs.end(), e.input) - inputs.begin();
    // An input that is not found gets the index inputs.size(), which is past the end of a result
    // with one index per input. Eight commas then stand for the eight added columns, so every row
    // keeps the same width.
    if (entry == sobol.end() || input >= static_cast<std::ptrdiff_t>(entry->result.inputs.size())) {
      s += ",,,,,,,,\n";
      continue;
    }
    const SobolIndex& x = entry->result.inputs[static_cast<std::size_t>(input)];
    for (const Estimate* est : {&x.first, &x.total}) {
      s += ',' + Num(est->value) + ',' + Num(est->lo) + ',' + Num(est->hi);
    }
    s += ',' + std::to_string(entry->result.rows) + ',' + std::to_string(entry->result.dropped) +
         '\n';
  }
  return s;
}

}  // namespace dorv
