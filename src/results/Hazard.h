#pragma once
// What a sample of cases says of the hazard: the probability that a measure exceeds a value, with
// its binomial band, the spread of final profiles, and the rank correlation of inputs with
// measures.

#include <cstddef>
#include <string>
#include <vector>

#include "results/SheetReader.h"
#include "results/SummaryTable.h"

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

// The cases of a summary as the hazard counts them: those with a deposit (complete, out of gas)
// give a runout and a front; unsound and refused ones are counted apart and never as runouts.
struct HazardSample {
  std::vector<double> runout, front;  // m, of the sound cases, in case order
  std::vector<std::string> soundNames, outOfGas, unsound, refused, other;  // case names
};
HazardSample SampleOf(const SweepSummary& summary);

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

// The measures whose rank correlation with the inputs is asked for.
inline constexpr const char* kSensitivityMeasures[] = {"runout_m", "front_m", "stop_time_min",
                                                       "max_final_depth_m", "deposit_length_m"};

}  // namespace dorv

namespace dorv {

// The 5, 50 and 95 % of the final thickness over the cases' final profiles, on one even grid of
// locations spanning them all; a profile is taken as no mud where it has no node.
struct ThicknessEnvelope {
  std::vector<double> x, p05, p50, p95;  // m
  std::size_t profiles = 0;
};
ThicknessEnvelope EnvelopeOf(const std::vector<ProfileBlock>& finals, std::size_t points = 201);

}  // namespace dorv

namespace dorv {

// Spearman's rank correlation of input and measure over the cases with a deposit, one per pair,
// measure by measure of kSensitivityMeasures.
struct SensitivityEntry {
  std::string input, measure;
  RankCorrelation r;
};
std::vector<SensitivityEntry> Sensitivity(const SweepSummary& summary);

// The tables beside the figures, CSV with LF line ends. exceedance.csv: one row per point of a
// curve (runout_exceedance: P(runout > x); front_reaches: P(front_m >= x); thickness_envelope:
// the median with the 5 and 95 % as its lower and upper), then the cases counted apart, then a row
// for each curve that was thinned (ShownCurves.h): its name with "_thinned", the tolerance as its
// value, the points of the whole curve as its cases and those kept as its count.
struct ShownCurves;
std::string ExceedanceCsv(const HazardSample& sample, const ShownCurves& curves,
                          const ThicknessEnvelope* envelope);
// The curves of the sample, thinned as a figure shows them.
std::string ExceedanceCsv(const HazardSample& sample, const ThicknessEnvelope* envelope);
// sensitivity.csv: input, measure, spearman (empty when undefined), cases.
std::string SensitivityCsv(const std::vector<SensitivityEntry>& entries);

}  // namespace dorv
