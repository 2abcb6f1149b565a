/*
 * Starts from the first-order estimate and replaces its order, error and extrapolation only when
 * the differences shrink without changing sign.
 */
#include "stats/Richardson.h"

#include <cmath>

namespace dorv {

StepEstimate ObservedOrderEstimate(double full, double half, double quarter) {
  StepEstimate e = FirstOrderEstimate(full, half);
  const double d1 = e.difference;
  const double d2 = half - quarter;
  const double shrink = d2 / d1;
  // Negated so that NaN, as from three equal values, lands here too. Values 10, 6, 5 pass and give
  // order 2.
  if (!(shrink > 0 && shrink < 1)) {
    e.order = NAN;
    return e;
  }
  // d1 / (1 - 2^-p) with 2^-p = d2 / d1.
  e.order = std::log2(d1 / d2);
  e.error = d1 * d1 / (d1 - d2);
  e.extrapolated = full - e.error;
  return e;
}

}  // namespace dorv
