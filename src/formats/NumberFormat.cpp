#include "formats/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace dorv {

namespace {

enum class Shape { Fixed, NoLeadingZero, Trimmed };

struct PatternRule {
  Shape shape;
  int places;
};

PatternRule RuleOf(std::string_view pattern) {
  if (pattern == "#0.000") return {Shape::Fixed, 3};
  if (pattern == "#0.0000" || pattern == "###0.0000") return {Shape::Fixed, 4};
  if (pattern == "#0.00000000") return {Shape::Fixed, 8};
  if (pattern == "#.000") return {Shape::NoLeadingZero, 3};
  if (pattern == "#.#######") return {Shape::Trimmed, 7};
  if (pattern == "#0") return {Shape::Fixed, 0};
  throw std::invalid_argument("unknown number pattern: " + std::string(pattern));
}

// True when the value was not finite and its word has been appended.
bool AppendNonFinite(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Infinity" : "Infinity";
    return true;
  }
  return false;
}

// Large enough for the whole digits of the greatest double plus sign, point and eight places.
constexpr int kFixedBufferSize = 330;

}  // namespace

void AppendPattern(std::string& out, double value, std::string_view pattern) {
  const PatternRule rule = RuleOf(pattern);
  if (AppendNonFinite(out, value)) return;
  // An exact zero has no sign, also when it is -0.0.
  if (value == 0) value = 0;

  // to_chars rounds the exact binary value as printf does and ignores the locale, which a
  // desktop toolkit may have switched to one with a decimal comma.
  char buf[kFixedBufferSize];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, rule.places);
  const char* begin = buf;
  const char* end = res.ptr;
  const bool negative = *begin == '-';
  if (negative) ++begin;

  if (rule.shape == Shape::Trimmed) {
    // Places that carry nothing are dropped, and with them a point left alone.
    while (end > begin && end[-1] == '0') --end;
    if (end > begin && end[-1] == '.') --end;
  }
  const bool wholeIsZero = begin[0] == '0' && (begin + 1 == end || begin[1] == '.');
  if (rule.shape != Shape::Fixed && wholeIsZero && begin + 1 != end) ++begin;

  if (negative) out += '-';
  out.append(begin, end);
}

void AppendGeneralNumber(std::string& out, double value) {
  if (AppendNonFinite(out, value)) return;
  if (value == 0) {
    out += '0';
    return;
  }
  // %.15G: the point moves into exponent form only where fifteen digits cannot show the magnitude.
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  for (char* p = buf; p != res.ptr; ++p) {
    if (*p == 'e') *p = 'E';
  }
  out.append(buf, res.ptr);
}

void AppendShortestText(std::string& out, double value) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

std::string FormatPattern(double value, std::string_view pattern) {
  std::string s;
  AppendPattern(s, value, pattern);
  return s;
}

std::string GeneralNumber(double value) {
  std::string s;
  AppendGeneralNumber(s, value);
  return s;
}

std::string ShortestText(double value) {
  std::string s;
  AppendShortestText(s, value);
  return s;
}

}  // namespace dorv
