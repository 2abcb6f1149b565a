/*
 * Turns uniform numbers into values of a distribution through its quantile function, and reorders
 * finished columns of values so that their ranks correlate as asked. Randomness enters only
 * through the generator the caller passes to Shuffled or ImanConover, and no state is kept between
 * calls. ImanConover ties the pieces together: it takes scores from NormalQuantile, permutes them
 * with Shuffled, and swaps their chance correlation for the wanted one with two factors from
 * CholeskyLower.
 */
#include "stats/Sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

namespace dorv {

// Wichura, M. J. (1988), Algorithm AS 241: The percentage points of the normal distribution,
// Applied Statistics 37(3), 477-484: PPND16, rational approximations good to about 1e-16.
double NormalQuantile(double p) {
  // The negated comparison also catches NaN, so NaN and numbers below 0 give NaN while exactly 0
  // gives minus infinity.
  if (!(p > 0)) return p == 0 ? -std::numeric_limits<double>::infinity() : NAN;
  if (!(p < 1)) return p == 1 ? std::numeric_limits<double>::infinity() : NAN;
  const double q = p - 0.5;
  if (std::fabs(q) <= 0.425) {
    const double r = 0.180625 - q * q;
    return q *
           (((((((r * 2509.0809287301226727 + 33430.575583588128105) * r + 67265.770927008700853) *
                    r +
                45921.953931549871457) *
                   r +
               13731.693765509461125) *
                  r +
              1971.5909503065514427) *
                 r +
             133.14166789178437745) *
                r +
            3.387132872796366608) /
           (((((((r * 5226.495278852545925 + 28729.085735721942674) * r + 39307.89580009271061) *
                    r +
                21213.794301586595867) *
                   r +
               5394.1960214247511077) *
                  r +
              687.1870074920579083) *
                 r +
             42.313330701600911252) *
                r +
            1.);
  }
  // Both tails work on the smaller of p and 1 - p, and the sign is put back at the end. The split
  // at r = 5 is a tail probability of exp(-25), about 1.4e-11.
  double r = std::sqrt(-std::log(q < 0 ? p : 1 - p));
  double value;
  if (r <= 5) {
    r -= 1.6;
    value = (((((((r * 7.7454501427834140764e-4 + .0227238449892691845833) * r +
                  .24178072517745061177) *
                     r +
                 1.27045825245236838258) *
                    r +
                3.64784832476320460504) *
                   r +
               5.7694972214606914055) *
                  r +
              4.6303378461565452959) *
                 r +
             1.42343711074968357734) /
            (((((((r * 1.05075007164441684324e-9 + 5.475938084995344946e-4) * r +
                  .0151986665636164571966) *
                     r +
                 .14810397642748007459) *
                    r +
                .68976733498510000455) *
                   r +
               1.6763848301838038494) *
                  r +
              2.05319162663775882187) *
                 r +
             1.);
  } else {
    r -= 5;
    value = (((((((r * 2.01033439929228813265e-7 + 2.71155556874348757815e-5) * r +
                  .0012426609473880784386) *
                     r +
                 .026532189526576123093) *
                    r +
                .29656057182850489123) *
                   r +
               1.7848265399172913358) *
                  r +
              5.4637849111641143699) *
                 r +
             6.6579046435011037772) /
            (((((((r * 2.04426310338993978564e-15 + 1.4215117583164458887e-7) * r +
                  1.8463183175100546818e-5) *
                     r +
                 7.868691311456132591e-4) *
                    r +
                .0148753612908506148525) *
                   r +
               .13692988092273580531) *
                  r +
              .59983220655588793769) *
                 r +
             1.);
  }
  return q < 0 ? -value : value;
}

double DistributionQuantile(const Distribution& d, double u) {
  switch (d.kind) {
    case DistributionKind::Uniform: return d.a + (d.b - d.a) * u;
    case DistributionKind::Normal: return d.a + d.b * NormalQuantile(u);
    case DistributionKind::Lognormal: return d.a * std::exp(std::log(d.b) * NormalQuantile(u));
    case DistributionKind::Triangular: {
      // left is the share below the mode. With a = 0, b = 2, c = 10 it is 0.2: u = 0.05 gives
      // sqrt(0.05 * 10 * 2) = 1, and u = 0.8 gives 10 - sqrt(0.2 * 10 * 8) = 6. When a, b and c
      // coincide left is NaN, the comparison fails and the second formula returns c.
      const double width = d.c - d.a, left = (d.b - d.a) / width;
      if (u < left) return d.a + std::sqrt(u * width * (d.b - d.a));
      return d.c - std::sqrt((1 - u) * width * (d.c - d.b));
    }
  }
  return NAN;
}

std::vector<int> Shuffled(int n, std::mt19937_64& rng) {
  std::vector<int> order(static_cast<std::size_t>(std::max(n, 0)));
  std::iota(order.begin(), order.end(), 0);
  for (int i = n - 1; i > 0; --i) {
    // UnitFromBits stays below 1, so j lies in 0..i. Each place takes one generator value, so the
    // state left behind depends on n alone.
    const auto j = static_cast<int>(UnitFromBits(rng()) * (i + 1));
    std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
  }
  return order;
}

// Reads only the lower triangle of m. lower is cleared first, so it must not be the same vector as
// m, and after false it holds a partial factor.
bool CholeskyLower(const std::vector<double>& m, std::size_t k, std::vector<double>& lower) {
  lower.assign(k * k, 0.0);
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      double sum = m[i * k + j];
      for (std::size_t p = 0; p < j; ++p) sum -= lower[i * k + p] * lower[j * k + p];
      if (i == j) {
        // The bound is absolute, so a matrix of very small variances is refused too; NaN fails the
        // test as well.
        if (!(sum > 1e-12)) return false;
        lower[i * k + i] = std::sqrt(sum);
      } else {
        lower[i * k + j] = sum / lower[j * k + j];
      }
    }
  }
  return true;
}

double NormalScoreCorrelation(double spearman) {
  return 2 * std::sin(std::numbers::pi * spearman / 6);
}

namespace {

std::vector<double> ScoreCorrelations(const std::vector<double>& target, std::size_t k) {
  std::vector<double> scores(target.size());
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = 0; j < k; ++j) {
      scores[i * k + j] = i == j ? 1.0 : NormalScoreCorrelation(target[i * k + j]);
    }
  }
  return scores;
}

}  // namespace

bool RankCorrelationPositiveDefinite(const std::vector<double>& target, std::size_t k) {
  std::vector<double> lower;
  // The size is tested first because CholeskyLower indexes without a bound. The mapping to score
  // correlations works entry by entry and can lose positive definiteness, so both matrices are
  // factored.
  return target.size() == k * k && CholeskyLower(target, k, lower) &&
         CholeskyLower(ScoreCorrelations(target, k), k, lower);
}

bool ImanConover(std::vector<std::vector<double>>& columns, const std::vector<double>& target,
                 std::mt19937_64& rng) {
  const std::size_t k = columns.size();
  if (!RankCorrelationPositiveDefinite(target, k)) return false;
  if (k < 2) return true;
  const std::size_t n = columns[0].size();
  if (n < 2) return true;
  // van der Waerden scores, each column in an order of its own.
  std::vector<double> score(n);
  for (std::size_t r = 0; r < n; ++r) {
    // Dividing by n + 1 keeps p off 0 and 1, where the quantile is infinite: three rows give p =
    // 0.25, 0.5, 0.75 and scores of about -0.674, 0, 0.674.
    score[r] = NormalQuantile(static_cast<double>(r + 1) / static_cast<double>(n + 1));
  }
  std::vector<double> x(n * k);  // row-major
  for (std::size_t j = 0; j < k; ++j) {
    const std::vector<int> order = Shuffled(static_cast<int>(n), rng);
    for (std::size_t r = 0; r < n; ++r) x[r * k + j] = score[static_cast<std::size_t>(order[r])];
  }
  // The scores' own correlation E = Q Q^T is taken out and the target's P P^T put in:
  // x* = P Q^-1 x, row by row. The scores have mean zero and one sum of squares.
  std::vector<double> e(k * k);
  // Every column of x is a permutation of score, so this one sum normalises all of e.
  const double squares = std::inner_product(score.begin(), score.end(), score.begin(), 0.0);
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = 0; j < k; ++j) {
      double sum = 0;
      for (std::size_t r = 0; r < n; ++r) sum += x[r * k + i] * x[r * k + j];
      e[i * k + j] = sum / squares;
    }
  }
  std::vector<double> p, q;
  CholeskyLower(ScoreCorrelations(target, k), k, p);
  // Fewer rows than make E positive definite: the scores are taken as uncorrelated.
  const bool unmix = CholeskyLower(e, k, q);
  std::vector<double> y(k), mixed(n * k);
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t i = 0; i < k; ++i) {
      double sum = x[r * k + i];
      if (unmix) {
        // Forward substitution solves Q y = x for this row; y[c] for c < i must already be final,
        // hence the ascending order.
        for (std::size_t c = 0; c < i; ++c) sum -= q[i * k + c] * y[c];
        sum /= q[i * k + i];
      }
      y[i] = sum;
    }
    for (std::size_t i = 0; i < k; ++i) {
      double sum = 0;
      // P is lower triangular, so column i mixes in only columns up to i, and the first column
      // keeps its random order.
      for (std::size_t c = 0; c <= i; ++c) sum += p[i * k + c] * y[c];
      mixed[r * k + i] = sum;
    }
  }
  // Each column's values, sorted, take the places of the mixed scores' ranks.
  std::vector<std::size_t> rows(n);
  for (std::size_t j = 0; j < k; ++j) {
    std::vector<double> sorted = columns[j];
    std::sort(sorted.begin(), sorted.end());
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    // Ties keep row order, which makes the result repeatable. For values 5, 9, 1 and mixed scores
    // 0.2, -1, 0.7 the rows sort as 1, 0, 2, and the column becomes 5, 1, 9.
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
      return mixed[a * k + j] < mixed[b * k + j];
    });
    for (std::size_t rank = 0; rank < n; ++rank) columns[j][rows[rank]] = sorted[rank];
  }
  return true;
}

}  // namespace dorv
