#pragma once
// An estimate of the time step's error: the same case run again at half the step, and for each
// measure the difference and the value extrapolated to a step of nothing. Both schemes are first
// order in the step, so the error of the full step is about the difference, and Richardson's
// extrapolation is half + (half - full).

#include <string>
#include <vector>

#include "results/RunEnd.h"

namespace dorv {

struct MeasureCheck {
  const char* name;     // the measure's column name: "front_m", ...
  double value;         // at the run's step
  double halfStep;      // at half of it
  double difference;    // value - halfStep
  double extrapolated;  // halfStep + (halfStep - value)
};

// Front, runout, stop time and greatest final thickness of the two runs. Empty when either run
// did not start or went unsound: then there is nothing to compare.
std::vector<MeasureCheck> CompareSteps(const RunEnd& full, const RunEnd& half);

}  // namespace dorv
