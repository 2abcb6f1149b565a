/*
 * Reads two columns of a front table into parallel vectors, one line at a time from a copy of the
 * file in memory. A missing file or column returns false with nothing read, while a bad row
 * returns true with the rows before it and a fault text, so a caller has to look at both.
 */
#include "results/HydroplaningRows.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "formats/FileOps.h"
#include "results/CsvFields.h"

namespace dorv {

namespace {
constexpr std::size_t kMaxTableBytes = std::size_t{1} << 32;
}  // namespace

bool ReadHydroplaningRows(const std::string& frontCsv, HydroplaningRows& rows, std::string& fault) {
  rows = {};
  fault.clear();
  std::string bytes;
  if (ReadRegularFile(frontCsv, bytes, kMaxTableBytes) != RegularRead::kRead) return false;
  std::size_t at = 0;
  const auto nextLine = [&](std::string_view& line) {
    if (at >= bytes.size()) return false;
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    line = std::string_view(bytes).substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // After a last line without a line end this is one past the size, hence the >= test above.
    at = end + 1;
    return true;
  };
  std::string_view line;
  std::vector<std::string> fields;
  if (!nextLine(line) || !SplitFields(line, fields)) return false;
  std::optional<std::size_t> timeAt, lengthAt;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (fields[k] == "time_min") timeAt = k;
    if (fields[k] == "hydroplaning_length_m") lengthAt = k;
  }
  if (!timeAt || !lengthAt) return false;
  for (std::size_t row = 1; nextLine(line); ++row) {
    // A blank last line ends the table without a fault.
    if (line.empty() && at >= bytes.size()) break;
    std::optional<double> t, length;
    // Both lengths are checked before indexing; a short row leaves the two values unset and is
    // reported below.
    if (SplitFields(line, fields) && fields.size() > *timeAt && fields.size() > *lengthAt) {
      t = FieldNumber(fields[*timeAt]);
      length = FieldNumber(fields[*lengthAt]);
    }
    if (!t || !length) {
      fault = frontCsv + ": row " + std::to_string(row) +
              " holds no time and hydroplaning length; the rows before it are drawn";
      break;
    }
    rows.time.push_back(*t);
    rows.length.push_back(*length);
  }
  return true;
}

}  // namespace dorv
