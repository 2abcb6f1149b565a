#pragma once
// summary.csv, a sweep's table: a header row naming the columns, then one row per case, a plain
// CSV with LF line ends. The sweep writes it and reads it back to go on; dorv-plot reads its
// runouts. Both go through the columns defined here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/Outcome.h"

namespace dorv {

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

struct SummaryRow {
  int number = 0;
  std::vector<std::string> values;  // one per varied input
  std::string outcome;              // one of the words above
  std::string message;
  bool measured = false;  // the run started: the numbers below are its own
  double stopTime = 0;          // min
  double front = 0;             // m
  double frontVelocity = 0;     // m/s
  double runout = 0;            // m, final front minus initial front
  double maxFrontVelocity = 0;  // m/s, greatest at the front rows
  double maxFinalDepth = 0;     // m
  double wall = 0;              // s
  // The sweep's own: a kept sheet could not be written (message says which). Such a row is
  // never written.
  bool sheetFailed = false;

  // A row that a later start keeps: the case need not run again.
  bool Final() const { return outcome != kStopped; }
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
    kMeasured,  // `number`, the shortest text that reads back as the same double; empty when the
                // run never started
    kWall,      // `number` with three decimals
  };
  const char* name;
  Kind kind;
  double SummaryRow::*number = nullptr;
};

inline constexpr SummaryColumn kSummaryColumns[] = {
    {kOutcomeColumn, SummaryColumn::kOutcome},
    {"message", SummaryColumn::kMessage},
    {"stop_time_min", SummaryColumn::kMeasured, &SummaryRow::stopTime},
    {"front_m", SummaryColumn::kMeasured, &SummaryRow::front},
    {"front_velocity_ms", SummaryColumn::kMeasured, &SummaryRow::frontVelocity},
    {kRunoutColumn, SummaryColumn::kMeasured, &SummaryRow::runout},
    {"max_front_velocity_ms", SummaryColumn::kMeasured, &SummaryRow::maxFrontVelocity},
    {"max_final_depth_m", SummaryColumn::kMeasured, &SummaryRow::maxFinalDepth},
    {"wall_s", SummaryColumn::kWall, &SummaryRow::wall},
};

// The header row and a row, without the line end.
std::string HeaderLine(const std::vector<std::string>& names);
std::string RowLine(const SummaryRow& row);

// A row read back; nothing when the line does not hold `valueCount` varied values and the rest.
std::optional<SummaryRow> ParseRow(const std::string& line, std::size_t valueCount);

struct SummaryFile {
  bool found = false;
  std::string header;
  std::vector<SummaryRow> rows;
  std::string problem;  // a line that could not be read
};
// The summary of a sweep of `valueCount` varied inputs, to go on with. A last line cut short (by
// a hard stop) is left out: that case runs again.
SummaryFile ReadSummary(const std::string& path, std::size_t valueCount);

// The summary as dorv-plot reads it, whatever sweep wrote it: the columns are found by their
// names, the varied inputs are those between `case` and `outcome`.
struct SweepSummary {
  std::vector<std::string> inputs;  // names of the varied inputs, in column order
  struct Case {
    std::string name;
    std::vector<double> values;  // one per varied input; NaN where not a number
    std::string outcome;
    double runout = 0;  // m; NaN when the summary gives none
  };
  std::vector<Case> cases;
};

// Each returns an empty string on success, else a message naming the file (and the line).
std::string ParseSweepSummary(std::string_view bytes, const std::string& name,
                              SweepSummary& summary);
std::string ReadSweepSummary(const std::string& path, SweepSummary& summary);

}  // namespace dorv
