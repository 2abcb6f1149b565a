#include "results/SummaryTable.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/FileOps.h"
#include "formats/NumberFormat.h"
#include "results/CsvFields.h"
#include "results/StepCheck.h"

namespace dorv {

namespace {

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

// Far longer than any line of a summary: its header, or a row with its message.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

// A file read a line at a time, never whole, and no line beyond kMaxLineBytes: a file of one
// endless line (a tampered summary, a sparse file) is refused, not held.
class LineFile {
 public:
  // Opened without waiting, so that a FIFO standing for the file is seen, not waited on.
  explicit LineFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      notRegular_ = true;
      ::close(fd);
      return;
    }
    fd_ = fd;
  }
  ~LineFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  bool Open() const { return fd_ >= 0; }
  // There is something by the name, but no file to read: a folder, a FIFO, a device.
  bool NotRegular() const { return notRegular_; }
  // The next line without its LF, valid until the next call; `ended` tells whether it had one.
  // False at the end, on a read error and at a line too long (TooLong).
  bool Next(std::string_view& line, bool& ended) {
    line_.clear();
    for (;;) {
      if (at_ == size_ && !Fill()) break;
      const char* start = buffer_ + at_;
      const auto* nl = static_cast<const char*>(std::memchr(start, '\n', size_ - at_));
      const std::size_t take = nl ? static_cast<std::size_t>(nl - start) : size_ - at_;
      if (line_.size() + take > kMaxLineBytes) {
        tooLong_ = true;
        return false;
      }
      line_.append(start, take);
      at_ += take;
      if (nl) {
        ++at_;
        ended = true;
        line = line_;
        return true;
      }
    }
    if (line_.empty()) return false;
    ended = false;
    line = line_;
    return true;
  }
  bool AtEnd() { return at_ == size_ && !Fill(); }
  bool Failed() const { return failed_; }
  bool TooLong() const { return tooLong_; }

 private:
  bool Fill() {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed_ = true;
      at_ = 0;
      size_ = n > 0 ? static_cast<std::size_t>(n) : 0;
      return n > 0;
    }
  }

  int fd_ = -1;
  bool notRegular_ = false, failed_ = false, tooLong_ = false;
  char buffer_[65536];
  std::size_t at_ = 0, size_ = 0;
  std::string line_;
};

// The summary as dorv-plot reads it, fed one line at a time (without its LF); each call returns
// an empty string, or the message that ends the reading.
class SweepSummaryLines {
 public:
  SweepSummaryLines(const std::string& name, SweepSummary& summary);
  std::string Take(std::string_view line);
  // After the last line.
  std::string End() const;

 private:
  std::string Header(std::string_view line);
  std::string Where() const;

  const std::string& name_;
  SweepSummary& summary_;
  int lineNo_ = 0;
  std::size_t columns_ = 0, caseCol_ = 0, outcomeCol_ = 0, runoutCol_ = 0, reasonCol_ = 0;
  std::size_t logLikCol_ = 0;
  std::vector<std::size_t> measureCols_;
  std::vector<std::string> fields_;
};

constexpr const char* kTrue = "true";
constexpr const char* kFalse = "false";

// Where each fixed column stands in a line, by the order of kSummaryColumns; npos for a column
// the summary does not have (one of an earlier version).
constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

struct Layout {
  std::size_t valueCount = 0;
  std::size_t fields = 0;  // in every line
  std::vector<std::size_t> at;
  // misfit_profile, read back where it is the measure of a profile with errors per point.
  std::size_t profileZ = kAbsent;
  // Of kHydroplaningColumns, in their order.
  std::size_t hydroplaning[std::size(kHydroplaningColumns)] = {kAbsent, kAbsent};
};

// Where `name` is one of kHydroplaningColumns, marks its place `f` in the layout; false when it
// is not one, or is one again.
bool HydroplaningAt(const std::string& name, std::size_t f, Layout& l, bool& twice) {
  for (std::size_t k = 0; k < std::size(kHydroplaningColumns); ++k) {
    if (name != kHydroplaningColumns[k].name) continue;
    twice = twice || l.hydroplaning[k] != kAbsent;
    l.hydroplaning[k] = f;
    return true;
  }
  return false;
}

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
  bool twice = false;
  for (std::size_t f = 1 + valueCount; f < head.size(); ++f) {
    // The likelihood's columns, last, are made again from the targets on every write; but the
    // profile's misfit, which no other column gives when its points have errors, and the
    // hydroplaning columns after them.
    if (head[f] == kLogLikColumn) {
      for (std::size_t g = f + 1; g < head.size(); ++g) {
        if (head[g] == std::string(kMisfitPrefix) + "profile") l.profileZ = g;
        HydroplaningAt(head[g], g, l, twice);
      }
      break;
    }
    if (HydroplaningAt(head[f], f, l, twice)) {
      if (twice) return std::nullopt;
      continue;
    }
    std::size_t k = 0;
    while (k < std::size(kSummaryColumns) && head[f] != kSummaryColumns[k].name) ++k;
    if (k == std::size(kSummaryColumns) || l.at[k] != kAbsent) return std::nullopt;
    l.at[k] = f;
  }
  for (std::size_t k = 0; k < std::size(kSummaryColumns); ++k) {
    if (kSummaryColumns[k].required && l.at[k] == kAbsent) return std::nullopt;
  }
  if (twice) return std::nullopt;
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
  for (std::size_t k = 0; k < std::size(kHydroplaningColumns); ++k) {
    if (l.hydroplaning[k] == kAbsent) continue;
    const std::string& t = f[l.hydroplaning[k]];
    // Empty for a case without the option, or one that is no deposit.
    if (t.empty()) continue;
    const std::optional<double> v = WrittenNumber(t);
    if (!v || !row.HasMeasures()) return std::nullopt;
    row.*kHydroplaningColumns[k].number = *v;
  }
  if (l.profileZ != kAbsent && row.HasMeasures() && !f[l.profileZ].empty()) {
    const std::optional<double> z = WrittenNumber(f[l.profileZ]);
    if (!z) return std::nullopt;
    row.profileZ = *z;
  }
  // An earlier summary has the step check's differences but not its errors.
  for (const StepCheckMeasure& m : kStepCheckMeasures) {
    if (std::isnan(row.*m.error)) row.*m.error = StepErrorOfDifference(row.*m.difference);
  }
  return row;
}

}  // namespace

bool IsRefusal(std::string_view outcome) { return outcome == kRefused || outcome == kBedRefused; }

bool IsAnswer(std::string_view outcome) { return outcome == kComplete || outcome == kOutOfGas; }

double TargetMisfit(double measure, double target, double scale) {
  const double m = std::fabs(measure - target) / scale * 100;
  return std::isnan(m) ? INFINITY : m;
}

std::optional<std::size_t> PointsTerm(const std::vector<GaussianTarget>& terms) {
  for (std::size_t k = 0; k < terms.size(); ++k) {
    if (terms[k].points > 0) return k;
  }
  return std::nullopt;
}

double StandardMisfit(double measure, double observed, double sigma) {
  return (measure - observed) / sigma;
}

double LogLikelihood(const SummaryRow& row, const std::vector<GaussianTarget>& terms) {
  constexpr double kTwoPi = 6.283185307179586;
  double sum = 0;
  for (const GaussianTarget& t : terms) {
    const double z = StandardMisfit(row.*t.measure, t.observed, t.sigma);
    if (std::isnan(z)) return -INFINITY;
    if (t.points > 0) {
      sum += -0.5 * static_cast<double>(t.points) * z * z - t.logNorm;
      continue;
    }
    sum += -0.5 * z * z - std::log(t.sigma * std::sqrt(kTwoPi));
  }
  return sum;
}

std::vector<double> LikelihoodCells(const SummaryRow& row,
                                    const std::vector<GaussianTarget>& terms) {
  std::vector<double> cells(1 + terms.size(), std::nan(""));
  // Only an answer has a likelihood.
  if (!row.HasMeasures() || !IsAnswer(row.outcome)) return cells;
  const auto finite = [](double x) { return std::isfinite(x) ? x : std::nan(""); };
  cells[0] = finite(LogLikelihood(row, terms));
  for (std::size_t k = 0; k < terms.size(); ++k)
    cells[1 + k] = finite(StandardMisfit(row.*terms[k].measure, terms[k].observed, terms[k].sigma));
  return cells;
}

namespace {

void AddHydroplaningNames(std::string& line) {
  for (const SummaryColumn& c : kHydroplaningColumns) {
    line += ',';
    line += c.name;
  }
}

void AddHydroplaningCells(std::string& line, const SummaryRow& row) {
  for (const SummaryColumn& c : kHydroplaningColumns) {
    line += ',';
    if (const std::optional<double> v = CellNumber(row, c)) line += ShortestText(*v);
  }
}

}  // namespace

std::string HeaderLine(const std::vector<std::string>& names,
                       const std::vector<GaussianTarget>& terms, bool hydroplaning) {
  std::string line = kCaseColumn;
  for (const std::string& n : names) {
    line += ',';
    line += QuotedField(n);
  }
  for (const SummaryColumn& c : kSummaryColumns) {
    line += ',';
    line += c.name;
  }
  if (!terms.empty()) {
    line += ',';
    line += kLogLikColumn;
    for (const GaussianTarget& t : terms) {
      line += ',';
      line += kMisfitPrefix + t.name;
    }
  }
  if (hydroplaning) AddHydroplaningNames(line);
  return line;
}

std::optional<double> CellNumber(const SummaryRow& row, const SummaryColumn& column) {
  const double value = row.*column.number;
  switch (column.kind) {
    case SummaryColumn::kTimed: return row.measured ? std::optional(value) : std::nullopt;
    case SummaryColumn::kMeasured:
      return row.HasMeasures() && std::isfinite(value) ? std::optional(value) : std::nullopt;
    case SummaryColumn::kWall: return value;
    default: return std::nullopt;
  }
}

std::optional<bool> CellFlag(const SummaryRow& row, const SummaryColumn& column) {
  // Whether a deposit came to rest or passed the bed means nothing once it went unsound.
  if (!row.HasMeasures()) return std::nullopt;
  return row.*column.flag;
}

std::string RowLine(const SummaryRow& row, const std::vector<GaussianTarget>& terms,
                    bool hydroplaning) {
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
      case SummaryColumn::kMeasured:
        if (const std::optional<double> v = CellNumber(row, c)) line += ShortestText(*v);
        break;
      case SummaryColumn::kWall: {
        char wall[32];
        std::snprintf(wall, sizeof wall, "%.3f", row.*c.number);
        line += wall;
        break;
      }
      case SummaryColumn::kWord: line += QuotedField(row.*c.text); break;
      case SummaryColumn::kFlag:
        if (const std::optional<bool> f = CellFlag(row, c)) line += *f ? kTrue : kFalse;
        break;
    }
  }
  if (!terms.empty()) {
    for (const double x : LikelihoodCells(row, terms)) {
      line += ',';
      if (!std::isnan(x)) line += ShortestText(x);
    }
  }
  if (hydroplaning) AddHydroplaningCells(line, row);
  return line;
}

std::optional<SummaryRow> ParseRow(const std::string& line, std::size_t valueCount,
                                   std::size_t terms, std::optional<std::size_t> pointsTerm,
                                   bool hydroplaning) {
  std::vector<std::string> f;
  if (!SplitFields(line, f)) return std::nullopt;
  Layout layout = ThisLayout(valueCount);
  if (pointsTerm && *pointsTerm < terms) layout.profileZ = layout.fields + 1 + *pointsTerm;
  if (terms > 0) layout.fields += 1 + terms;
  if (hydroplaning) {
    for (std::size_t& at : layout.hydroplaning) at = layout.fields++;
  }
  return RowOf(f, layout);
}

SummaryFile ReadSummary(const std::string& path, std::size_t valueCount) {
  SummaryFile s;
  LineFile in(path);
  if (in.NotRegular()) {
    s.found = true;
    s.problem =
        path + ": it is not a regular file (a folder, a device or a FIFO), so not a summary";
    return s;
  }
  if (!in.Open()) return s;
  s.found = true;
  std::string_view line;
  bool ended = false;
  std::vector<std::string> f;
  std::optional<Layout> layout;
  int lineNo = 0;
  while (in.Next(line, ended)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lineNo == 1) {
      s.header = line;
      if (SplitFields(line, f)) layout = HeaderLayout(f, valueCount);
      s.columnsKnown = layout.has_value();
      if (!layout) return s;
      s.names.assign(f.begin() + 1, f.begin() + 1 + static_cast<long>(valueCount));
      continue;
    }
    if (line.empty()) continue;
    // A row without its line end was cut short (a hard stop, a full disk): only a case to run
    // again, whether or not what is left of it reads as a row.
    if (!ended) break;
    std::optional<SummaryRow> row;
    if (SplitFields(line, f)) row = RowOf(f, *layout);
    if (!row) {
      if (in.AtEnd()) break;
      s.problem = path + ":" + std::to_string(lineNo) + ": not a row of this summary";
      return s;
    }
    s.rows.push_back(std::move(*row));
  }
  if (in.TooLong()) {
    s.rows.clear();
    s.problem = path + ":" + std::to_string(lineNo + 1) + ": a line longer than " +
                std::to_string(kMaxLineBytes >> 20) + " MiB, so not a row of a summary";
  }
  return s;
}

SweepSummaryLines::SweepSummaryLines(const std::string& name, SweepSummary& summary)
    : name_(name), summary_(summary) {
  summary_ = SweepSummary{};
}

std::string SweepSummaryLines::Where() const {
  return name_ + ", line " + std::to_string(lineNo_) + ": ";
}

std::string SweepSummaryLines::Take(std::string_view line) {
  ++lineNo_;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (lineNo_ == 1) return Header(line);
  if (line.empty()) return {};
  if (!SplitFields(line, fields_)) return Where() + "a quoted field is not closed";
  const std::vector<std::string>& f = fields_;
  if (f.size() != columns_) {
    return Where() + "has " + std::to_string(f.size()) + " fields, the header row " +
           std::to_string(columns_);
  }
  SweepSummary::Case c;
  c.name = f[caseCol_];
  c.values.reserve(outcomeCol_ - caseCol_ - 1);
  for (std::size_t k = caseCol_ + 1; k < outcomeCol_; ++k) {
    c.values.push_back(FieldNumber(f[k]).value_or(std::nan("")));
  }
  c.outcome = f[outcomeCol_];
  c.runout = FieldNumber(f[runoutCol_]).value_or(std::nan(""));
  if (reasonCol_ < f.size()) c.stopReason = f[reasonCol_];
  if (logLikCol_ < f.size()) c.logLik = FieldNumber(f[logLikCol_]).value_or(std::nan(""));
  c.numbers.reserve(measureCols_.size());
  for (std::size_t k : measureCols_) {
    c.numbers.push_back(FieldNumber(f[k]).value_or(std::nan("")));
  }
  summary_.cases.push_back(std::move(c));
  return {};
}

std::string SweepSummaryLines::Header(std::string_view line) {
  std::vector<std::string>& head = fields_;
  if (!SplitFields(line, head)) return name_ + ": not a sweep summary (no header row)";
  columns_ = head.size();
  caseCol_ = outcomeCol_ = runoutCol_ = reasonCol_ = logLikCol_ = head.size();
  for (std::size_t k = 0; k < head.size(); ++k) {
    if (head[k] == kCaseColumn && caseCol_ == head.size()) caseCol_ = k;
    if (head[k] == kOutcomeColumn && outcomeCol_ == head.size()) outcomeCol_ = k;
    if (head[k] == kRunoutColumn) runoutCol_ = k;
    if (head[k] == kLogLikColumn) logLikCol_ = k;
  }
  if (caseCol_ == head.size() || outcomeCol_ == head.size() || runoutCol_ == head.size() ||
      outcomeCol_ < caseCol_) {
    return name_ + ": not a sweep summary (its header row lacks " + kCaseColumn + ", " +
           kOutcomeColumn + " or " + kRunoutColumn + ")";
  }
  summary_.inputs.assign(head.begin() + static_cast<long>(caseCol_) + 1,
                         head.begin() + static_cast<long>(outcomeCol_));
  for (std::size_t k = outcomeCol_ + 1; k < head.size(); ++k) {
    for (const SummaryColumn& c : kHydroplaningColumns) {
      if (head[k] != c.name) continue;
      summary_.measures.push_back(head[k]);
      measureCols_.push_back(k);
    }
    for (const SummaryColumn& c : kSummaryColumns) {
      if (head[k] != c.name) continue;
      if (c.number && c.kind != SummaryColumn::kWall) {
        summary_.measures.push_back(head[k]);
        measureCols_.push_back(k);
      }
      if (c.text == &SummaryRow::stopReason) reasonCol_ = k;
    }
    // The likelihood's misfits, by their names: a profile with errors per point is fitted by its.
    if (k > logLikCol_ && head[k].rfind(kMisfitPrefix, 0) == 0) {
      summary_.measures.push_back(head[k]);
      measureCols_.push_back(k);
    }
  }
  return {};
}

std::string SweepSummaryLines::End() const {
  if (lineNo_ == 0) return name_ + ": not a sweep summary (no header row)";
  if (summary_.cases.empty()) return name_ + ": the summary holds no case";
  return {};
}

std::string ParseSweepSummary(std::string_view bytes, const std::string& name,
                              SweepSummary& summary) {
  SweepSummaryLines lines(name, summary);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    if (nl == std::string_view::npos) nl = bytes.size();
    if (std::string fault = lines.Take(bytes.substr(pos, nl - pos)); !fault.empty()) return fault;
    pos = nl + 1;
  }
  return lines.End();
}

double SweepSummary::Measure(const Case& c, std::string_view measure) const {
  for (std::size_t k = 0; k < measures.size() && k < c.numbers.size(); ++k) {
    if (measures[k] == measure) return c.numbers[k];
  }
  return std::nan("");
}

std::string ReadSweepSummary(const std::string& path, SweepSummary& summary) {
  SweepSummaryLines lines(path, summary);
  LineFile in(path);
  if (in.NotRegular()) {
    return path + ": it is not a regular file (a folder, a device or a FIFO), so not a summary";
  }
  if (!in.Open()) return path + ": cannot be read";
  std::string_view line;
  bool ended = false;
  int lineNo = 0;
  while (in.Next(line, ended)) {
    ++lineNo;
    if (std::string fault = lines.Take(line); !fault.empty()) return fault;
  }
  if (in.TooLong())
    return path + ":" + std::to_string(lineNo + 1) + ": a line longer than " +
           std::to_string(kMaxLineBytes >> 20) + " MiB, so not a row of a summary";
  if (in.Failed()) return path + ": cannot be read";
  return lines.End();
}

}  // namespace dorv
