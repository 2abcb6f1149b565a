/*
 * Names, composes and checks the files of a sweep that is split into array tasks. A part and its
 * marker both carry SweepHash of the plan, and ReadPart and MarkerFault compare it with the plan
 * in hand, so that rows of one sweep are not taken for another's. ReadPart checks from the outside
 * in: the kind and size of the file, the sweep's line, the header, then the rows. PartText and
 * MarkerText only build text, and writing it is left to the caller.
 */
#include "app/sweep/ArrayPart.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "app/sweep/SweepSession.h"
#include "formats/FileOps.h"
#include "formats/Provenance.h"

namespace dorv::sweep {

namespace fs = std::filesystem;

namespace {

// PartText writes these words and ReadPart looks for them, so changing either makes parts already
// on disk unreadable.
constexpr std::string_view kPartLine = "# dorv-sweep part ";
constexpr std::string_view kSweepWord = ", sweep ";
constexpr std::size_t kRowBytes = 16384;  // far above any row's: values, words and a message

// Two levels up from the part: DIR/parts/part-3.csv leads to kSweepName in DIR. Used only to name
// that file in messages.
std::string SweepFileOf(const std::string& partPath) {
  return JoinPath(fs::path(partPath).parent_path().parent_path().string(), kSweepName);
}

// The lines of `bytes`, each with whether its line end was there.
std::vector<std::pair<std::string_view, bool>> Lines(std::string_view bytes) {
  // The views point into `bytes`, which must outlive them. "a\nb" gives a, ended, and b, not
  // ended; "a\n" gives one line and no empty one after it.
  std::vector<std::pair<std::string_view, bool>> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t nl = bytes.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.emplace_back(bytes.substr(start), false);
      break;
    }
    lines.emplace_back(bytes.substr(start, nl - start), true);
    start = nl + 1;
  }
  return lines;
}

}  // namespace

// Rests on Identity's text alone: any change to that text makes existing parts and markers belong
// to another sweep.
std::string SweepHash(const SweepPlan& plan) { return Sha256(Identity(plan)); }

std::string PartPath(const std::string& dir, int part, const char* ext) {
  return JoinPath(JoinPath(dir, "parts"), "part-" + std::to_string(part) + ext);
}

int PartNumber(const std::string& name, const char* ext) {
  const std::string_view suffix = ext;
  // The length test demands at least one character between prefix and suffix, so digits[0] below
  // exists.
  if (name.rfind("part-", 0) != 0 || name.size() <= 5 + suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  const std::string digits = name.substr(5, name.size() - 5 - suffix.size());
  // Nine digits at most keep stoi within an int, and refusing a leading zero leaves each number
  // one spelling: with ".csv", part-7.csv gives 7, while part-07.csv and part-7.csv.tmp give 0.
  if (digits.size() > 9 || digits[0] == '0' ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoi(digits);
}

PartFile ReadPart(const std::string& path, const SweepPlan& plan, const std::vector<Case>& cases,
                  std::size_t total) {
  PartFile part;
  // Covers the default of 0. The total also sets the size limit below.
  total = std::max(total, cases.size());
  const int firstNumber = cases.empty() ? 1 : cases.front().number;
  std::error_code ec;
  // The link itself is looked at, not what it points to, so a dangling link counts as found. An
  // absent part is no problem: it returns with found false and no message.
  if (!fs::exists(fs::symlink_status(path, ec))) return part;
  part.found = true;
  // Drops the rows taken so far, so a part is taken whole or not at all; found stays true.
  const auto fail = [&](const std::string& why) {
    part.rows.clear();
    part.problem = why;
    return part;
  };
  std::string bytes;
  // Room for every case plus the sweep's line and the header: 100 cases allow 102 times 16384
  // bytes.
  switch (ReadRegularFile(path, bytes, (total + 2) * kRowBytes)) {
    case RegularRead::kRead: break;
    case RegularRead::kCannotRead: return fail("cannot read '" + path + "'");
    case RegularRead::kFolder:
      return fail("'" + path + "' is a folder, not a part; remove it and run its array task again");
    case RegularRead::kNotRegular:
      return fail("'" + path +
                  "' is not a regular file and was not read; remove it and run its array task "
                  "again");
    case RegularRead::kTooLarge:
      return fail("'" + path + "' is larger than any part of this sweep");
  }
  const auto lines = Lines(bytes);
  if (lines.empty() || lines[0].first.rfind(kPartLine, 0) != 0) {
    return fail("'" + path +
                "' was written by an earlier dorv-sweep and names no sweep; remove it and run "
                "its array task again");
  }
  const std::string_view first = lines[0].first;
  const std::size_t at = first.find(kSweepWord);
  if (at == std::string_view::npos || first.substr(at + kSweepWord.size()) != SweepHash(plan)) {
    return fail("'" + path + "' is a part of another sweep than " + SweepFileOf(path) +
                "; remove it, or collect it in the folder of its own sweep");
  }
  const std::vector<GaussianTarget> terms = GaussianTargets(plan.targets);
  const bool hydroplaning = HydroplaningColumns(plan);
  // The header must have its line end and be just what this plan would write, since the rows are
  // read by the plan's columns.
  if (lines.size() < 2 || !lines[1].second ||
      lines[1].first != HeaderLine(Names(plan), terms, hydroplaning))
    return fail("'" + path + "' has other columns than " + SweepFileOf(path));
  for (std::size_t k = 2; k < lines.size(); ++k) {
    const auto& [line, ended] = lines[k];
    if (!ended) break;  // cut short: that case runs again
    if (line.empty()) continue;
    const std::optional<Row> row = ParseRow(std::string(line), plan.vary.size(), terms.size(),
                                            PointsTerm(terms), hydroplaning);
    if (!row) return fail(path + ":" + std::to_string(k + 1) + ": not a row of this summary");
    if (!row->Final()) continue;
    // Signed, so that a number before the first case turns negative and does not wrap. With cases
    // 11 to 20 of 100, row 13 has index 2 and must equal that case's values exactly; row 40 need
    // only lie within 1 to 100; row 101 is refused.
    const long at = static_cast<long>(row->number) - firstNumber;
    const bool given = at >= 0 && at < static_cast<long>(cases.size());
    const bool known = row->number >= 1 && row->number <= static_cast<long>(total) &&
                       (!given || cases[static_cast<std::size_t>(at)].values == row->values);
    if (!known) {
      return fail("case " + std::to_string(row->number) + " of '" + path +
                  "' is not a case of this sweep");
    }
    part.rows.push_back(*row);
  }
  return part;
}

std::string PartText(const SweepPlan& plan, int part, const std::vector<Row>& rows) {
  return std::string(kPartLine) + std::to_string(part) + std::string(kSweepWord) + SweepHash(plan) +
         "\n" +
         SortedSummary(Names(plan), rows, GaussianTargets(plan.targets), HydroplaningColumns(plan));
}

// Holds nothing that varies between calls, such as a time, because MarkerFault rebuilds it and
// compares the whole text.
std::string MarkerText(const SweepPlan& plan, int part, std::size_t rows) {
  return "part " + std::to_string(part) + ": " + std::to_string(rows) + " cases\nsweep " +
         SweepHash(plan) + "\n";
}

std::string MarkerFault(const std::string& path, const SweepPlan& plan, int part,
                        std::size_t rows) {
  std::string bytes;
  const RegularRead read = ReadRegularFile(path, bytes, 4096);
  if (read != RegularRead::kRead) {
    return "'" + path + "' is no marker that can be read; remove it and run its array task again";
  }
  // This comparison alone decides; the tests after it only choose the message.
  if (bytes == MarkerText(plan, part, rows)) return {};
  if (bytes.find("\nsweep ") == std::string::npos) {
    return "'" + path +
           "' was written by an earlier dorv-sweep and names no sweep; remove it and run its "
           "array task again";
  }
  if (bytes.find("\nsweep " + SweepHash(plan) + "\n") == std::string::npos) {
    return "'" + path + "' marks a part of another sweep than " + SweepFileOf(path) +
           "; remove it and run its array task again";
  }
  // The sweep is right here, so the part number or the row count differs.
  return "'" + path +
         "' tells of other rows than its part holds; remove both and run the array "
         "task again";
}

}  // namespace dorv::sweep
