#pragma once
// Drawing a sample of inputs: distributions by their quantiles, uniform numbers that are the same
// on every machine, and rank correlation imposed on drawn columns.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace dorv {

enum class DistributionKind { Uniform, Normal, Lognormal, Triangular };

// uniform: a = lo, b = hi; normal: a = mean, b = standard deviation; lognormal: a = median,
// b = the geometric standard deviation exp(sigma); triangular: a = lo, b = mode, c = hi.
struct Distribution {
  DistributionKind kind = DistributionKind::Uniform;
  double a = 0, b = 1, c = 0;
};

// The standard normal quantile, to double precision over (0, 1); -inf at 0, +inf at 1.
double NormalQuantile(double p);

// The value below which a share u (0..1) of the distribution lies.
double DistributionQuantile(const Distribution& d, double u);

// Uniform in [0, 1) from the top 53 bits, the same on every platform (unlike the standard
// library's distributions, whose output is the implementation's).
inline double UnitFromBits(std::uint64_t bits) {
  return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

// 0..n-1 in an order of the generator's (Fisher-Yates from the last place down).
std::vector<int> Shuffled(int n, std::mt19937_64& rng);

// Cholesky factor L (row-major, lower) of the symmetric k x k matrix m = L L^T; false when m is
// not positive definite.
bool CholeskyLower(const std::vector<double>& m, std::size_t k, std::vector<double>& lower);

// Rank correlation for normal scores: the Pearson correlation 2 sin(pi rho / 6) whose normal
// pair has Spearman's rho.
double NormalScoreCorrelation(double spearman);

// The rank correlations `target` (k x k, row-major) and their normal scores' correlations are
// both positive definite: what ImanConover can impose.
bool RankCorrelationPositiveDefinite(const std::vector<double>& target, std::size_t k);

// Iman and Conover (1982): reorders the values of each column (all of one length) so that their
// rank correlations approach `target` (k x k, row-major, unit diagonal), each column keeping its
// values. Normal scores are permuted at random, given the target's correlation through their
// Cholesky factors, and each column takes their ranks. False, nothing reordered, when the target
// is not (RankCorrelationPositiveDefinite).
bool ImanConover(std::vector<std::vector<double>>& columns, const std::vector<double>& target,
                 std::mt19937_64& rng);

}  // namespace dorv
