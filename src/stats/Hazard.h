#pragma once
// What a sample says of the hazard: the probability that a measure exceeds a value, with its
// binomial band, quantiles, and the rank correlation of inputs with measures.

#include <cstddef>
#include <vector>

namespace dorv {

// The two-sided 90 % normal quantile, z of 0.95.
inline constexpr double kZ90 = 1.6448536269514722;

// A proportion of `count` out of `cases` with its Wilson score interval: it stays within [0, 1]
// and keeps a width at 0 and at `cases`, where the plain normal interval collapses.
struct Proportion {
  std::size_t count = 0, cases = 0;
  double p = 0, lo = 0, hi = 1;  // all NaN when there is no case
};
Proportion WilsonProportion(std::size_t count, std::size_t cases, double z = kZ90);

// P(value > x) (strict) or P(value >= x) at each distinct value of the sample, ascending.
struct ExceedancePoint {
  double x = 0;
  Proportion share;
};
std::vector<ExceedancePoint> Exceedance(const std::vector<double>& values, bool strict);
// One point: how many of `values` exceed `x` (or reach it).
Proportion ExceedanceAt(const std::vector<double>& values, double x, bool strict);

// The q-quantile (0..1) of sorted values, linear between order statistics (Hyndman and Fan's
// type 7, as R's default); NaN for no value.
double Quantile(const std::vector<double>& sorted, double q);

// Ranks from 1, ties given the mean of the ranks they share.
std::vector<double> Ranks(const std::vector<double>& values);
// Spearman's rank correlation over the pairs where both are finite: the Pearson correlation of
// their ranks, ties averaged. NaN with fewer than three pairs or a constant side.
struct RankCorrelation {
  double rho = 0;
  std::size_t pairs = 0;
};
RankCorrelation Spearman(const std::vector<double>& x, const std::vector<double>& y);

}  // namespace dorv
