#pragma once
// dorv-batch: one run from a parameter file to two result sheets, without a window.

#include <iosfwd>
#include <string>

#include "results/RunEnd.h"

namespace dorv::batch {

// Exits with app::ExitStatus: 0 complete or out of gas, 1 usage, 2 input, 3 bed file refused (no
// result file created or changed), 4 result file, 5 unsound, 128 + signal when stopped (the sheets
// complete and closed).
int RunBatch(int argc, char** argv, std::ostream& out, std::ostream& err);

// The progress line drawn on a terminal (without the leading carriage return): a bar and the
// percentage of simulated time against the end time, the front's location and velocity, and the
// stepping rate. A value that is not finite shows as "n/a".
std::string ProgressLine(double totalTime, double endTime, double frontLoc, double frontVel,
                         double stepsPerSecond);

// What a run that ended well left, as the lines on stderr after the final status: the stop reason
// and whether the deposit is at rest, front and tail, runout, length, greatest thickness and
// front velocity, the centre of mass's travel and drop, H/L, and flow beyond the bed.
std::string DepositLines(const RunEnd& end);

// With --check-step, after those: the same case at half the step, and for the front, runout,
// stop time and greatest thickness the difference, the estimated error at the step and the value
// extrapolated to no step; with --check-order (`quarter`) also the observed order, the error and
// extrapolation being of that order.
std::string StepCheckLines(const RunEnd& full, const RunEnd& half, double timeStep,
                           const RunEnd* quarter = nullptr);

}  // namespace dorv::batch
