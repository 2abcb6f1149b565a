#pragma once
// Exceedance curves as a figure and its table show them: whole up to a few thousand steps; beyond,
// only the steps a reader can tell apart, each kept one exact, with the ends and the locations a
// reader asks for.

#include <cstddef>
#include <string>
#include <vector>

#include "results/SweepStatistics.h"

namespace dorv {

// A curve of at most this many points is shown whole.
inline constexpr std::size_t kCurvePointsWhole = 5000;
// Beyond, no point left out differs from the kept one before it by more than this in the
// probability or either bound of its band, a thousandth of the axis, below a pixel of a figure;
// nor, in the tails, by more than kCurveTailTolerance of the nearer tail's probability (the
// smaller of P and 1 - P), so that the rare exceedances a large sample is drawn for keep their
// digits.
inline constexpr double kCurveTolerance = 1.0 / 1000;
inline constexpr double kCurveTailTolerance = 0.02;

struct ShownCurve {
  std::vector<ExceedancePoint> points;
  std::size_t exactPoints = 0;  // of the whole curve
  bool thinned = false;
};

// The points of `exact` (ascending in x, as Exceedance gives them) to keep: the first and the
// last; on both sides of each location of `keepAt` the nearest point, so that the value there is
// read exactly whichever side a step is taken from; and a point wherever leaving it out would let
// the value, its lower or its upper bound v depart from the point kept before by more than
// CurveAllowance(v): the smaller of `tolerance` and `tail` times min(v, 1 - v). Read as a step
// from each kept point to the next, the curve and its band stay that close to the exact ones.
double CurveAllowance(double kept, double tolerance, double tail);
std::vector<ExceedancePoint> ThinCurve(const std::vector<ExceedancePoint>& exact,
                                       const std::vector<double>& keepAt, double tolerance,
                                       double tail);

// Exceedance(values, strict), thinned with kCurveTolerance and kCurveTailTolerance when it has
// more than kCurvePointsWhole points, keeping `keepAt` and the eleven tenths of the sample from
// its least to its greatest (the quantiles the report tabulates).
ShownCurve ShownExceedance(const std::vector<double>& values, bool strict,
                           const std::vector<double>& keepAt);

// The runout's curve (P(runout > x)) and the front's (P(front_m >= x)) of a sample.
struct ShownCurves {
  ShownCurve runout, front;
};
ShownCurves ShownCurvesOf(const HazardSample& sample, const std::vector<double>& keepAt = {});

// What was thinned and how, as one sentence; empty when both curves are whole.
std::string ThinningNote(const ShownCurves& curves);

}  // namespace dorv
