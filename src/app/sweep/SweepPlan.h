#pragma once
// What a sweep runs: a base case, the inputs it varies and how, and the cases that come of them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "setup/Validation.h"

namespace dorv::sweep {

// One varied input, by its input box name ("TauY", or "txtTauY"), or the rheology.
struct Vary {
  std::string name;  // as given: the summary column's name
  std::string text;  // as given after '='
  std::optional<Box> box;  // empty for the rheology
  std::vector<std::string> list;  // a list of values, as typed
  bool range = false;  // lo:hi[:count][:log]
  double lo = 0, hi = 0;
  int count = 0;  // 0 when not given (allowed when sampling or searching)
  bool log = false;
  bool integer = false;  // the node count: values rounded to whole numbers
};

enum class SampleKind { Grid, Lhs, Random };

struct Sample {
  SampleKind kind = SampleKind::Grid;
  int count = 0;
  std::uint64_t seed = 1;
};

// Observations a case is compared with; tolerance in percent of each.
struct Targets {
  std::optional<double> runout, stopTime, depth;  // m, min, m
  double tolerance = 1.0;
  bool any() const { return runout || stopTime || depth; }
};

struct Search {
  bool on = false;
  int budget = 400;          // runs at most
  int coarse = 30;           // cases of the first round, when the range gives no count
  std::optional<double> resolution;  // smallest step; default 1/1000 of the range
};

struct SweepPlan {
  InputTexts base;
  // Of Herschel-Bulkley cases. A description read from a file without one is classic, the scheme
  // of the sweeps before it was named; the command line's default is implicit.
  SchemeVariant scheme = SchemeVariant::Classic;
  std::string paramFile;  // where the base came from, for the reader of sweep.toml
  std::vector<Vary> vary;
  Sample sample;
  Targets targets;
  Search search;
};

struct Case {
  int number = 0;  // from 1
  std::vector<std::string> values;  // one per varied input, as the case's input texts
};

// "NAME=VALUES"; on failure nothing, with the reason in `error`.
std::optional<Vary> ParseVary(const std::string& arg, std::string& error);
// "lhs:N[:SEED]" or "random:N[:SEED]".
std::optional<Sample> ParseSample(const std::string& text, std::string& error);
std::string SampleText(const Sample& sample);

// Faults of the description as a whole (an input varied twice, a range without a count for a
// grid, an empty grid, a search that is not over one range); empty when it can run.
std::string CheckPlan(const SweepPlan& plan);

// The cases of a grid (first input varied slowest) or of a sample, numbered from 1.
std::vector<Case> MakeCases(const SweepPlan& plan);

// A case's inputs: the base's texts, with the case's values standing for the varied inputs as
// numbers; or the refusal the input form would give them.
std::variant<RunInputs, ValidationFault> CaseInputs(const SweepPlan& plan,
                                                    const std::vector<std::string>& values);
// Some case is of the Herschel-Bulkley rheology, the one with a choice of scheme.
bool MayRunHerschelBulkley(const SweepPlan& plan);
// The rheology of a case: the varied one, else the base case's.
Rheology CaseRheology(const SweepPlan& plan, const std::vector<std::string>& values);
// The scheme a case runs with: the sweep's for Herschel-Bulkley cases; a bilinear case (of a
// varied rheology) keeps the one scheme it has.
SchemeVariant CaseScheme(const SweepPlan& plan, Rheology rheology);

// The value of a varied input as its text: whole numbers for the node count, otherwise the
// shortest text that reads back as the same double.
std::string ValueText(const Vary& vary, double value);
std::string NumberText(double value);

// sweep.toml: written next to the results, read back by --sweep.
std::string SweepToml(const SweepPlan& plan);
std::optional<SweepPlan> ReadSweepToml(const std::string& path, std::string& error);

// What decides the cases and their rows. Two descriptions with the same identity share a summary.
std::string Identity(const SweepPlan& plan);

}  // namespace dorv::sweep
