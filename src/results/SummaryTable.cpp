#include "results/SummaryTable.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "formats/FileOps.h"
#include "results/CsvFields.h"

namespace dorv {

namespace {

// The shortest text that reads back as the same double.
std::string ShortestText(double value) {
  char buf[64];
  const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, p) : std::string();
}

// A number as the summary writes it, and nothing else: what comes back must be the same double.
std::optional<double> WrittenNumber(const std::string& text) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end) return std::nullopt;
  return v;
}

bool IsOutcomeWord(const std::string& word) {
  for (const char* w : {kComplete, kOutOfGas, kUnsound, kRefused, kBedRefused, kStopped}) {
    if (word == w) return true;
  }
  return false;
}

constexpr const char* kTrue = "true";
constexpr const char* kFalse = "false";

// Where each fixed column stands in a line, by the order of kSummaryColumns; npos for a column
// the summary does not have (one of an earlier version).
struct Layout {
  std::size_t valueCount = 0;
  std::size_t fields = 0;  // in every line
  std::vector<std::size_t> at;
};

constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

Layout ThisLayout(std::size_t valueCount) {
  Layout l;
  l.valueCount = valueCount;
  l.fields = 1 + valueCount + std::size(kSummaryColumns);
  for (std::size_t k = 0; k < std::size(kSummaryColumns); ++k) l.at.push_back(1 + valueCount + k);
  return l;
}

// The layout of a header: `case`, the varied inputs, then fixed columns known by their names,
// each at most once and every required one there.
std::optional<Layout> HeaderLayout(const std::vector<std::string>& head, std::size_t valueCount) {
  if (head.size() < 1 + valueCount || head[0] != kCaseColumn) return std::nullopt;
  Layout l;
  l.valueCount = valueCount;
  l.fields = head.size();
  l.at.assign(std::size(kSummaryColumns), kAbsent);
  for (std::size_t f = 1 + valueCount; f < head.size(); ++f) {
    std::size_t k = 0;
    while (k < std::size(kSummaryColumns) && head[f] != kSummaryColumns[k].name) ++k;
    if (k == std::size(kSummaryColumns) || l.at[k] != kAbsent) return std::nullopt;
    l.at[k] = f;
  }
  for (std::size_t k = 0; k < std::size(kSummaryColumns); ++k) {
    if (kSummaryColumns[k].required && l.at[k] == kAbsent) return std::nullopt;
  }
  return l;
}

std::optional<SummaryRow> RowOf(const std::vector<std::string>& f, const Layout& l) {
  if (f.size() != l.fields) return std::nullopt;
  SummaryRow row;
  int n = 0;
  const auto [p, ec] = std::from_chars(f[0].data(), f[0].data() + f[0].size(), n);
  if (ec != std::errc() || p != f[0].data() + f[0].size() || n < 1) return std::nullopt;
  row.number = n;
  row.values.assign(f.begin() + 1, f.begin() + 1 + static_cast<long>(l.valueCount));
  static const std::string none;
  const auto field = [&](std::size_t k) -> const std::string& {
    return l.at[k] == kAbsent ? none : f[l.at[k]];
  };
  // The outcome and the stop time first: they decide which numbers a row has.
  for (std::size_t k = 0; k < std::size(kSummaryColumns); ++k) {
    const SummaryColumn& c = kSummaryColumns[k];
    const std::string& t = field(k);
    if (c.kind == SummaryColumn::kOutcome) {
      if (!IsOutcomeWord(t)) return std::nullopt;
      row.outcome = t;
    } else if (c.kind == SummaryColumn::kTimed) {
      row.measured = !t.empty();
      if (row.measured) {
        const std::optional<double> v = WrittenNumber(t);
        if (!v) return std::nullopt;
        row.*c.number = *v;
      }
    }
  }
  if (row.measured && IsRefusal(row.outcome)) return std::nullopt;
  for (std::size_t k = 0; k < std::size(kSummaryColumns); ++k) {
    const SummaryColumn& c = kSummaryColumns[k];
    const std::string& t = field(k);
    switch (c.kind) {
      case SummaryColumn::kOutcome:
      case SummaryColumn::kTimed: break;
      case SummaryColumn::kMessage: row.message = t; break;
      case SummaryColumn::kMeasured:
        if (row.HasMeasures()) {
          // Empty: not a number, or a column the summary's version did not have.
          if (t.empty()) {
            row.*c.number = std::nan("");
            break;
          }
          const std::optional<double> v = WrittenNumber(t);
          if (!v) return std::nullopt;
          row.*c.number = *v;
        } else if (!t.empty()) {
          // An earlier version wrote an unsound run's numbers; they are not a deposit's.
          if (!row.measured || !WrittenNumber(t)) return std::nullopt;
        }
        break;
      case SummaryColumn::kWall: {
        const std::optional<double> v = WrittenNumber(t);
        if (!v) return std::nullopt;
        row.*c.number = *v;
        break;
      }
      case SummaryColumn::kWord: row.*c.text = t; break;
      case SummaryColumn::kFlag:
        if (t == kTrue) {
          row.*c.flag = true;
        } else if (t == kFalse) {
          row.*c.flag = false;
        } else if (!t.empty()) {
          return std::nullopt;
        }
        break;
    }
  }
  return row;
}

}  // namespace

bool IsRefusal(std::string_view outcome) { return outcome == kRefused || outcome == kBedRefused; }

std::string HeaderLine(const std::vector<std::string>& names) {
  std::string line = kCaseColumn;
  for (const std::string& n : names) {
    line += ',';
    line += QuotedField(n);
  }
  for (const SummaryColumn& c : kSummaryColumns) {
    line += ',';
    line += c.name;
  }
  return line;
}

std::string RowLine(const SummaryRow& row) {
  std::string line = std::to_string(row.number);
  for (const std::string& v : row.values) {
    line += ',';
    line += QuotedField(v);
  }
  for (const SummaryColumn& c : kSummaryColumns) {
    line += ',';
    switch (c.kind) {
      case SummaryColumn::kOutcome: line += row.outcome; break;
      case SummaryColumn::kMessage: line += QuotedField(row.message); break;
      case SummaryColumn::kTimed:
        if (row.measured) line += ShortestText(row.*c.number);
        break;
      case SummaryColumn::kMeasured:
        if (row.HasMeasures() && std::isfinite(row.*c.number)) line += ShortestText(row.*c.number);
        break;
      case SummaryColumn::kWall: {
        char wall[32];
        std::snprintf(wall, sizeof wall, "%.3f", row.*c.number);
        line += wall;
        break;
      }
      case SummaryColumn::kWord: line += QuotedField(row.*c.text); break;
      case SummaryColumn::kFlag:
        // Whether a deposit came to rest or passed the bed means nothing once it went unsound.
        if (row.HasMeasures() && row.*c.flag) line += *(row.*c.flag) ? kTrue : kFalse;
        break;
    }
  }
  return line;
}

std::optional<SummaryRow> ParseRow(const std::string& line, std::size_t valueCount) {
  std::vector<std::string> f;
  if (!SplitFields(line, f)) return std::nullopt;
  return RowOf(f, ThisLayout(valueCount));
}

SummaryFile ReadSummary(const std::string& path, std::size_t valueCount) {
  SummaryFile s;
  std::ifstream in(path, std::ios::binary);
  if (!in) return s;
  s.found = true;
  std::string line;
  std::vector<std::string> f;
  std::optional<Layout> layout;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lineNo == 1) {
      s.header = line;
      if (SplitFields(line, f)) layout = HeaderLayout(f, valueCount);
      s.columnsKnown = layout.has_value();
      if (!layout) return s;
      s.names.assign(f.begin() + 1, f.begin() + 1 + static_cast<long>(valueCount));
      continue;
    }
    if (line.empty()) continue;
    std::optional<SummaryRow> row;
    if (SplitFields(line, f)) row = RowOf(f, *layout);
    // A last line cut short by a hard stop is only a case to run again.
    if (!row) {
      if (in.peek() == std::char_traits<char>::eof()) break;
      s.problem = path + ":" + std::to_string(lineNo) + ": not a row of this summary";
      return s;
    }
    s.rows.push_back(std::move(*row));
  }
  return s;
}

std::string ParseSweepSummary(std::string_view bytes, const std::string& name,
                              SweepSummary& summary) {
  summary = SweepSummary{};
  std::vector<std::string> head, f;
  std::size_t pos = 0;
  int lineNo = 0;
  const auto nextLine = [&](std::string_view& line) {
    if (pos >= bytes.size()) return false;
    std::size_t nl = bytes.find('\n', pos);
    if (nl == std::string_view::npos) nl = bytes.size();
    line = bytes.substr(pos, nl - pos);
    pos = nl + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  };
  const auto where = [&] { return name + ", line " + std::to_string(lineNo) + ": "; };
  std::string_view line;
  if (!nextLine(line) || !SplitFields(line, head)) {
    return name + ": not a sweep summary (no header row)";
  }
  std::size_t caseCol = head.size(), outcomeCol = head.size(), runoutCol = head.size();
  for (std::size_t k = 0; k < head.size(); ++k) {
    if (head[k] == kCaseColumn && caseCol == head.size()) caseCol = k;
    if (head[k] == kOutcomeColumn && outcomeCol == head.size()) outcomeCol = k;
    if (head[k] == kRunoutColumn) runoutCol = k;
  }
  if (caseCol == head.size() || outcomeCol == head.size() || runoutCol == head.size() ||
      outcomeCol < caseCol) {
    return name + ": not a sweep summary (its header row lacks " + kCaseColumn + ", " +
           kOutcomeColumn + " or " + kRunoutColumn + ")";
  }
  summary.inputs.assign(head.begin() + static_cast<long>(caseCol) + 1,
                        head.begin() + static_cast<long>(outcomeCol));
  std::vector<std::size_t> measureCols;
  std::size_t reasonCol = head.size();
  for (std::size_t k = outcomeCol + 1; k < head.size(); ++k) {
    for (const SummaryColumn& c : kSummaryColumns) {
      if (head[k] != c.name) continue;
      if (c.number && c.kind != SummaryColumn::kWall) {
        summary.measures.push_back(head[k]);
        measureCols.push_back(k);
      }
      if (c.text == &SummaryRow::stopReason) reasonCol = k;
    }
  }
  while (nextLine(line)) {
    if (line.empty()) continue;
    if (!SplitFields(line, f)) return where() + "a quoted field is not closed";
    if (f.size() != head.size()) {
      return where() + "has " + std::to_string(f.size()) + " fields, the header row " +
             std::to_string(head.size());
    }
    SweepSummary::Case c;
    c.name = f[caseCol];
    for (std::size_t k = caseCol + 1; k < outcomeCol; ++k) {
      c.values.push_back(FieldNumber(f[k]).value_or(std::nan("")));
    }
    c.outcome = f[outcomeCol];
    c.runout = FieldNumber(f[runoutCol]).value_or(std::nan(""));
    if (reasonCol < f.size()) c.stopReason = f[reasonCol];
    for (std::size_t k : measureCols) {
      c.numbers.push_back(FieldNumber(f[k]).value_or(std::nan("")));
    }
    summary.cases.push_back(std::move(c));
  }
  if (summary.cases.empty()) return name + ": the summary holds no case";
  return {};
}

double SweepSummary::Measure(const Case& c, std::string_view measure) const {
  for (std::size_t k = 0; k < measures.size() && k < c.numbers.size(); ++k) {
    if (measures[k] == measure) return c.numbers[k];
  }
  return std::nan("");
}

std::string ReadSweepSummary(const std::string& path, SweepSummary& summary) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return path + ": cannot be read";
  return ParseSweepSummary(bytes, path, summary);
}

}  // namespace dorv
