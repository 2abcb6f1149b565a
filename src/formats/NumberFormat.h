#pragma once
// Numbers as the result sheets, the readouts and the graph labels show them.

#include <string>
#include <string_view>

namespace dorv {

// Shapes a value by one of the patterns in use: "#0.000", "#0.0000", "###0.0000", "#0.00000000",
// "#.000", "#.#######" and "#0". Any other pattern is a programming error (std::invalid_argument).
// Rounding is that of the exact binary value, ties to even. Non-finite values read "NaN",
// "Infinity" and "-Infinity".
std::string FormatPattern(double value, std::string_view pattern);

// Plain decimal notation with at most 15 significant digits, no trailing zeros, exponent form only
// for magnitudes that plain notation cannot hold.
std::string GeneralNumber(double value);

// The shortest text that reads back as the same double, "." as decimal point whatever the
// locale: what the tidy tables, run.json, a sweep's summary and the figures' data files hold.
// Non-finite values read "nan", "-nan", "inf" and "-inf".
std::string ShortestText(double value);

// The same texts appended to `out`: nothing is allocated once `out` has grown.
void AppendPattern(std::string& out, double value, std::string_view pattern);
void AppendGeneralNumber(std::string& out, double value);
void AppendShortestText(std::string& out, double value);

}  // namespace dorv
