#pragma once
// summary.csv, a sweep's table: a header row naming the columns, then one row per case, a plain
// CSV with LF line ends. The sweep writes it and reads it back to go on; dorv-plot reads its
// runouts. Both go through the columns defined here.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "results/Outcome.h"
#include "results/RunEnd.h"

namespace dorv {

struct SummaryRow;

// How a case ended, as the summary spells it: the run's own word (OutcomeKey), or "stopped" for
// a case that a later start runs again.
inline const char* const kComplete = OutcomeKey(RunOutcome::Complete, false);
inline const char* const kOutOfGas = OutcomeKey(RunOutcome::OutOfGas, false);
inline const char* const kUnsound = OutcomeKey(RunOutcome::Unsound, false);
inline const char* const kRefused = OutcomeKey(RunOutcome::Refused, false);
inline const char* const kBedRefused = OutcomeKey(RunOutcome::BedFileRefused, false);
inline const char* const kStopped = OutcomeKey(RunOutcome::Complete, true);

// A case that never ran: refused by the input checks or for its bed file.
bool IsRefusal(std::string_view outcome);

// A case that ran to its end on its own (complete or out of gas); unsound, refused and stopped
// cases are never an answer to a calibration.
bool IsAnswer(std::string_view outcome);
// A case's misfit to one target, in percent of what the target's tolerance is a percent of; a
// measure the case lacks (NaN) misfits without bound. A case's misfit is the greatest over its
// targets: the one rule a sweep is ranked by and its misfit map drawn with.
double TargetMisfit(double measure, double target, double scale);

// An observation with its uncertainty, one standard deviation in the measure's own units: a term
// of a case's Gaussian log-likelihood. The summary gives `loglik` and then each term's
// standardised misfit, `misfit_<name>`, after every other column, when a sweep has such terms.
struct GaussianTarget {
  std::string name;
  double SummaryRow::*measure;
  double observed, sigma;
  // A term of `points` observations at once (a profile with an error per point): the measure is
  // the RMS z of its standardised differences, observed 0 with sigma 1, and the term is
  // -points z²/2 - logNorm, logNorm the sum of ln(sigma_i √(2π)). Zero for one observation.
  std::size_t points = 0;
  double logNorm = 0;
};
// The place among `terms` of the one of many points, whose misfit a summary is read back for.
std::optional<std::size_t> PointsTerm(const std::vector<GaussianTarget>& terms);
inline constexpr const char* kLogLikColumn = "loglik";
inline constexpr const char* kMisfitPrefix = "misfit_";
// (measure - observed) / sigma; NaN for a measure the case lacks.
double StandardMisfit(double measure, double observed, double sigma);
// The sum over the terms of -z²/2 - ln(sigma √(2π)); -inf when a measure is missing.
double LogLikelihood(const SummaryRow& row, const std::vector<GaussianTarget>& terms);
// The row's cells of the likelihood's columns, `loglik` then each misfit: NaN where the summary
// leaves one empty (a case that is no answer, a measure it lacks).
std::vector<double> LikelihoodCells(const SummaryRow& row,
                                    const std::vector<GaussianTarget>& terms);

// The cases that are no answer, by why: the tally every ranking of a sweep tells.
struct NoAnswers {
  std::size_t unsound = 0, refused = 0, other = 0;  // other: stopped, or without a measure
};
// The cases with a misfit (`misfit` gives nothing for a case that is no answer), least misfit
// first, ties by `before` and else in the order given; the others counted in `none`.
template <class Case, class MisfitOf, class Before>
std::vector<std::pair<double, const Case*>> RankedByMisfit(const std::vector<Case>& cases,
                                                           MisfitOf misfit, Before before,
                                                           NoAnswers& none) {
  std::vector<std::pair<double, const Case*>> ranked;
  for (const Case& c : cases) {
    if (const std::optional<double> m = misfit(c)) {
      ranked.emplace_back(*m, &c);
    } else if (c.outcome == kUnsound) {
      ++none.unsound;
    } else if (IsRefusal(c.outcome)) {
      ++none.refused;
    } else {
      ++none.other;
    }
  }
  std::stable_sort(ranked.begin(), ranked.end(), [&](const auto& a, const auto& b) {
    return a.first < b.first || (a.first == b.first && before(*a.second, *b.second));
  });
  return ranked;
}

struct SummaryRow {
  int number = 0;
  std::vector<std::string> values;  // one per varied input
  std::string outcome;              // one of the words above
  std::string message;
  // The run started: stop_time is its own (also of an unsound run), and the deposit's measures
  // below are, unless it went unsound (HasMeasures).
  bool measured = false;
  double stopTime = 0;          // min
  double front = 0;             // m
  double frontVelocity = 0;     // m/s
  double runout = 0;            // m, final front minus initial front
  double maxFrontVelocity = 0;  // m/s, greatest at the front rows
  double maxFinalDepth = 0;     // m
  double wall = 0;              // s
  // Added after the columns above; a summary of an earlier version lacks them, and its rows read
  // back with the words empty, the flags unknown and the numbers NaN.
  std::string scheme;      // "classic" or "implicit", what the case ran (or would have run) with
  std::string stopReason;  // StopReasonKey; empty for a case that never ran
  std::optional<bool> atRest;
  double tail = 0;                 // m, the tail node at the end
  double depositLength = 0;        // m, front less tail
  double massTravel = 0;           // m, of the centre of mass along the path
  double massDrop = 0;             // m, of the centre of mass in elevation
  double frontDropOverTravel = 0;  // H/L; NaN when the front did not advance
  std::optional<bool> beyondBed;   // the front passed the last bed point
  std::string version;             // of the program that ran the case
  // A case of a step check (--check-step): each measure less the same at half the step, the
  // value extrapolated to no step and the estimated error at the case's step, twice the
  // difference (results/StepCheck.h). NaN for a case not checked.
  static constexpr double kNotChecked = std::numeric_limits<double>::quiet_NaN();
  double frontDifference = kNotChecked, frontExtrapolated = kNotChecked;
  double runoutDifference = kNotChecked, runoutExtrapolated = kNotChecked;
  double stopTimeDifference = kNotChecked, stopTimeExtrapolated = kNotChecked;
  double depthDifference = kNotChecked, depthExtrapolated = kNotChecked;
  double frontError = kNotChecked, runoutError = kNotChecked;
  double stopTimeError = kNotChecked, depthError = kNotChecked;
  // m, the RMS thickness difference from an observed deposit; NaN without one to fit.
  double profileRms = std::numeric_limits<double>::quiet_NaN();
  // The RMS of the standardised differences from an observed profile with errors per point
  // (ProfileZ), no column of its own: the summary's misfit_profile holds it. NaN without one.
  double profileZ = std::numeric_limits<double>::quiet_NaN();
  // m, of a case run until rest with a rest tolerance: the tolerance at its end and the travel
  // still to come estimated then; NaN without one.
  double restToleranceMetres = std::numeric_limits<double>::quiet_NaN();
  double remainingTravel = std::numeric_limits<double>::quiet_NaN();
  // The head's hydroplaning, of a case with the option on: the minutes it hydroplaned and the
  // longest head, in m (run.json's hydroplaning_time_min, hydroplaning_length_m); NaN without.
  double hydroplaningTime = std::numeric_limits<double>::quiet_NaN();
  double hydroplaningLength = std::numeric_limits<double>::quiet_NaN();
  // The sweep's own: a kept sheet could not be written (message says which, sheetFile the same
  // as data). Such a row is never written.
  bool sheetFailed = false;
  FileFault sheetFile;

  // A row that a later start keeps: the case need not run again.
  bool Final() const { return outcome != kStopped; }
  // The numbers of a deposit: the run started and stayed sound.
  bool HasMeasures() const { return measured && outcome != kUnsound; }
};

// The step check's measures, by their names in CompareSteps, and a row's three numbers of each.
struct StepCheckMeasure {
  const char* measure;
  double SummaryRow::*difference;
  double SummaryRow::*extrapolated;
  double SummaryRow::*error;
};
inline constexpr StepCheckMeasure kStepCheckMeasures[] = {
    {"front_m", &SummaryRow::frontDifference, &SummaryRow::frontExtrapolated,
     &SummaryRow::frontError},
    {"runout_m", &SummaryRow::runoutDifference, &SummaryRow::runoutExtrapolated,
     &SummaryRow::runoutError},
    {"stop_time_min", &SummaryRow::stopTimeDifference, &SummaryRow::stopTimeExtrapolated,
     &SummaryRow::stopTimeError},
    {"max_final_depth_m", &SummaryRow::depthDifference, &SummaryRow::depthExtrapolated,
     &SummaryRow::depthError},
};

// The columns: `case` (the case number, from 1), one per varied input named as given, then the
// fixed ones of kSummaryColumns.
inline constexpr const char* kCaseColumn = "case";
inline constexpr const char* kOutcomeColumn = "outcome";
inline constexpr const char* kRunoutColumn = "runout_m";

struct SummaryColumn {
  enum Kind {
    kOutcome,
    kMessage,   // quoted when it must be
    kTimed,     // `number`, the shortest text that reads back as the same double; empty when the
                // run never started
    kMeasured,  // the same, empty also when the run went unsound, or the number is not finite
    kWall,      // `number` with three decimals
    kWord,      // `text`, a word
    kFlag,      // `flag`: true, false, or empty when not known
  };
  const char* name;
  Kind kind;
  // A column of the first summaries: a summary without it is not one.
  bool required = false;
  double SummaryRow::*number = nullptr;
  std::string SummaryRow::*text = nullptr;
  std::optional<bool> SummaryRow::*flag = nullptr;
};

// The first nine are those of the first summaries, in their order; the others were added after
// them, so that a reader that takes the columns in order still finds the first ones.
inline constexpr SummaryColumn kSummaryColumns[] = {
    {kOutcomeColumn, SummaryColumn::kOutcome, true},
    {"message", SummaryColumn::kMessage, true},
    {"stop_time_min", SummaryColumn::kTimed, true, &SummaryRow::stopTime},
    {"front_m", SummaryColumn::kMeasured, true, &SummaryRow::front},
    {"front_velocity_ms", SummaryColumn::kMeasured, true, &SummaryRow::frontVelocity},
    {kRunoutColumn, SummaryColumn::kMeasured, true, &SummaryRow::runout},
    {"max_front_velocity_ms", SummaryColumn::kMeasured, true, &SummaryRow::maxFrontVelocity},
    {"max_final_depth_m", SummaryColumn::kMeasured, true, &SummaryRow::maxFinalDepth},
    {"wall_s", SummaryColumn::kWall, true, &SummaryRow::wall},
    {"scheme", SummaryColumn::kWord, false, nullptr, &SummaryRow::scheme},
    {"stop_reason", SummaryColumn::kWord, false, nullptr, &SummaryRow::stopReason},
    {"at_rest", SummaryColumn::kFlag, false, nullptr, nullptr, &SummaryRow::atRest},
    {"tail_m", SummaryColumn::kMeasured, false, &SummaryRow::tail},
    {"deposit_length_m", SummaryColumn::kMeasured, false, &SummaryRow::depositLength},
    {"mass_travel_m", SummaryColumn::kMeasured, false, &SummaryRow::massTravel},
    {"mass_drop_m", SummaryColumn::kMeasured, false, &SummaryRow::massDrop},
    {"front_drop_over_travel", SummaryColumn::kMeasured, false, &SummaryRow::frontDropOverTravel},
    {"beyond_bed", SummaryColumn::kFlag, false, nullptr, nullptr, &SummaryRow::beyondBed},
    {"version", SummaryColumn::kWord, false, nullptr, &SummaryRow::version},
    // The step check's, each measure's difference and extrapolation; empty for a case not checked.
    {"step_difference_front_m", SummaryColumn::kMeasured, false, &SummaryRow::frontDifference},
    {"step_extrapolated_front_m", SummaryColumn::kMeasured, false, &SummaryRow::frontExtrapolated},
    {"step_difference_runout_m", SummaryColumn::kMeasured, false, &SummaryRow::runoutDifference},
    {"step_extrapolated_runout_m", SummaryColumn::kMeasured, false,
     &SummaryRow::runoutExtrapolated},
    {"step_difference_stop_time_min", SummaryColumn::kMeasured, false,
     &SummaryRow::stopTimeDifference},
    {"step_extrapolated_stop_time_min", SummaryColumn::kMeasured, false,
     &SummaryRow::stopTimeExtrapolated},
    {"step_difference_max_final_depth_m", SummaryColumn::kMeasured, false,
     &SummaryRow::depthDifference},
    {"step_extrapolated_max_final_depth_m", SummaryColumn::kMeasured, false,
     &SummaryRow::depthExtrapolated},
    {"profile_rms_m", SummaryColumn::kMeasured, false, &SummaryRow::profileRms},
    // The step check's estimated error at the case's step, twice its difference.
    {"step_error_front_m", SummaryColumn::kMeasured, false, &SummaryRow::frontError},
    {"step_error_runout_m", SummaryColumn::kMeasured, false, &SummaryRow::runoutError},
    {"step_error_stop_time_min", SummaryColumn::kMeasured, false, &SummaryRow::stopTimeError},
    {"step_error_max_final_depth_m", SummaryColumn::kMeasured, false, &SummaryRow::depthError},
    // A run until rest with a rest tolerance; empty without one.
    {"rest_tolerance_m", SummaryColumn::kMeasured, false, &SummaryRow::restToleranceMetres},
    {"remaining_travel_m", SummaryColumn::kMeasured, false, &SummaryRow::remainingTravel},
};

// The head's hydroplaning, after every other column (the likelihood's too), in a summary of a
// sweep that has the option on in some case: a summary without it keeps its columns.
inline constexpr SummaryColumn kHydroplaningColumns[] = {
    {"hydroplaning_time_min", SummaryColumn::kMeasured, false, &SummaryRow::hydroplaningTime},
    {"hydroplaning_length_m", SummaryColumn::kMeasured, false, &SummaryRow::hydroplaningLength},
};

// A row's cell of a column of numbers (kTimed, kMeasured, kWall) or of a flag (kFlag): nothing
// where the summary leaves it empty.
std::optional<double> CellNumber(const SummaryRow& row, const SummaryColumn& column);
std::optional<bool> CellFlag(const SummaryRow& row, const SummaryColumn& column);

// The header row and a row, without the line end.
// With terms of a likelihood, their columns come last.
// With `hydroplaning`, kHydroplaningColumns after them.
std::string HeaderLine(const std::vector<std::string>& names,
                       const std::vector<GaussianTarget>& terms = {}, bool hydroplaning = false);
std::string RowLine(const SummaryRow& row, const std::vector<GaussianTarget>& terms = {},
                    bool hydroplaning = false);

// A row of this version's columns read back; nothing when the line does not hold `valueCount`
// varied values and the rest (and `terms` columns of a likelihood, which are not read but the
// misfit of a term of many points, the term `pointsTerm`, read back as its measure), and then
// the hydroplaning columns with `hydroplaning`.
std::optional<SummaryRow> ParseRow(const std::string& line, std::size_t valueCount,
                                   std::size_t terms = 0,
                                   std::optional<std::size_t> pointsTerm = std::nullopt,
                                   bool hydroplaning = false);

struct SummaryFile {
  bool found = false;
  std::string header;
  // The header is `case`, `valueCount` names and fixed columns each known by its name, every
  // required one among them: this version's or an earlier one's. Otherwise no row is read.
  bool columnsKnown = false;
  std::vector<std::string> names;  // of the varied inputs, as the header gives them
  std::vector<SummaryRow> rows;
  std::string problem;  // a line that could not be read
};
// The summary of a sweep of `valueCount` varied inputs, to go on with, whichever version wrote
// it: its columns are found by their names. A last line cut short (by a hard stop) is left out:
// that case runs again.
SummaryFile ReadSummary(const std::string& path, std::size_t valueCount);

// The summary as dorv-plot reads it, whatever sweep wrote it: the columns are found by their
// names, the varied inputs are those between `case` and `outcome`.
struct SweepSummary {
  std::vector<std::string> inputs;  // names of the varied inputs, in column order
  struct Case {
    std::string name;
    std::vector<double> values;  // one per varied input; NaN where not a number
    std::string outcome;
    double runout = 0;       // m; NaN when the summary gives none
    std::string stopReason;  // empty when the summary has no such column or the case none
    double logLik = std::numeric_limits<double>::quiet_NaN();  // NaN where the summary has none
    std::vector<double> numbers;  // one per name of `measures`; NaN where empty
  };
  std::vector<Case> cases;
  // The numeric columns of kSummaryColumns the header has, in its order.
  std::vector<std::string> measures;
  // The number of `measure` in the case, NaN when the summary lacks the column or the value.
  double Measure(const Case& c, std::string_view measure) const;
};

// Each returns an empty string on success, else a message naming the file (and the line).
std::string ParseSweepSummary(std::string_view bytes, const std::string& name,
                              SweepSummary& summary);
std::string ReadSweepSummary(const std::string& path, SweepSummary& summary);

}  // namespace dorv
