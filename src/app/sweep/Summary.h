#pragma once
// summary.csv: one row per case, a plain CSV with one header row.

#include <optional>
#include <string>
#include <vector>

namespace dorv::sweep {

// How a case ended, as the summary spells it.
inline constexpr const char* kComplete = "complete";
inline constexpr const char* kOutOfGas = "out_of_gas";
inline constexpr const char* kUnsound = "unsound";
inline constexpr const char* kRefused = "refused";
inline constexpr const char* kStopped = "stopped";

struct Row {
  int number = 0;
  std::vector<std::string> values;  // one per varied input
  std::string outcome;
  std::string message;
  bool measured = false;  // the run started: the numbers below are its own
  double stopTime = 0;          // min
  double front = 0;             // m
  double frontVelocity = 0;     // m/s
  double runout = 0;            // m, final front minus initial front
  double maxFrontVelocity = 0;  // m/s, greatest at the front rows
  double maxFinalDepth = 0;     // m
  double wall = 0;              // s
  bool sheetFailed = false;  // a kept sheet could not be written (message says which); not a row


  // A row that a later start keeps: the case need not run again.
  bool Final() const { return outcome != kStopped; }
};

std::string HeaderLine(const std::vector<std::string>& names);
std::string RowLine(const Row& row);

// The fields of one CSV line (quotes as RFC 4180 has them).
std::vector<std::string> CsvFields(const std::string& line);

// A row read back; nothing when the line does not hold `valueCount` varied values and the rest.
std::optional<Row> ParseRow(const std::string& line, std::size_t valueCount);

struct SummaryFile {
  bool found = false;
  std::string header;
  std::vector<Row> rows;
  std::string problem;  // a line that could not be read
};
SummaryFile ReadSummary(const std::string& path, std::size_t valueCount);

}  // namespace dorv::sweep
