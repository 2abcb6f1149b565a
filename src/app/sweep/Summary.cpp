/*
 * Writes summary rows as CSV lines and reads them back. A line holds the case number, the varied
 * values and the columns of kTail, and the writing and parsing functions must keep to that same
 * order. ReadSummary takes a file line by line through ParseRow, which uses CsvFields to undo the
 * quoting done by Quoted. Callers supply the count of varied values, which together with kTail
 * fixes how many fields a row must have.
 */
#include "app/sweep/Summary.h"

#include <charconv>
#include <cstdio>
#include <fstream>

#include "app/sweep/SweepPlan.h"

namespace dorv::sweep {

namespace {

// Its length enters ParseRow's field count, so a column added here also needs its place in RowLine
// and ParseRow.
const char* const kTail[] = {"outcome",   "message",        "stop_time_min",
                             "front_m",   "front_velocity_ms", "runout_m",
                             "max_front_velocity_ms", "max_final_depth_m", "wall_s"};

// A quote inside a quoted field is doubled: a "b", c becomes "a ""b"", c".
std::string Quoted(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string q = "\"";
  for (char c : field) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

// The whole field must be a number, so "1.5x" and an empty field give nothing.
std::optional<double> Number(const std::string& text) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end) return std::nullopt;
  return v;
}

}  // namespace

std::string HeaderLine(const std::vector<std::string>& names) {
  std::string line = "case";
  for (const std::string& n : names) {
    line += ',';
    line += Quoted(n);
  }
  for (const char* t : kTail) line += std::string(",") + t;
  return line;
}

std::string RowLine(const Row& row) {
  std::string line = std::to_string(row.number);
  for (const std::string& v : row.values) {
    line += ',';
    line += Quoted(v);
  }
  line += ',';
  line += row.outcome;
  line += ',';
  line += Quoted(row.message);
  // The order is that of kTail from stop_time_min on, and ParseRow's array of pointers must match
  // it.
  const double numbers[] = {row.stopTime, row.front, row.frontVelocity, row.runout,
                            row.maxFrontVelocity, row.maxFinalDepth};
  for (double x : numbers) {
    line += ',';
    // An unmeasured row still writes its commas, which keeps the field count the same.
    if (row.measured) line += NumberText(x);
  }
  char wall[32];
  // Three decimals are kept, so 0.12345 reads back as 0.123.
  std::snprintf(wall, sizeof wall, "%.3f", row.wall);
  line += std::string(",") + wall;
  return line;
}

std::vector<std::string> CsvFields(const std::string& line) {
  // Starting with one field makes an empty line one empty field, and "a,," three fields.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // A doubled quote stands for one and is skipped as a pair; a single one closes the quoted
      // stretch.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::optional<Row> ParseRow(const std::string& line, std::size_t valueCount) {
  const std::vector<std::string> f = CsvFields(line);
  // With 2 varied values a row needs 1 + 2 + 9 = 12 fields.
  if (f.size() != 1 + valueCount + std::size(kTail)) return std::nullopt;
  Row row;
  int n = 0;
  const auto [p, ec] = std::from_chars(f[0].data(), f[0].data() + f[0].size(), n);
  if (ec != std::errc() || p != f[0].data() + f[0].size() || n < 1) return std::nullopt;
  row.number = n;
  row.values.assign(f.begin() + 1, f.begin() + 1 + static_cast<long>(valueCount));
  std::size_t k = 1 + valueCount;
  row.outcome = f[k++];
  // An outcome missing from this list makes its rows unreadable.
  if (row.outcome != kComplete && row.outcome != kOutOfGas && row.outcome != kUnsound &&
      row.outcome != kRefused && row.outcome != kStopped)
    return std::nullopt;
  row.message = f[k++];
  double* numbers[] = {&row.stopTime, &row.front, &row.frontVelocity, &row.runout,
                       &row.maxFrontVelocity, &row.maxFinalDepth};
  // The first of the six numbers decides for all: a row with some filled and others empty is
  // refused.
  row.measured = !f[k].empty();
  for (double* x : numbers) {
    const std::string& t = f[k++];
    if (row.measured) {
      const auto v = Number(t);
      if (!v) return std::nullopt;
      *x = *v;
    } else if (!t.empty()) {
      return std::nullopt;
    }
  }
  const auto wall = Number(f[k]);
  if (!wall) return std::nullopt;
  row.wall = *wall;
  return row;
}

SummaryFile ReadSummary(const std::string& path, std::size_t valueCount) {
  SummaryFile s;
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened is no problem here: found stays false.
  if (!in) return s;
  s.found = true;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // The file is read as binary, so the '\r' of a Windows line end is still there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lineNo == 1) {
      s.header = line;
      continue;
    }
    if (line.empty()) continue;
    auto row = ParseRow(line, valueCount);
    // A last line cut short by a hard stop is only a case to run again.
    if (!row) {
      // Nothing follows the bad line here; anywhere earlier it is reported as a problem.
      if (in.peek() == std::char_traits<char>::eof()) break;
      s.problem = path + ":" + std::to_string(lineNo) + ": not a row of this summary";
      return s;
    }
    s.rows.push_back(std::move(*row));
  }
  return s;
}

}  // namespace dorv::sweep
