/*
 * Turns the text of a cells table into one CellStrengthBlock per profile block. The reader loads
 * the whole file, up to a size limit, and hands it to the parser, which finds its columns by
 * header name, so their order is free. Both clear `blocks` first and return a message that is
 * empty when there is no fault.
 */
#include "results/CellStrength.h"

#include <cmath>
#include <cstddef>
#include <optional>

#include "formats/FileOps.h"
#include "results/CsvFields.h"
#include "results/TidyTables.h"

namespace dorv {

namespace {

// A table of a million cells' rows is some 100 MB; more is no table this program wrote.
constexpr std::size_t kMaxCellsBytes = std::size_t{1} << 30;

}  // namespace

std::string ParseCellStrength(std::string_view bytes, const std::string& name,
                              std::vector<CellStrengthBlock>& blocks) {
  blocks.clear();
  // Drops the blocks read so far, so that a faulty row never leaves the caller with part of a
  // table.
  const auto line = [&](std::size_t n, const std::string& why) {
    blocks.clear();
    return name + ": line " + std::to_string(n) + ": " + why;
  };
  std::size_t at = 0, n = 0;
  std::vector<std::string> fields;
  // Lines count from 1, the header's own. A last line without a line end runs to the end of the
  // bytes; `at` then equals their size, which ends the row loop.
  const auto next = [&]() {
    const std::size_t end = bytes.find('\n', at);
    const std::string_view text = bytes.substr(at, end == std::string_view::npos ? end : end - at);
    at = end == std::string_view::npos ? bytes.size() : end + 1;
    ++n;
    return SplitFields(text, fields);
  };
  if (bytes.empty() || !next()) return name + ": no header";
  const std::vector<std::string> header = fields;
  const auto column = [&](const char* key) -> std::optional<std::size_t> {
    for (std::size_t k = 0; k < header.size(); ++k) {
      if (header[k] == key) return k;
    }
    return std::nullopt;
  };
  const std::optional<std::size_t> yield = column(kCellsYieldColumn);
  if (!yield) return {};
  const std::optional<std::size_t> block = column("block"), time = column("nominal_time_min"),
                                   from = column("x_from_m"), to = column("x_to_m");
  if (!block || !time || !from || !to)
    return line(1, "not the header of cells.csv (block, nominal_time_min, x_from_m, x_to_m)");
  while (at < bytes.size()) {
    // Checked before any field is used: the column indices come from the header and hold only for
    // a row as long.
    if (!next() || fields.size() != header.size())
      return line(n, std::to_string(fields.size()) + " fields where the header has " +
                         std::to_string(header.size()));
    std::optional<double> values[5];
    const std::size_t of[5] = {*block, *time, *from, *to, *yield};
    for (int k = 0; k < 5; ++k) {
      values[k] = FieldNumber(fields[of[k]]);
      if (!values[k]) return line(n, header[of[k]] + " '" + fields[of[k]] + "' is not a number");
    }
    const double b = *values[0];
    // With two blocks read, 2 opens a third, 1 adds a cell to the second, and 0 or 3 is refused;
    // the first row must be block 0. A block's time is that of its first row.
    if (b == static_cast<double>(blocks.size())) {
      blocks.emplace_back();
      blocks.back().time = *values[1];
    } else if (blocks.empty() || b != static_cast<double>(blocks.size() - 1)) {
      return line(n, "block " + fields[*block] + " out of its order");
    }
    CellStrengthBlock& last = blocks.back();
    last.xFrom.push_back(*values[2]);
    last.xTo.push_back(*values[3]);
    last.yield.push_back(*values[4]);
  }
  return {};
}

std::string ReadCellStrength(const std::string& path, std::vector<CellStrengthBlock>& blocks) {
  blocks.clear();
  std::string bytes;
  switch (ReadRegularFile(path, bytes, kMaxCellsBytes)) {
    case RegularRead::kRead: break;
    case RegularRead::kCannotRead: return path + ": cannot be read";
    case RegularRead::kFolder:
    case RegularRead::kNotRegular:
      return path + ": not a regular file (a folder, a device or a FIFO)";
    case RegularRead::kTooLarge: return path + ": larger than 1 GiB: not a table of cells";
  }
  return ParseCellStrength(bytes, path, blocks);
}

}  // namespace dorv
