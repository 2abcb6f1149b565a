/*
 * Splits a comma-separated line into fields, writes a field back with quotes where it needs them,
 * and reads a field as a number. SplitFields and QuotedField mirror each other: a field of a"b is
 * written as "a""b" and splits back to a"b.
 */
#include "results/CsvFields.h"

#include <charconv>
#include <limits>

namespace dorv {

bool SplitFields(std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  std::size_t i = 0;
  for (;;) {
    std::string field;
    if (i < line.size() && line[i] == '"') {
      ++i;
      for (;;) {
        // The line ended inside quotes; the fields before this one are already in `fields`, so the
        // caller must heed the result.
        if (i >= line.size()) return false;
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      // Whatever stands between the closing quote and the comma belongs to the field.
      while (i < line.size() && line[i] != ',') field += line[i++];
    } else {
      while (i < line.size() && line[i] != ',') field += line[i++];
    }
    fields.push_back(std::move(field));
    // A comma at the very end goes round once more: "a," gives "a" and an empty field, and an
    // empty line gives one empty field.
    if (i >= line.size()) return true;
    ++i;  // the comma
  }
}

std::string QuotedField(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string q = "\"";
  for (char c : field) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

std::optional<double> FieldNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  double v = 0;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars takes a leading minus but no plus, so "+1.5" is read from its second character.
  if (*first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: still a number, shown as the sheet would.
    const bool negative = *first == '-';
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  // The whole field must be used up: "12 m" stops at the space and is no number.
  if (ec != std::errc() || end != last) return std::nullopt;
  return v;
}

}  // namespace dorv
