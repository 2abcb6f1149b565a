/*
 * Turns a sweep's cases into hazard figures and writes them as CSV. SampleOf first sorts the cases
 * into those with a deposit and those counted apart, and the exceedance table is written from that
 * sample. The envelope works from final profiles instead, and the sensitivities go back to the
 * summary itself. A figure that cannot be worked out is carried as NaN and becomes an empty field
 * in the tables.
 */
#include "results/Hazard.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "results/ShownCurves.h"

namespace dorv {

// The band is centred on a share pulled towards one half, which is why it keeps a width at the
// ends. For 0 of 10 at the default z, centre and half are both about 0.106, so the band runs from
// 0 to about 0.213. No cases gives NaN rather than a division by zero.
Proportion WilsonProportion(std::size_t count, std::size_t cases, double z) {
  Proportion r;
  r.count = count;
  r.cases = cases;
  if (cases == 0) {
    r.p = r.lo = r.hi = std::nan("");
    return r;
  }
  const double n = static_cast<double>(cases);
  const double p = static_cast<double>(count) / n;
  const double z2 = z * z;
  const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
  const double half = z / (1 + z2 / n) * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
  r.p = p;
  r.lo = std::max(0.0, centre - half);
  r.hi = std::min(1.0, centre + half);
  // The bounds are exact where the share is: nothing below none, nothing above all.
  if (count == 0) r.lo = 0;
  // Rounding could leave the bound a hair inside 1, so it is set outright.
  if (count == cases) r.hi = 1;
  return r;
}

// Each case lands in exactly one of runout, unsound, refused and other, so their sizes add up to
// the number of cases. `runout`, `front` and `soundNames` grow together: one index is one case in
// all three. `outOfGas` repeats names already in `soundNames` and must not be added to a total.
HazardSample SampleOf(const SweepSummary& summary) {
  HazardSample s;
  for (const SweepSummary::Case& c : summary.cases) {
    if (c.outcome == kUnsound) {
      s.unsound.push_back(c.name);
    } else if (IsRefusal(c.outcome)) {
      s.refused.push_back(c.name);
    } else if ((c.outcome == kComplete || c.outcome == kOutOfGas) && std::isfinite(c.runout)) {
      s.runout.push_back(c.runout);
      s.front.push_back(summary.Measure(c, "front_m"));
      s.soundNames.push_back(c.name);
      if (c.outcome == kOutOfGas) s.outOfGas.push_back(c.name);
    } else {
      // Stopped before its end, an outcome of no known kind, or no runout: no deposit to count.
      s.other.push_back(c.name);
    }
  }
  return s;
}

// Values that are not finite leave the denominator too: of 1, 2 and NaN at x = 2, the strict share
// is 0 of 2 and the other 1 of 2.
Proportion ExceedanceAt(const std::vector<double>& values, double x, bool strict) {
  std::size_t n = 0, k = 0;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    ++n;
    if (strict ? v > x : v >= x) ++k;
  }
  return WilsonProportion(k, n);
}

// For 1, 2, 2, 3 the strict shares at 1, 2 and 3 are 3/4, 1/4 and 0/4; the reaching ones are 4/4,
// 3/4 and 1/4. Values that are not finite are dropped before the sort, as a NaN has no place in
// its order.
std::vector<ExceedancePoint> Exceedance(const std::vector<double>& values, bool strict) {
  std::vector<double> sorted;
  for (double v : values) {
    if (std::isfinite(v)) sorted.push_back(v);
  }
  std::sort(sorted.begin(), sorted.end());
  std::vector<ExceedancePoint> out;
  const std::size_t n = sorted.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && sorted[i] == sorted[i - 1]) continue;
    std::size_t j = i;
    while (j < n && sorted[j] == sorted[i]) ++j;
    // Those above sorted[i] start at j; those reaching it at i.
    out.push_back({sorted[i], WilsonProportion(strict ? n - j : n - i, n)});
  }
  return out;
}

// The values must already be ascending and q within 0..1. For 1, 2, 3, 4 and q = 0.95, h is 2.85,
// so the result lies 0.85 of the way from 3 to 4: 3.85. At q = 1 `lo` is the last index, and the
// limit on `hi` keeps it there.
double Quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return std::nan("");
  const double h = (static_cast<double>(sorted.size()) - 1) * q;
  const std::size_t lo = static_cast<std::size_t>(std::floor(h));
  const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
  return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

// Sorts indices rather than values, so that each rank goes back to its value's own place: 10, 20,
// 20, 30 gives 1, 2.5, 2.5, 4. The values must hold no NaN, which would break the ordering;
// Spearman filters its pairs first.
std::vector<double> Ranks(const std::vector<double>& values) {
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  std::vector<double> ranks(values.size());
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    while (j < order.size() && values[order[j]] == values[order[i]]) ++j;
    // Ranks i+1 .. j shared: their mean.
    const double mean = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2;
    for (std::size_t k = i; k < j; ++k) ranks[order[k]] = mean;
    i = j;
  }
  return ranks;
}

// A pair with either side not finite is dropped before ranking, so that the ranks run from 1 to
// the number of pairs kept, as the shared mean below requires.
RankCorrelation Spearman(const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<double> a, b;
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    if (std::isfinite(x[i]) && std::isfinite(y[i])) {
      a.push_back(x[i]);
      b.push_back(y[i]);
    }
  }
  RankCorrelation r;
  r.pairs = a.size();
  r.rho = std::nan("");
  if (a.size() < 3) return r;
  const std::vector<double> ra = Ranks(a), rb = Ranks(b);
  // Both rank sets have the same mean, (n + 1) / 2.
  const double mean = (static_cast<double>(a.size()) + 1) / 2;
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < ra.size(); ++i) {
    sab += (ra[i] - mean) * (rb[i] - mean);
    saa += (ra[i] - mean) * (ra[i] - mean);
    sbb += (rb[i] - mean) * (rb[i] - mean);
  }
  // On a constant side every rank equals the mean and the sum of squares is 0; returning here
  // keeps rho NaN without dividing by it.
  if (saa == 0 || sbb == 0) return r;
  r.rho = sab / std::sqrt(saa * sbb);
  return r;
}

}  // namespace dorv

namespace dorv {

namespace {

// Linear between the nodes, none outside them.
double DepthAt(const ProfileBlock& b, double x) {
  // The nodes must ascend in x for the binary search. A lookup between nodes at 0 and 10 with
  // depths 2 and 4 gives 3 at x = 5.
  const std::size_t n = std::min(b.x.size(), b.depth.size());
  if (n == 0 || x < b.x.front() || x > b.x[n - 1]) return 0;
  const auto it = std::upper_bound(b.x.begin(), b.x.begin() + static_cast<long>(n), x);
  // No node lies beyond x, so x is the last node itself and there is no segment to its right.
  if (it == b.x.begin() + static_cast<long>(n)) return b.depth[n - 1];
  const std::size_t i = static_cast<std::size_t>(it - b.x.begin());
  if (i == 0) return b.depth[0];
  const double x0 = b.x[i - 1], x1 = b.x[i];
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
  // Without a finite node `lo` stays above `hi`, and a single point would divide by zero in the
  // grid step; both give an empty envelope with no profiles.
  if (!(lo < hi) || points < 2) return e;
  e.profiles = finals.size();
  std::vector<double> at(finals.size());
  for (std::size_t i = 0; i < points; ++i) {
    const double x = lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(points - 1);
    // Every profile gives a depth at every grid point, 0 beyond its ends, so the quantiles are
    // over all the profiles and not just those that reach x.
    for (std::size_t k = 0; k < finals.size(); ++k) at[k] = DepthAt(finals[k], x);
    std::sort(at.begin(), at.end());
    e.x.push_back(x);
    e.p05.push_back(Quantile(at, 0.05));
    e.p50.push_back(Quantile(at, 0.50));
    e.p95.push_back(Quantile(at, 0.95));
  }
  return e;
}

}  // namespace dorv

namespace dorv {

// Entries come measure by measure, and within a measure in the order of the inputs. A case needs
// no finite runout here, unlike in SampleOf: Spearman drops missing pairs for each measure, so the
// number of pairs can differ between entries.
std::vector<SensitivityEntry> Sensitivity(const SweepSummary& summary) {
  std::vector<SensitivityEntry> out;
  for (const char* measure : kSensitivityMeasures) {
    std::vector<double> y;
    std::vector<const SweepSummary::Case*> cases;
    for (const SweepSummary::Case& c : summary.cases) {
      // Only cases with a deposit: an unsound one's numbers are no measure of it.
      if (c.outcome != kComplete && c.outcome != kOutOfGas) continue;
      cases.push_back(&c);
      y.push_back(summary.Measure(c, measure));
    }
    for (std::size_t k = 0; k < summary.inputs.size(); ++k) {
      std::vector<double> x;
      // Each case's values must run parallel to `summary.inputs`, as k indexes both.
      for (const SweepSummary::Case* c : cases) x.push_back(c->values[k]);
      out.push_back({summary.inputs[k], measure, Spearman(x, y)});
    }
  }
  return out;
}

namespace {

// The shortest text that reads back as the same double, whatever the locale; 64 characters are
// ample for it.
std::string Num(double v) {
  if (!std::isfinite(v)) return {};
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string ExceedanceCsv(const HazardSample& sample, const ThicknessEnvelope* envelope) {
  return ExceedanceCsv(sample, ShownCurvesOf(sample), envelope);
}

// Every row keeps the header's seven columns, blanks included. A null `envelope` leaves its rows
// out.
std::string ExceedanceCsv(const HazardSample& sample, const ShownCurves& curves,
                          const ThicknessEnvelope* envelope) {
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
    // The total adds the four groups that share out the cases; the out-of-gas ones are already
    // among the runouts.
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
  return s;
}

std::string SensitivityCsv(const std::vector<SensitivityEntry>& entries) {
  std::string s = "input,measure,spearman,cases\n";
  for (const SensitivityEntry& e : entries) {
    s += e.input + ',' + e.measure + ',' + Num(e.r.rho) + ',' + std::to_string(e.r.pairs) + '\n';
  }
  return s;
}

}  // namespace dorv
