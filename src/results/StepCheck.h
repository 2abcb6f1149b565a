#pragma once
// An estimate of the time step's error: the same case run again at half the step, and for each
// measure the difference, the estimated error of the run at its step and the value extrapolated
// to a step of nothing. Both schemes are first order in the step: the half step's error is about
// half the full step's, so the difference is about half the full step's error, the error about
// twice the difference, and Richardson's extrapolation half + (half - full). A third run at a
// quarter of the step gives the observed order instead of assuming it.

#include <cmath>
#include <string>
#include <vector>

#include "results/RunEnd.h"
#include "stats/Richardson.h"

namespace dorv {

struct MeasureCheck {
  const char* name;     // the measure's column name: "front_m", ...
  double value;         // at the run's step
  double halfStep;      // at half of it
  double difference;    // value - halfStep
  double extrapolated;  // halfStep + (halfStep - value)
  double error;         // the run's estimated error at its step: value less the value at no step
  double order = 1;     // assumed; observed with a quarter step, NaN where it shows no order
  double quarterStep = NAN;  // at a quarter of the step, when run
};

// The estimated error at the run's step from the difference of a first-order scheme's two runs.
inline double StepErrorOfDifference(double difference) {
  return FirstOrderEstimate(difference, 0).error;
}

// Front, runout, stop time and greatest final thickness of the two runs. Empty when either run
// did not start or went unsound: then there is nothing to compare.
std::vector<MeasureCheck> CompareSteps(const RunEnd& full, const RunEnd& half);

// The same with a third run at a quarter of the step: the order p observed from the two
// differences d1 = full - half and d2 = half - quarter (2^p = d1 / d2), the error d1 / (1 - 2^-p)
// and the extrapolation full - error. Where the differences do not shrink as a converging
// scheme's do (d2 / d1 not between 0 and 1), the order is NaN and the estimate the first-order
// one of the two larger steps. Empty when any of the three is no deposit.
std::vector<MeasureCheck> CompareSteps(const RunEnd& full, const RunEnd& half,
                                       const RunEnd& quarter);

}  // namespace dorv
