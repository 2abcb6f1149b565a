/*
 * Works on a profile held as points ordered by location: bridges missing elevations with straight
 * lines, averages over a moving window, and thins out points that a straight line reproduces.
 * FillGaps steps through the gaps that FirstGap finds. Smooth and Simplify calculate with the
 * elevations as they stand, so gaps have to be filled before either runs. The interpolations
 * divide by differences of location, which must therefore not be zero.
 */
#include "app/bed/ProfileShaping.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dorv::bed {

namespace {

// NaN marks a missing elevation; an infinite one counts as missing too.
bool HasElevation(const PathPoint& p) { return std::isfinite(p.elevation); }

}  // namespace

bool Gap::Bounded() const { return std::isfinite(from) && std::isfinite(to); }

Gap FirstGap(const std::vector<PathPoint>& points, std::size_t from) {
  Gap gap;
  std::size_t k = from;
  while (k < points.size() && HasElevation(points[k])) ++k;
  // With no gap left this equals points.size(), which callers test for; from and to then stay 0.
  gap.first = k;
  if (k >= points.size()) return gap;
  std::size_t after = k;
  while (after < points.size() && !HasElevation(points[after])) ++after;
  gap.from = k > 0 ? points[k - 1].location : NAN;
  gap.to = after < points.size() ? points[after].location : NAN;
  return gap;
}

Gap FillGaps(std::vector<PathPoint>& points, double longest, std::size_t& filled) {
  filled = 0;
  for (Gap gap = FirstGap(points); gap.first < points.size(); gap = FirstGap(points, gap.first)) {
    // A gap exactly as long as the limit is refused: bounds at 0 and 20 need a limit above 20.
    if (!gap.Bounded() || !(gap.Length() < longest)) return gap;
    const PathPoint& a = points[gap.first - 1];
    std::size_t k = gap.first;
    while (!HasElevation(points[k])) ++k;
    const PathPoint& b = points[k];
    for (std::size_t i = gap.first; i < k; ++i) {
      const double t = (points[i].location - a.location) / (b.location - a.location);
      points[i].elevation = a.elevation + (b.elevation - a.elevation) * t;
      ++filled;
    }
  }
  Gap none;
  none.first = points.size();
  return none;
}

// Uses a running integral, so each mean is a difference of two lookups. For elevations 0, 10, 0 at
// 0, 10, 20 and a window of 10, the middle point gets (87.5 - 12.5) / 10 = 7.5.
void Smooth(std::vector<PathPoint>& points, double window) {
  const std::size_t n = points.size();
  if (n < 2) return;
  // The integral of the profile from its first point to each point.
  std::vector<double> integral(n, 0.0);
  for (std::size_t k = 1; k < n; ++k) {
    integral[k] = integral[k - 1] + (points[k - 1].elevation + points[k].elevation) / 2 *
                                        (points[k].location - points[k - 1].location);
  }
  const auto integralTo = [&](double x) {
    const auto it = std::upper_bound(points.begin(), points.end(), x,
                                     [](double s, const PathPoint& p) { return s < p.location; });
    std::size_t j = static_cast<std::size_t>(it - points.begin());
    if (j == 0) return 0.0;
    if (j >= n) return integral[n - 1];
    const PathPoint& a = points[j - 1];
    const PathPoint& b = points[j];
    const double d = x - a.location;
    const double zx = a.elevation + (b.elevation - a.elevation) * (d / (b.location - a.location));
    return integral[j - 1] + (a.elevation + zx) / 2 * d;
  };
  std::vector<double> mean(n);
  for (std::size_t k = 0; k < n; ++k) {
    // The window must be positive, since hi - lo is the divisor below.
    const double lo = std::max(points[k].location - window / 2, points.front().location);
    const double hi = std::min(points[k].location + window / 2, points.back().location);
    mean[k] = (integralTo(hi) - integralTo(lo)) / (hi - lo);
  }
  // Written back only now because integralTo reads the original elevations. Adding 0.0 turns -0
  // into 0.
  for (std::size_t k = 0; k < n; ++k) points[k].elevation = mean[k] + 0.0;
}

std::vector<PathPoint> Simplify(const std::vector<PathPoint>& points, double tolerance) {
  const std::size_t n = points.size();
  if (n <= 2) return points;
  std::vector<bool> keep(n, false);
  keep.front() = keep.back() = true;
  // A stack of index pairs still to be examined replaces recursion.
  std::vector<std::pair<std::size_t, std::size_t>> spans{{0, n - 1}};
  while (!spans.empty()) {
    const auto [a, b] = spans.back();
    spans.pop_back();
    const PathPoint& pa = points[a];
    const PathPoint& pb = points[b];
    double worst = -1;
    std::size_t at = a;
    for (std::size_t i = a + 1; i < b; ++i) {
      const double t = (points[i].location - pa.location) / (pb.location - pa.location);
      const double off =
          std::fabs(points[i].elevation - (pa.elevation + (pb.elevation - pa.elevation) * t));
      if (off > worst) {
        worst = off;
        at = i;
      }
    }
    // at stays a when the span has no inner points.
    if (at == a || !(worst > tolerance)) continue;
    keep[at] = true;
    spans.emplace_back(a, at);
    spans.emplace_back(at, b);
  }
  std::vector<PathPoint> kept;
  for (std::size_t k = 0; k < n; ++k) {
    if (keep[k]) kept.push_back(points[k]);
  }
  return kept;
}

}  // namespace dorv::bed
