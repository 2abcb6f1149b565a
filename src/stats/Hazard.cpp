/*
 * Describes a sample by exceedance shares, quantiles and rank correlation. Exceedance and
 * ExceedanceAt leave out values that are not finite, count the rest and let WilsonProportion make
 * the share and its band. Spearman drops incomplete pairs, ranks both sides with Ranks and
 * correlates the ranks. Quantile and Ranks filter nothing, so their callers must pass values
 * without NaN.
 */
#include "stats/Hazard.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace dorv {

// `count` must not exceed `cases`, or the root is taken of a negative number. With the default z,
// 0 of 10 gives a band from 0 to about 0.213.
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
  if (count == cases) r.hi = 1;
  return r;
}

Proportion ExceedanceAt(const std::vector<double>& values, double x, bool strict) {
  std::size_t n = 0, k = 0;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    ++n;
    if (strict ? v > x : v >= x) ++k;
  }
  return WilsonProportion(k, n);
}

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
    // For 1, 2, 2, 3 the value 2 has i = 1 and j = 3: one of four lies above it, three of four
    // reach it.
    std::size_t j = i;
    while (j < n && sorted[j] == sorted[i]) ++j;
    // Those above sorted[i] start at j; those reaching it at i.
    out.push_back({sorted[i], WilsonProportion(strict ? n - j : n - i, n)});
  }
  return out;
}

double Quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return std::nan("");
  // `q` must lie in 0..1. For 10, 20, 30, 40 and q = 0.5, h is 1.5 and the result 25. At q = 1 the
  // lower index is already the last, hence the limit on the upper one.
  const double h = (static_cast<double>(sorted.size()) - 1) * q;
  const std::size_t lo = static_cast<std::size_t>(std::floor(h));
  const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
  return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

std::vector<double> Ranks(const std::vector<double>& values) {
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  std::vector<double> ranks(values.size());
  for (std::size_t i = 0; i < order.size();) {
    // Values 5, 3, 5 get ranks 2.5, 1, 2.5. The run always holds its own first element, which is
    // what moves the loop on, and that needs values that equal themselves.
    std::size_t j = i;
    while (j < order.size() && values[order[j]] == values[order[i]]) ++j;
    // Ranks i+1 .. j shared: their mean.
    const double mean = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2;
    for (std::size_t k = i; k < j; ++k) ranks[order[k]] = mean;
    i = j;
  }
  return ranks;
}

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
  // On a constant side every rank equals the mean, and the division would be 0 / 0.
  if (saa == 0 || sbb == 0) return r;
  r.rho = sab / std::sqrt(saa * sbb);
  return r;
}

}  // namespace dorv
