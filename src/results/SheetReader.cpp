/*
 * Turns the text of a result sheet back into header, numbers and closing notes, and refuses it
 * with a message at the first record that does not fit. The file functions load all the bytes and
 * hand them to the matching parser. Each parser walks them through one Lines object, which holds
 * the position and line number, first through the shared header and then through blocks or rows
 * until Next returns false. Errors travel as strings, empty meaning success, and on a failure the
 * caller's sheet may be left partly filled.
 */
#include "results/SheetReader.h"

#include <cmath>
#include <optional>
#include <span>

#include "formats/FileOps.h"
#include "formats/NumberFormat.h"
#include "results/CsvFields.h"

namespace dorv {

namespace {

// The records of a sheet, one per line, with their line numbers; the bytes must end with a line
// end.
class Lines {
 public:
  // Keeps a view of the bytes and a reference to the name, copying neither, so both must outlive
  // the object.
  Lines(std::string_view bytes, const std::string& name) : bytes_(bytes), name_(name) {}

  bool AtEnd() const { return pos_ >= bytes_.size(); }
  int Number() const { return line_; }
  // The next record split into fields. False at the end, or (with `fault` set) when the last
  // record has no line end or leaves a quote open.
  bool Next(std::vector<std::string>& fields, std::string& fault) {
    if (AtEnd()) return false;
    // The line end is looked for before quotes are considered, so a quoted field cannot run over
    // several lines.
    const std::size_t nl = bytes_.find('\n', pos_);
    ++line_;
    if (nl == std::string_view::npos) {
      fault = Where() + "the sheet ends inside a record: it is incomplete";
      // Moves to the end so that a further call reports the end rather than the same fragment
      // again.
      pos_ = bytes_.size();
      return false;
    }
    std::string_view line = bytes_.substr(pos_, nl - pos_);
    pos_ = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!SplitFields(line, fields)) {
      fault = Where() + "a quoted field is not closed";
      return false;
    }
    return true;
  }
  std::string Where() const { return name_ + ", line " + std::to_string(line_) + ": "; }

 private:
  std::string_view bytes_;
  const std::string& name_;
  std::size_t pos_ = 0;
  int line_ = 0;
};

bool IsEmptyRecord(const std::vector<std::string>& f) { return f.size() == 1 && f[0].empty(); }

// Demands exactly `from` + `count` fields, so a record with extra ones fails too. On false, `out`
// may be partly written and must not be used.
bool Numbers(const std::vector<std::string>& f, std::size_t from, std::size_t count, double* out) {
  if (f.size() != from + count) return false;
  for (std::size_t k = 0; k < count; ++k) {
    const std::optional<double> v = FieldNumber(f[from + k]);
    if (!v) return false;
    out[k] = *v;
  }
  return true;
}

// Records 1 to 8: the title, then the run's parameters. The titles above the values are not
// held to their words, only to their number.
std::string ReadHeader(Lines& lines, std::string_view title, SheetHeader& h) {
  std::vector<std::string> f;
  std::string fault;
  const auto kindOf = [](std::string_view t) {
    return t == kOutputSheetTitle ? "output sheet" : "front-tracking sheet";
  };
  if (!lines.Next(f, fault) || f.size() != 2 || f[0] != title) {
    if (!f.empty() && (f[0] == kOutputSheetTitle || f[0] == kFrontSheetTitle)) {
      return lines.Where() + "this is the " + kindOf(f[0]) + ", not the " + kindOf(title);
    }
    return lines.Where() + "not a DORV " + kindOf(title) + " (it does not begin with \"" +
           std::string(title) + "\")";
  }
  h.title = f[0];
  // Prefers the fault set by Next, such as an unclosed quote, and gives the general message only
  // when the record was read but did not fit, or the sheet had ended.
  const auto bad = [&] {
    return fault.empty() ? lines.Where() + "the header is not that of a DORV sheet" : fault;
  };
  for (const std::span<const HeaderColumn> pair : kHeaderPairs) {
    if (!lines.Next(f, fault) || f.size() != pair.size()) return bad();
    if (!lines.Next(f, fault) || f.size() != pair.size()) return bad();
    std::optional<double> nodes;
    for (std::size_t k = 0; k < pair.size(); ++k) {
      const HeaderColumn& c = pair[k];
      if (c.kind == HeaderColumn::kRheology) {
        h.rheology = f[k];
        continue;
      }
      const std::optional<double> v = FieldNumber(f[k]);
      if (!v) return bad();
      if (c.kind == HeaderColumn::kNodes) {
        nodes = v;
      } else {
        // `number` is null for the rheology and node columns, so both must be dealt with before
        // this line.
        h.*c.number = *v;
      }
    }
    if (nodes) {
      // Written as a negated test so that NaN, which fails these comparisons, is refused as well.
      // The range also keeps the cast to int exact and bounds the space reserved for each block.
      if (!(*nodes >= 2 && *nodes <= 32767 && *nodes == std::floor(*nodes))) {
        return lines.Where() + "the node count is not a whole number from 2 to 32767";
      }
      h.NMax = static_cast<int>(*nodes);
    }
  }
  if (!lines.Next(f, fault) || !IsEmptyRecord(f)) return bad();
  return {};
}

// "Time = 12.345min"
std::optional<double> BlockTime(const std::vector<std::string>& f) {
  if (f.size() != 1) return std::nullopt;
  const std::string_view s = f[0];
  // At the combined length of the two ends, 10 characters, there would be no room for a time. For
  // "Time = 12.345min", 16 characters, the piece cut out is the 6 from position 7, "12.345".
  if (s.size() <= kBlockTitleStart.size() + kBlockTitleEnd.size() ||
      s.substr(0, kBlockTitleStart.size()) != kBlockTitleStart ||
      s.substr(s.size() - kBlockTitleEnd.size()) != kBlockTitleEnd) {
    return std::nullopt;
  }
  return FieldNumber(s.substr(kBlockTitleStart.size(),
                              s.size() - kBlockTitleStart.size() - kBlockTitleEnd.size()));
}

// A sheet may close with more than one note (the scheme, beyond the bed, unsound, cut short):
// the stop notes are joined, the others kept as remarks.
template <class Sheet>
void AddNote(Sheet& sheet, const std::string& text) {
  if (!IsStopNote(text)) {
    sheet.remarks.push_back(text);
    return;
  }
  if (!sheet.note.empty()) sheet.note += "  ";
  sheet.note += text;
}

// True once a closing note or remark has been read; after that the parsers accept only further
// notes.
template <class Sheet>
bool Closed(const Sheet& sheet) {
  return !sheet.note.empty() || !sheet.remarks.empty();
}

}  // namespace

std::string ParseOutputSheet(std::string_view bytes, const std::string& name, OutputSheet& sheet) {
  sheet = OutputSheet{};
  Lines lines(bytes, name);
  if (std::string fault = ReadHeader(lines, kOutputSheetTitle, sheet.header); !fault.empty()) {
    return fault;
  }
  const int n = sheet.header.NMax;
  std::vector<std::string> f;
  std::string fault;
  while (lines.Next(f, fault)) {
    // Tried before the note test, since a block title is also a record of one non-empty field.
    const std::optional<double> time = BlockTime(f);
    if (!time) {
      if (f.size() == 1 && !f[0].empty()) {
        AddNote(sheet, f[0]);
        continue;
      }
      return lines.Where() + "expected a profile block (\"Time = ...min\")";
    }
    if (Closed(sheet)) return lines.Where() + "a profile block follows the closing note";
    ProfileBlock block;
    block.time = *time;
    block.x.reserve(n);
    block.depth.reserve(n);
    block.velocity.reserve(n);
    // A broken record brings its own fault. When the sheet simply ends between two records `fault`
    // is empty, and the message names the last line read and the block's time instead.
    const auto cutShort = [&] {
      return fault.empty() ? name + ": the sheet ends after line " +
                                 std::to_string(lines.Number()) + ", inside the profile block at " +
                                 ShortestText(*time) + " min: it is incomplete"
                           : fault;
    };
    if (!lines.Next(f, fault)) return cutShort();
    if (f.size() != kProfileColumnCount) {
      return lines.Where() + "expected the column titles of a profile block";
    }
    for (int i = 1; i <= n; ++i) {
      if (!lines.Next(f, fault)) return cutShort();
      double v[kProfileColumnCount];
      if (!Numbers(f, 0, kProfileColumnCount, v)) {
        return lines.Where() + "expected node " + std::to_string(i) + " of " + std::to_string(n) +
               ": location, depth and velocity";
      }
      block.x.push_back(v[kProfileLocation]);
      block.depth.push_back(v[kProfileDepth]);
      block.velocity.push_back(v[kProfileVelocity]);
    }
    // The record after the last node must be empty; a further node here means that the block and
    // the header disagree on NMax.
    if (!lines.Next(f, fault)) return cutShort();
    if (!IsEmptyRecord(f)) {
      return lines.Where() + "the profile block at " + ShortestText(*time) + " min has more than " +
             std::to_string(n) + " nodes";
    }
    sheet.blocks.push_back(std::move(block));
  }
  // Next returns false both at the end and on a broken record; only `fault` tells them apart.
  if (!fault.empty()) return fault;
  if (sheet.blocks.empty()) return name + ": the sheet holds no profile block";
  return {};
}

std::string ParseFrontSheet(std::string_view bytes, const std::string& name, FrontSheet& sheet) {
  sheet = FrontSheet{};
  Lines lines(bytes, name);
  if (std::string fault = ReadHeader(lines, kFrontSheetTitle, sheet.header); !fault.empty()) {
    return fault;
  }
  std::vector<std::string> f;
  std::string fault;
  if (!lines.Next(f, fault) || f.size() != kFrontColumnCount) {
    return fault.empty() ? lines.Where() + "expected the column titles of the front rows" : fault;
  }
  while (lines.Next(f, fault)) {
    double v[kFrontColumnCount];
    // A front row needs three numbers and a note has one field, so the two cannot be confused.
    // Unlike the nodes of a profile block, the rows have no expected count.
    if (Numbers(f, 0, kFrontColumnCount, v)) {
      if (Closed(sheet)) return lines.Where() + "a front row follows the closing note";
      sheet.time.push_back(v[kFrontTime]);
      sheet.location.push_back(v[kFrontLocation]);
      sheet.velocity.push_back(v[kFrontVelocity]);
    } else if (f.size() == 1 && !f[0].empty()) {
      AddNote(sheet, f[0]);
    } else {
      return lines.Where() + "expected a front row: time, location and velocity";
    }
  }
  if (!fault.empty()) return fault;
  if (sheet.time.empty()) return name + ": the sheet holds no front row";
  return {};
}

namespace {

std::string ReadSheetBytes(const std::string& path, std::string& bytes) {
  switch (ReadRegularFile(path, bytes, kMaxSheetBytes)) {
    case RegularRead::kRead: return {};
    case RegularRead::kCannotRead: break;
    case RegularRead::kFolder: return path + ": it is a folder, not a sheet";
    case RegularRead::kNotRegular:
      return path + ": it is not a regular file (a device, a FIFO or a socket), so not a sheet";
    case RegularRead::kTooLarge:
      return path + ": it is larger than 4 GiB, more than a sheet is read to";
  }
  return path + ": cannot be read";
}

}  // namespace

// `bytes` lives until parsing is done, as the parser only views it; the path serves as the name in
// messages.
std::string ReadOutputSheet(const std::string& path, OutputSheet& sheet) {
  std::string bytes;
  if (std::string fault = ReadSheetBytes(path, bytes); !fault.empty()) return fault;
  return ParseOutputSheet(bytes, path, sheet);
}

std::string ReadFrontSheet(const std::string& path, FrontSheet& sheet) {
  std::string bytes;
  if (std::string fault = ReadSheetBytes(path, bytes); !fault.empty()) return fault;
  return ParseFrontSheet(bytes, path, sheet);
}

}  // namespace dorv
