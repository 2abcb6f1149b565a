/*
 * Reduces a long exceedance curve to the points a reader can tell apart, and words a note on what
 * was left out. ShownCurvesOf builds both curves of a sample through ShownExceedance, which passes
 * a curve over the size limit to ThinCurve; points are only picked, never altered. ThinningNote
 * then reads the counts and flags left in the result.
 */
#include "results/ShownCurves.h"

#include <algorithm>
#include <cmath>

#include "formats/NumberFormat.h"

namespace dorv {

// With kCurveTolerance and kCurveTailTolerance the tail term takes over once min(kept, 1 - kept)
// is under 0.05: a kept 0.5 allows 0.001, a kept 0.01 only 0.0002. At 0 or 1 no departure is
// allowed.
double CurveAllowance(double kept, double tolerance, double tail) {
  return std::min(tolerance, tail * std::min(kept, 1 - kept));
}

std::vector<ExceedancePoint> ThinCurve(const std::vector<ExceedancePoint>& exact,
                                       const std::vector<double>& keepAt, double tolerance,
                                       double tail) {
  const std::size_t n = exact.size();
  if (n <= 2) return exact;
  std::vector<bool> forced(n, false);
  forced.front() = forced.back() = true;
  for (double x : keepAt) {
    if (!std::isfinite(x)) continue;
    // With points at 1, 2 and 4, a location of 3 forces both 2 and 4, while a location of 2 forces
    // only itself.
    const auto it = std::lower_bound(exact.begin(), exact.end(), x,
                                     [](const ExceedancePoint& e, double v) { return e.x < v; });
    const std::size_t i = static_cast<std::size_t>(it - exact.begin());
    if (i < n) forced[i] = true;
    if (i > 0 && (i == n || exact[i].x != x)) forced[i - 1] = true;
  }
  const auto departs = [&](const Proportion& a, const Proportion& b) {
    return std::fabs(a.p - b.p) > CurveAllowance(a.p, tolerance, tail) ||
           std::fabs(a.lo - b.lo) > CurveAllowance(a.lo, tolerance, tail) ||
           std::fabs(a.hi - b.hi) > CurveAllowance(a.hi, tolerance, tail);
  };
  // The share and both Wilson bounds fall with x: a point within the tolerance of the last kept
  // one has every point before it within it too.
  std::vector<ExceedancePoint> kept;
  std::size_t last = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Looks one point ahead: i is kept when i + 1 would stray too far from the last kept point.
    // The last index is forced, so exact[i + 1] is not read past the end.
    if (forced[i] || departs(exact[last].share, exact[i + 1].share)) {
      kept.push_back(exact[i]);
      last = i;
    }
  }
  return kept;
}

ShownCurve ShownExceedance(const std::vector<double>& values, bool strict,
                           const std::vector<double>& keepAt) {
  ShownCurve c;
  c.points = Exceedance(values, strict);
  c.exactPoints = c.points.size();
  if (c.exactPoints <= kCurvePointsWhole) return c;
  std::vector<double> sorted;
  for (double v : values) {
    // A NaN would break the ordering that std::sort relies on.
    if (std::isfinite(v)) sorted.push_back(v);
  }
  std::sort(sorted.begin(), sorted.end());
  std::vector<double> keep = keepAt;
  for (int k = 0; k <= 10; ++k) keep.push_back(Quantile(sorted, k / 10.0));
  c.points = ThinCurve(c.points, keep, kCurveTolerance, kCurveTailTolerance);
  c.thinned = true;
  return c;
}

ShownCurves ShownCurvesOf(const HazardSample& sample, const std::vector<double>& keepAt) {
  return {ShownExceedance(sample.runout, true, keepAt),
          ShownExceedance(sample.front, false, keepAt)};
}

std::string ThinningNote(const ShownCurves& curves) {
  const struct {
    const ShownCurve* curve;
    const char* name;
  } named[] = {{&curves.runout, "runout"}, {&curves.front, "front"}};
  std::string which;
  for (const auto& c : named) {
    if (!c.curve->thinned) continue;
    if (!which.empty()) which += ", ";
    which += std::string(c.name) + " curve to " + std::to_string(c.curve->points.size()) + " of " +
             std::to_string(c.curve->exactPoints) + " points";
  }
  if (which.empty()) return {};
  return "Thinned: " + which +
         "; the points kept are exact (the ends, tenths and locations asked for), and none left "
         "out is off the one before by over " +
         ShortestText(kCurveTolerance) + " or " + ShortestText(100 * kCurveTailTolerance) +
         " % of min(P, 1 - P), in P or its band.";
}

}  // namespace dorv
