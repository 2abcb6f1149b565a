#pragma once
// What a sweep runs: a base case, the inputs it varies and how, and the cases that come of them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "numerics/PhysicsOptions.h"
#include "results/Locations.h"
#include "results/ProfileFit.h"
#include "results/SummaryTable.h"
#include "run/RunCase.h"
#include "setup/TimeStep.h"
#include "setup/Validation.h"
#include "stats/Sampling.h"

namespace dorv::study {

// One varied input, by its input box name ("TauY", or "txtTauY"), the rheology, or a physics
// option of the implicit scheme (setup/PhysicsInputs.h).
struct Vary {
  std::string name;               // as given: the summary column's name
  std::string text;               // as given after '='
  std::optional<Box> box;         // empty for the rheology and a physics option
  std::string physics;            // the physics option's name; empty for the others
  std::vector<std::string> list;  // a list of values, as typed
  bool range = false;             // lo:hi[:count][:log]
  double lo = 0, hi = 0;
  int count = 0;  // 0 when not given (allowed when sampling or searching)
  bool log = false;
  bool integer = false;  // the node count: values rounded to whole numbers
  // normal:MEAN:SD, lognormal:MEDIAN:FACTOR, uniform:LO:HI, triangular:LO:MODE:HI; sampled only
  std::optional<Distribution> dist;
  // An input of a posterior's members (--sample posterior:DIR:N), drawn with them; not written
  // to sweep.toml's [[vary]], which has the inputs varied anew.
  bool fromPosterior = false;

  bool IsRheology() const { return !box && physics.empty(); }
  // The same input as `other`.
  bool SameInput(const Vary& other) const { return box == other.box && physics == other.physics; }
};

// Saltelli: matrices A and B of `count` rows each, and for each varied input A with that column
// from B; the case numbers say which (SaltelliCase).
// Posterior: N draws of a calibration's members by weight, each with new draws of the inputs
// varied anew (study/PosteriorSample.h).
enum class SampleKind { Grid, Lhs, Random, Saltelli, Posterior };

// A calibration's members as its posterior.csv gives them: their inputs' texts and weights.
struct PosteriorMembers {
  std::vector<std::string> inputs;
  std::vector<std::vector<std::string>> values;
  std::vector<double> weights;
  std::string sha256;  // of posterior.csv
};

struct Sample {
  SampleKind kind = SampleKind::Grid;
  int count = 0;
  std::uint64_t seed = 1;
  std::string posterior;  // the calibration's folder, of a posterior sample
  std::shared_ptr<const PosteriorMembers> members;
};

// Observations a case is compared with; tolerance in percent of each.
struct Targets {
  std::optional<double> runout, stopTime, depth;  // m, min, m (greatest final thickness)
  std::optional<double> tail, length;             // m: the tail's location, the deposit's length
  // m/s: the greatest front speed over the run (max_front_velocity_ms), as a cable break's timing
  // or a survey gives it.
  std::optional<double> velocity;
  // An observed deposit: its RMS thickness difference is fitted to zero, the tolerance a percent
  // of the profile's own RMS thickness (profileScale).
  std::optional<double> profile;
  std::string profilePath, profileSha256;
  std::shared_ptr<const ObservedProfile> observed;
  // What the observed thickness is held against: each cell's mean, a profile that holds the
  // deposit's volume; or the thickness at the nodes, linear between them, as every sweep fitted
  // before the choice was recorded in sweep.toml (profile_thickness).
  enum class Thickness { CellMeans, Nodes } profileThickness = Thickness::CellMeans;
  double profileScale = 0;
  double tolerance = 1.0;
  // m, where the base case's tail starts (XTail): the tail's tolerance is a percent of its travel
  // from here, as the runout's is of the front's travel. Not a target of its own.
  double tailStart = 0;
  // Each target's own uncertainty, one standard deviation in its units; a sweep with one ranks by
  // the Gaussian log-likelihood, where a target without one takes its tolerance as one.
  std::optional<double> runoutSigma, stopTimeSigma, depthSigma, tailSigma, lengthSigma;
  std::optional<double> velocitySigma;
  std::optional<double> profileSigma;  // not offered yet: the profile's is its tolerance
  bool any() const { return runout || stopTime || depth || tail || length || profile || velocity; }
  bool anySigma() const {
    return runoutSigma || stopTimeSigma || depthSigma || tailSigma || lengthSigma || profileSigma ||
           profileErrors() || velocitySigma;
  }
  // The observed profile gives each point its error: the profile's term is theirs.
  bool profileErrors() const { return observed && !observed->error.empty(); }
};

// The measures a case can be fitted on: by their options, their keys in sweep.toml's
// [calibration], their words in the ranking and their values in the summary.
struct TargetMeasure {
  const char* option;
  const char* key;
  const char* words;
  const char* unit;
  std::optional<double> Targets::*target;
  double SummaryRow::*value;
  // A location may be anywhere on the bed's axis; a profile is given by its file.
  enum Kind { kLength, kTime, kLocation, kProfile, kSpeed } kind;
  std::optional<double> Targets::*sigma;
  const char* sigmaKey;  // in sweep.toml's [calibration], written only when given
  const char* column;    // the summary's misfit_<column>
};

inline constexpr TargetMeasure kTargetMeasures[] = {
    {"--target-runout", "target_runout_m", "runout", "m", &Targets::runout, &SummaryRow::runout,
     TargetMeasure::kLength, &Targets::runoutSigma, "target_runout_sigma_m", "runout"},
    {"--target-stop-time", "target_stop_time_min", "stop time", "min", &Targets::stopTime,
     &SummaryRow::stopTime, TargetMeasure::kTime, &Targets::stopTimeSigma,
     "target_stop_time_sigma_min", "stop_time"},
    {"--target-depth", "target_max_final_depth_m", "greatest final thickness", "m", &Targets::depth,
     &SummaryRow::maxFinalDepth, TargetMeasure::kLength, &Targets::depthSigma,
     "target_max_final_depth_sigma_m", "depth"},
    {"--target-tail", "target_tail_m", "tail", "m", &Targets::tail, &SummaryRow::tail,
     TargetMeasure::kLocation, &Targets::tailSigma, "target_tail_sigma_m", "tail"},
    {"--target-length", "target_deposit_length_m", "deposit length", "m", &Targets::length,
     &SummaryRow::depositLength, TargetMeasure::kLength, &Targets::lengthSigma,
     "target_deposit_length_sigma_m", "length"},
    {"--target-profile", "target_profile", "thickness profile", "m", &Targets::profile,
     &SummaryRow::profileRms, TargetMeasure::kProfile, &Targets::profileSigma,
     "target_profile_sigma_m", "profile"},
    // Last, so that its misfit column comes after every other.
    {"--target-velocity", "target_max_front_velocity_ms", "greatest front speed", "m/s",
     &Targets::velocity, &SummaryRow::maxFrontVelocity, TargetMeasure::kSpeed,
     &Targets::velocitySigma, "target_max_front_velocity_sigma_ms", "velocity"},
};

// "--target-runout, --target-stop-time, ... or --target-velocity"
std::string TargetOptions();

// What a target's tolerance is a percent of: the target itself, for the tail its travel, for a
// profile its RMS thickness. A target with an uncertainty is met within the tolerance when
// within one standard deviation: its scale is that many tolerances.
double TargetScale(const Targets& targets, const TargetMeasure& measure);

// The row's value a target is met by: the measure's, but for a profile with errors per point its
// RMS standardised difference (profileZ), whose scale is then 100 / tolerance, so that a fit is
// within one standard deviation as with any uncertainty.
double SummaryRow::*TargetValue(const Targets& targets, const TargetMeasure& measure);

// "VALUE" or "VALUE:SIGMA", a target and its uncertainty as an option gives them; nothing when
// the text is neither.
std::optional<std::pair<double, std::optional<double>>> ParseTarget(std::string_view text);

// The terms of a case's Gaussian log-likelihood, one per target, each with its own uncertainty or
// its tolerance as one; empty when no target has an uncertainty (the summary keeps its columns).
std::vector<GaussianTarget> GaussianTargets(const Targets& targets);

// Why a target cannot be fitted (a length or time below zero, a target of zero, a tail that would
// not travel), named as `where` gives it; empty when it can.
std::string TargetFault(const Targets& targets, const TargetMeasure& measure,
                        const std::string& where);

struct Search {
  bool on = false;
  int budget = 400;                  // runs at most
  int coarse = 30;                   // cases of the first round, when the range gives no count
  std::optional<double> resolution;  // smallest step; default 1/1000 of the range
};

// --calibrate: a population drawn as the sample (random:N:SEED) from the varied inputs' ranges
// and distributions, carried to the posterior by likelihood-tempered sequential Monte Carlo
// within `budget` cases (study/Posterior.h).
struct PosteriorPlan {
  bool on = false;
  int budget = 1000;         // cases at most, the first population's included
  int moves = 3;             // Metropolis moves at each temperature
  double essFraction = 0.5;  // the effective sample size each temperature falls to
};
inline constexpr int kDefaultPopulation = 100;

// --correlate A,B=RHO: the rank correlation imposed on two sampled inputs, by their names.
struct Correlation {
  std::string a, b;
  double rho = 0;
};

// The time step of a sweep's cases. File: each case's own DeltaT, the base case's text or a varied
// value, as every sweep ran before there was a choice. Proposal: Calculate Time Step's proposal
// for the case's deposit length and node count. Auto: the longest step the case's scheme answers
// to (AnswerStepMultiple times the proposal; the proposal for classic and bilinear cases).
enum class StepChoice { File, Proposal, Auto };
const char* StepKey(StepChoice step);  // "file", "proposal", "auto"
std::optional<StepChoice> StepNamed(std::string_view key);

struct SweepPlan {
  InputTexts base;
  // Of Herschel-Bulkley cases. A description read from a file without one is classic, the scheme
  // of the sweeps before it was named; the command line's default is implicit.
  SchemeVariant scheme = SchemeVariant::Classic;
  // A description read from a file without one keeps each case's own step, as it ran.
  StepChoice step = StepChoice::File;
  // Percent of the cases run again at half their step (StepChecked); not of the identity.
  double checkStepPercent = 0;
  // Every case runs on past its EndTime until at rest, to the ceiling; a file without it does not.
  UntilRest untilRest;
  std::string paramFile;  // where the base came from, for the reader of sweep.toml
  // Where the parameter file's bed was looked for, when it was not found in the working folder;
  // not part of the description.
  std::vector<std::string> bedLookedFor;
  // The physics options every case starts from (--set); varied ones stand in for them.
  PhysicsOptions physics;
  std::vector<Vary> vary;
  Sample sample;
  std::vector<Correlation> correlate;
  Targets targets;
  Search search;
  // Where the hazard is asked for (--at): recorded in sweep.toml's [hazard] for the report, but
  // no part of the identity, so that naming the cables does not make another sweep.
  std::vector<NamedLocation> at;
  PosteriorPlan posterior;
};

struct Case {
  int number = 0;                   // from 1
  std::vector<std::string> values;  // one per varied input, as the case's input texts
};

// "NAME=VALUES"; on failure nothing, with the reason in `error`.
std::optional<Vary> ParseVary(const std::string& arg, std::string& error);
// "lhs:N[:SEED]", "random:N[:SEED]" or "saltelli:N[:SEED]".
std::optional<Sample> ParseSample(const std::string& text, std::string& error);
std::string SampleText(const Sample& sample);

// Cases of one sweep at most, even with --yes.
inline constexpr int kMaxCases = 1000000;

// A description of more than kMaxCases cases, told before one is made; empty when within it.
std::string CaseCountFault(const SweepPlan& plan);

// Faults of the description as a whole (an input varied twice, a range without a count for a
// grid, an empty grid, a search not over one or two ranges, more than kMaxCases cases); empty when it can run.
std::string CheckPlan(const SweepPlan& plan);

// Why the targets, their tolerance or a search's resolution cannot be used: a target TargetFault
// refuses, a tolerance not above zero or without a target, a resolution not a finite step above
// zero. Each setting is named as `named` gives it from dorv-sweep's option for it
// ("--target-runout", "--tolerance", "--resolution"); a target `named` gives no name is one the
// caller cannot set, and is not offered. Empty when they can be used.
std::string SettingsFault(const SweepPlan& plan, bool toleranceGiven,
                          const std::function<std::string(std::string_view option)>& named);
// Every check of a plan: SettingsFault, then CheckPlan above; what every front end refuses.
std::string CheckPlan(const SweepPlan& plan, bool toleranceGiven,
                      const std::function<std::string(std::string_view option)>& named);

// "A,B=RHO".
std::optional<Correlation> ParseCorrelation(const std::string& arg, std::string& error);

// The cases of a grid (first input varied slowest) or of a sample, numbered from 1.
std::vector<Case> MakeCases(const SweepPlan& plan);

// The count of MakeCases' cases, found without them.
std::size_t CaseTotal(const SweepPlan& plan);
// MakeCases(plan)'s cases at [first, first + count), bit for bit, without making the others
// where the design lets it: a grid's by their place; a random or Latin hypercube sample's
// (Saltelli's too) by the generator's draws up to the first of them, a value before it drawn and
// checked only where it might be drawn again, the strata of a Latin hypercube still of the whole
// sample. A correlated sample is drawn whole: Iman-Conover reorders all of it.
std::vector<Case> MakeCaseRange(const SweepPlan& plan, std::size_t first, std::size_t count);

// A sample's cases with what it took to draw them: the values of a distribution that failed
// their input's check and were drawn again, per varied input; or why none could be drawn.
struct Drawing {
  std::vector<Case> cases;
  std::vector<int> redraws;  // one per varied input
  std::string fault;
};
Drawing DrawCases(const SweepPlan& plan);
// "redrawn to pass their inputs' checks: TauY 3, GammaR 0"; empty without a distribution.
std::string RedrawReport(const SweepPlan& plan, const Drawing& drawing);

// The command line's step when none is given: auto for a sweep of implicit Herschel-Bulkley cases,
// each case's own when its DeltaT is varied or no case runs the implicit scheme.
StepChoice DefaultStep(const SweepPlan& plan);
// The step the sweep gives a case in place of its DeltaT; nothing when the case keeps its own.
// Without a proposal (inputs its checks refuse) the text is empty and whyNot says why.
std::optional<TimeStepProposal> CaseStep(const SweepPlan& plan,
                                         const std::vector<std::string>& values);

// --until-rest's value: a ceiling in minutes, or empty for the default; nothing when it is neither.
std::optional<UntilRest> ParseUntilRest(const std::string& text);

// "P%" (0 < P <= 100, four decimals at most) or empty for every case; nothing when it is neither.
std::optional<double> ParseCheckStep(const std::string& text);
// Case `number` is one of the step check's: an evenly spaced selection, case 1 first. With P % of
// the cases, case k is checked when ceil(k P / 100) > ceil((k - 1) P / 100): 50 % checks cases
// 1, 3, 5, ...; 10 % cases 1, 11, 21, ...
bool StepChecked(const SweepPlan& plan, int number);

// A case's inputs: the base's texts, with the case's values standing for the varied inputs as
// numbers; or the refusal the input form would give them.
std::variant<RunInputs, ValidationFault> CaseInputs(const SweepPlan& plan,
                                                    const std::vector<std::string>& values);
// Some case is of the Herschel-Bulkley rheology, the one with a choice of scheme.
bool MayRunHerschelBulkley(const SweepPlan& plan);
// A case's inputs as texts, as a parameter file holds them: the base's, with the case's values
// for the varied inputs (a node count as the whole count the case runs with) and the step it runs
// with.
InputTexts CaseTexts(const SweepPlan& plan, const std::vector<std::string>& values);
// The rheology of a case: the varied one, else the base case's.
Rheology CaseRheology(const SweepPlan& plan, const std::vector<std::string>& values);
// The scheme a case runs with: the sweep's for Herschel-Bulkley cases; a bilinear case (of a
// varied rheology) keeps the one scheme it has.
SchemeVariant CaseScheme(const SweepPlan& plan, Rheology rheology);

// The value of a varied input as its text: whole numbers for the node count, otherwise the
// shortest text that reads back as the same double.
std::string ValueText(const Vary& vary, double value);

// Reads the observed profile at `path` into the targets, with its checksum; empty on success,
// else a message naming the file (and the line).
std::string LoadProfile(Targets& targets, const std::string& path);

// sweep.toml: written next to the results, read back by --sweep.
std::string SweepToml(const SweepPlan& plan);
// Run: the whole description, every base text with it. Rank: what ranks a sweep's rows, its base
// texts as far as it holds them (a sweep whose bed or parameters are elsewhere is still ranked).
enum class SweepRead { Run, Rank };
std::optional<SweepPlan> ReadSweepToml(const std::string& path, std::string& error,
                                       SweepRead read = SweepRead::Run);
// A sweep to rank, read from its sweep.toml (SweepRead::Rank) and checked as dorv-sweep --sweep
// checks it (CheckPlan, its settings named by their keys): its targets, a profile held to the
// checksum it was fitted with, tolerance, ranges, correlations and step. Nothing, with why in
// `error`, when dorv-sweep --sweep would refuse it.
std::optional<SweepPlan> ReadSweepCalibration(const std::string& path, std::string& error);
// A setting of sweep.toml's [calibration] by its key, as SettingsFault names it from its option:
// "PATH: [calibration] target_runout_m" for --target-runout.
std::string CalibrationKeyed(const std::string& path, std::string_view option);

// What decides the cases and their rows. Two descriptions with the same identity share a summary.
std::string Identity(const SweepPlan& plan);

// The record a summary keeps of the description its rows were made with: a line naming the
// identity's SHA-256, as a part's first line does, then the identity itself, so that a change
// can be named.
std::string IdentityRecord(const SweepPlan& plan);
// How this description differs from the one `record` (IdentityRecord) holds, one change each
// ("base.Dmax: '10' for the rows, '11' now"); none when they are the same sweep. Nothing when the
// record cannot be read, with why in `error`.
std::optional<std::vector<std::string>> IdentityChanges(std::string_view record,
                                                        const SweepPlan& plan, std::string& error);

}  // namespace dorv::study

// dorv-sweep's namespace, where the study layer began: its code and tests name these as its own.
namespace dorv::sweep {
using namespace dorv::study;
}  // namespace dorv::sweep
