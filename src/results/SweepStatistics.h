#pragma once
// What a sweep's summary and its cases' final profiles say by the statistics of stats/: the
// cases as the hazard counts them, the spread of final profiles, the rank correlation and Sobol
// indices of the inputs with each measure, and the tables written beside the figures.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "results/Locations.h"
#include "results/SheetReader.h"
#include "results/SummaryTable.h"
#include "stats/Hazard.h"
#include "stats/Sobol.h"

namespace dorv {

// The cases of a summary as the hazard counts them: those with a deposit (complete, out of gas)
// give a runout and a front; unsound and refused ones are counted apart and never as runouts.
struct HazardSample {
  std::vector<double> runout, front;  // m, of the sound cases, in case order
  std::vector<std::string> soundNames, outOfGas, unsound, refused, other;  // case names
  // The sound cases still moving when the end time ended them (stop reason end_time, or a
  // complete case of a summary without stop reasons): their runout is a lower bound.
  std::vector<std::string> endTime;
};
HazardSample SampleOf(const SweepSummary& summary);

// P(front_m >= x) at each location, over the sample's sound cases.
struct LocationShare {
  NamedLocation at;
  Proportion share;
};
std::vector<LocationShare> LocationShares(const HazardSample& sample,
                                          const std::vector<NamedLocation>& locations);
// "P(front_m >= 4800 m) = 0.630 (90 % Wilson band 0.560 to 0.700), 63 of 100 sound cases;
// counted apart: 0 unsound, 0 refused, 0 without a deposit", after "NAME: " for a named one;
// without the line end.
std::string ReachLine(const HazardSample& sample, const LocationShare& share);

// The measures whose rank correlation with the inputs is asked for.
inline constexpr const char* kSensitivityMeasures[] = {"runout_m", "front_m", "stop_time_min",
                                                       "max_final_depth_m", "deposit_length_m"};

// The 5, 50 and 95 % of the final thickness over the cases' final profiles, on one even grid of
// locations spanning them all; a profile is taken as no mud where it has no node.
struct ThicknessEnvelope {
  std::vector<double> x, p05, p50, p95;  // m
  std::size_t profiles = 0;
};
ThicknessEnvelope EnvelopeOf(const std::vector<ProfileBlock>& finals, std::size_t points = 201);
// The envelope of the final profile of each sound case whose sheets were kept (dorv-sweep
// --keep-sheets writes them to cases/case-N beside the summary); none, with a warning, when none
// were.
ThicknessEnvelope KeptEnvelope(const std::string& sweepDir, const HazardSample& sample,
                               std::vector<std::string>& warnings);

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
// value, the points of the whole curve as its cases and those kept as its count. With locations
// other than the plain one, a last column `location` (empty on the rows above) and after them a
// row front_reaches_location per location: its x, share, band, cases, count and name.
struct ShownCurves;
std::string ExceedanceCsv(const HazardSample& sample, const ShownCurves& curves,
                          const ThicknessEnvelope* envelope,
                          const std::vector<LocationShare>& locations = {});
// The curves of the sample, thinned as a figure shows them.
std::string ExceedanceCsv(const HazardSample& sample, const ThicknessEnvelope* envelope);
// sensitivity.csv: input, measure, spearman (empty when undefined), cases.
std::string SensitivityCsv(const std::vector<SensitivityEntry>& entries);

// The indices of every varied input for each measure of kSensitivityMeasures, from a summary
// of a Saltelli design of `rows` rows; cases other than complete or out of gas are unusable.
struct SobolEntry {
  std::string measure;
  SobolResult result;
};
std::vector<SobolEntry> SobolOfSummary(const SweepSummary& summary, int rows);

// sensitivity.csv of a Saltelli design: SensitivityCsv's columns, then sobol_first,
// sobol_first_lo90, sobol_first_hi90, sobol_total, sobol_total_lo90, sobol_total_hi90,
// sobol_rows, sobol_rows_dropped (empty where undefined). `inputs` in the summary's order.
std::string SobolSensitivityCsv(const std::vector<SensitivityEntry>& entries,
                                const std::vector<SobolEntry>& sobol,
                                const std::vector<std::string>& inputs);

}  // namespace dorv
