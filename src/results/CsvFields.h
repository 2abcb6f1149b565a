#pragma once
// Fields of a comma-separated line, as the sheets and a sweep's summary hold them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorv {

// One comma-separated line split into fields: quoted fields lose their quotes (a doubled quote
// inside stands for one). False when a quote is left open.
bool SplitFields(std::string_view line, std::vector<std::string>& fields);

// The field as written: in quotes when it holds a comma, a quote or a line end, a quote inside
// doubled.
std::string QuotedField(const std::string& field);

// A field as a number: the general form, a pattern-shaped value, or the words the sheets use for
// values that are not finite ("NaN", "Infinity"); one beyond the range of a double is infinite.
std::optional<double> FieldNumber(std::string_view s);

}  // namespace dorv
