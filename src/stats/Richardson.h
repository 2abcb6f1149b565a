#pragma once
// Richardson's extrapolation of a value computed at a step h and at h/2 (and h/4) to a step of
// nothing, for a method of order p in the step: the error at h is (f(h) - f(h/2)) / (1 - 2^-p).

namespace dorv {

struct StepEstimate {
  double difference;    // f(h) - f(h/2)
  double extrapolated;  // the value at no step
  double error;         // f(h) less the value at no step
  double order = 1;     // assumed, or observed from a third value; NaN where it shows none
};

// First order: the error twice the difference, the extrapolation f(h/2) + (f(h/2) - f(h)).
inline StepEstimate FirstOrderEstimate(double full, double half) {
  return {full - half, half + (half - full), 2 * (full - half)};
}

// The order observed from d1 = f(h) - f(h/2) and d2 = f(h/2) - f(h/4), 2^p = d1 / d2, the error
// d1 / (1 - 2^-p). Where the differences do not shrink as a converging method's do (d2 / d1 not
// between 0 and 1), the order is NaN and the estimate the first-order one.
StepEstimate ObservedOrderEstimate(double full, double half, double quarter);

}  // namespace dorv
