#pragma once

#include <optional>
#include <string_view>

namespace dorv {

// A number as the input form accepts it: an optionally signed decimal number with "." as the
// decimal point and an optional exponent, blanks around it allowed. A value beyond the range of a
// double is not a number.
std::optional<double> ParseNumber(std::string_view text);

// Nearest integer, ties to the even one.
double RoundHalfEven(double x);

}  // namespace dorv
