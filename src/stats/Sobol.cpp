/*
 * Estimates how much of a measure's variance each input accounts for, with intervals. Rows with a
 * missing value are dropped first. The point estimates then come from one pass of IndicesOver over
 * the identity row list, and the draws from further passes over random row lists. Interval turns
 * each input's draws into bounds. The variance is recomputed on every pass, so numerator and
 * denominator describe the same rows.
 */
#include "stats/Sobol.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "stats/Hazard.h"
#include "stats/Sampling.h"

namespace dorv {

namespace {

// The indices over the rows `rows` (indices into the usable rows, repeats allowed).
struct Point {
  std::vector<double> first, total;
};

Point IndicesOver(const std::vector<const double*>& a, const std::vector<const double*>& b,
                  const std::vector<std::vector<const double*>>& ab,
                  const std::vector<std::size_t>& rows, double* variance) {
  const std::size_t n = rows.size(), k = ab.size();
  double mean = 0;
  for (std::size_t r : rows) mean += *a[r] + *b[r];
  mean /= static_cast<double>(2 * n);
  double squares = 0;
  for (std::size_t r : rows) {
    squares += (*a[r] - mean) * (*a[r] - mean) + (*b[r] - mean) * (*b[r] - mean);
  }
  // A measure the same in every case has no variance to share out, however the sums round.
  bool constant = true;
  // Exact comparison is intended: rounding in the mean could leave tiny nonzero squares for equal
  // values. With no rows the loop never reads rows[0].
  for (std::size_t r : rows) constant = constant && *a[r] == *a[rows[0]] && *b[r] == *a[rows[0]];
  // A NaN here carries through the divisions below into every index of this pass.
  const double v = n > 0 && !constant ? squares / static_cast<double>(2 * n - 1) : NAN;
  if (variance) *variance = v;
  Point p;
  for (std::size_t i = 0; i < k; ++i) {
    double first = 0, total = 0;
    for (std::size_t r : rows) {
      const double fa = *a[r], fb = *b[r], fabi = *ab[i][r];
      // Rows (fa, fb, fabi) of (1, 3, 3) and (3, 1, 1) give v = 4/3, first = 4/2/v = 1.5 and total
      // = 8/2/(2v) = 1.5: small samples can exceed 1.
      first += fb * (fabi - fa);
      total += (fa - fabi) * (fa - fabi);
    }
    p.first.push_back(first / static_cast<double>(n) / v);
    p.total.push_back(total / static_cast<double>(n) / (2 * v));
  }
  return p;
}

Estimate Interval(double value, std::vector<double>& draws) {
  // Resamples with a constant measure give NaN, which would also break the ordering std::sort
  // relies on.
  std::erase_if(draws, [](double x) { return !std::isfinite(x); });
  std::sort(draws.begin(), draws.end());
  if (draws.empty()) return {value, NAN, NAN};
  return {value, Quantile(draws, 0.05), Quantile(draws, 0.95)};
}

}  // namespace

SobolResult SobolIndices(const std::vector<double>& fA, const std::vector<double>& fB,
                         const std::vector<std::vector<double>>& fAB, int resamples,
                         std::uint64_t seed) {
  const std::size_t k = fAB.size();
  SobolResult result;
  result.inputs.resize(k);
  // Only rows whose every case has a value: a row without one of them breaks the estimator.
  std::vector<const double*> a, b;
  std::vector<std::vector<const double*>> ab(k);
  for (std::size_t r = 0; r < fA.size(); ++r) {
    bool usable = r < fB.size() && std::isfinite(fA[r]) && std::isfinite(fB[r]);
    for (std::size_t i = 0; i < k && usable; ++i)
      usable = r < fAB[i].size() && std::isfinite(fAB[i][r]);
    if (!usable) {
      ++result.dropped;
      continue;
    }
    // The pointers refer to the caller's vectors, and position r means the same design row in a, b
    // and each ab[i].
    a.push_back(&fA[r]);
    b.push_back(&fB[r]);
    for (std::size_t i = 0; i < k; ++i) ab[i].push_back(&fAB[i][r]);
  }
  const std::size_t n = a.size();
  result.rows = n;
  // Resampling a single row could only repeat it, so no spread would show.
  if (n < 2) {
    result.variance = NAN;
    for (SobolIndex& s : result.inputs) s = {{NAN, NAN, NAN}, {NAN, NAN, NAN}};
    return result;
  }
  std::vector<std::size_t> rows(n);
  for (std::size_t r = 0; r < n; ++r) rows[r] = r;
  const Point whole = IndicesOver(a, b, ab, rows, &result.variance);
  std::vector<std::vector<double>> first(k), total(k);
  std::mt19937_64 rng(seed);
  for (int m = 0; m < resamples; ++m) {
    for (std::size_t& r : rows) {
      // The cap keeps the index in range should the product reach n.
      r = std::min(n - 1, static_cast<std::size_t>(UnitFromBits(rng()) * static_cast<double>(n)));
    }
    const Point p = IndicesOver(a, b, ab, rows, nullptr);
    for (std::size_t i = 0; i < k; ++i) {
      first[i].push_back(p.first[i]);
      total[i].push_back(p.total[i]);
    }
  }
  for (std::size_t i = 0; i < k; ++i) {
    // Without resamples the draws are empty, so the value stands with NaN bounds.
    result.inputs[i] = {Interval(whole.first[i], first[i]), Interval(whole.total[i], total[i])};
  }
  return result;
}

}  // namespace dorv
