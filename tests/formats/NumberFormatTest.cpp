/*
 * Checks the functions that turn doubles into text by comparing their results, character for
 * character, with literals. FormatPattern and AppendPattern write a value in the shape of a named
 * pattern, GeneralNumber writes up to fifteen significant digits, and ShortestText and
 * AppendShortestText write just enough digits to read the same double back. The three families
 * treat negative zero and non-finite values differently, and the tables pin those differences
 * down.
 */
#include "formats/NumberFormat.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace dorv {
namespace {

struct PatternCase {
  double value;
  const char* pattern;
  const char* expected;
};

// Expected texts are those of C's printf("%.*f") on the exact binary value, shaped as each pattern
// shows it; the binary expansions quoted below are exact.
const PatternCase kPatternCases[] = {
    {0.0, "#0.0000", "0.0000"},
    {-0.0, "#0.0000", "0.0000"},
    {100.0, "#0.0000", "100.0000"},
    {-0.25, "#0.0000", "-0.2500"},
    {-0.00001, "#0.0000", "-0.0000"},
    {0.03125, "#0.0000", "0.0312"},  // exact tie: to even
    {0.09375, "#0.0000", "0.0938"},  // exact tie: to even
    {123456789.5, "###0.0000", "123456789.5000"},
    {0.0625, "#0.000", "0.062"},  // exact tie: to even
    {0.1875, "#0.000", "0.188"},
    {1.0005, "#0.000", "1.000"},  // 1.000499999999999989...: below the tie
    {2.0015, "#0.000", "2.002"},  // 2.001500000000000057...: above the tie
    {1e20, "#0.000", "100000000000000000000.000"},
    {0.001953125, "#0.00000000", "0.00195312"},  // 2^-9, exact tie: to even
    {4.123456789, "#0.00000000", "4.12345679"},
    {0.5, "#.000", ".500"},
    {0.0, "#.000", ".000"},
    {-0.5, "#.000", "-.500"},
    {12.3456, "#.000", "12.346"},
    {110.5, "#.000", "110.500"},
    {0.0004284, "#.#######", ".0004284"},
    {2.5, "#.#######", "2.5"},
    {2.0, "#.#######", "2"},
    {0.00000004, "#.#######", "0"},
    {0.0, "#.#######", "0"},
    {0.12345678, "#.#######", ".1234568"},
    {10.5, "#.#######", "10.5"},
    {0.5, "#0", "0"},  // exact tie: to even
    {1.5, "#0", "2"},
    {2.5, "#0", "2"},
    {110.6, "#0", "111"},
    {-3.4, "#0", "-3"},
};

// Only a true negative zero loses its sign: -0.00001 rounds to zeros but stays "-0.0000". The "#."
// patterns drop a whole part of zero, and "#.#######" also drops trailing zeros and a bare point,
// so 2.0 gives "2" and 0.00000004 gives "0" rather than an empty text.
TEST(FormatPattern, ShapesTableOfValues) {
  for (const PatternCase& c : kPatternCases) {
    EXPECT_EQ(FormatPattern(c.value, c.pattern), c.expected)
        << "value " << c.value << " pattern " << c.pattern;
  }
}

TEST(FormatPattern, ShowsTimeStepSuggestionsOfTheCalculator) {
  // 0.0006 * sqrt(dx / 9.81) for node spacings of 5, 1, 10 and 100 m; the texts are the suggested
  // time steps worked by hand to seven decimals (0.000428353, 0.000191565, 0.000605785, 0.001915650).
  const struct {
    double dx;
    const char* expected;
  } cases[] = {{5, ".0004284"}, {1, ".0001916"}, {10, ".0006058"}, {100, ".0019157"}};
  for (const auto& c : cases) {
    // For dx = 5, 5 / 9.81 is about 0.50968, its root 0.71392, and 0.0006 times that 0.000428353,
    // which rounds to .0004284.
    EXPECT_EQ(FormatPattern(0.0006 * std::sqrt(c.dx / 9.81), "#.#######"), c.expected) << c.dx;
  }
}

TEST(FormatPattern, NamesNonFiniteValuesInEveryPattern) {
  const double inf = std::numeric_limits<double>::infinity();
  // These are the seven patterns used in kPatternCases, repeated by hand, so a pattern added there
  // must be added here too.
  for (const char* p :
       {"#0.000", "#0.0000", "###0.0000", "#0.00000000", "#.000", "#.#######", "#0"}) {
    EXPECT_EQ(FormatPattern(std::numeric_limits<double>::quiet_NaN(), p), "NaN") << p;
    EXPECT_EQ(FormatPattern(inf, p), "Infinity") << p;
    EXPECT_EQ(FormatPattern(-inf, p), "-Infinity") << p;
  }
}

TEST(FormatPattern, WritesTheGreatestDoubleInFull) {
  const std::string s = FormatPattern(std::numeric_limits<double>::max(), "#0.00000000");
  // 309 whole digits, the point and eight places.
  EXPECT_EQ(s.size(), 309u + 1u + 8u);
  EXPECT_EQ(s.substr(0, 6), "179769");
  // A double this large is a whole number, so the last nine characters are the point and eight
  // zeros.
  EXPECT_EQ(s.substr(s.size() - 9), ".00000000");
}

// A pattern that merely looks reasonable is refused: "#0.00" throws although "#0.000" is accepted.
TEST(FormatPattern, RejectsUnknownPattern) {
  for (const char* p : {"", "0.00", "#0.00", "##", "#,##0.00"}) {
    EXPECT_THROW(FormatPattern(1.0, p), std::invalid_argument) << p;
  }
}

TEST(FormatPattern, AppendsWithoutDisturbingWhatIsThere) {
  std::string s = "Time = ";
  AppendPattern(s, 2.5, "#0.000");
  s += "min";
  EXPECT_EQ(s, "Time = 2.500min");
}

// The exponent form begins at 1e15 and below 0.0001, so 123456789012345 stays plain. Negative zero
// and the non-finite values depart from printf, which would write "-0", "NAN" and "INF".
TEST(GeneralNumber, WritesTableOfValues) {
  // Expected texts are those of C's printf("%.15G").
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1000.0, "1000"},
      {21.0, "21"},
      {0.005, "0.005"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E+15"},
      {1.5e20, "1.5E+20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-05"},
      {-1.25e-7, "-1.25E-07"},
      {1e100, "1E+100"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GeneralNumber(c.value), c.expected) << c.value;
  }
}

// Here the sign of zero and of NaN is kept. 0.1 + 0.2 needs seventeen digits because "0.3" reads
// back as a different double, while one digit is enough to identify the smallest subnormal.
TEST(ShortestText, WritesTheShortestTextThatReadsBack) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double huge = std::numeric_limits<double>::max();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1791.5, "1791.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e21, "1e+21"},
      {1.25e-7, "1.25e-07"},
      {tiny, "5e-324"},
      {huge, "1.7976931348623157e+308"},
      {nan, "nan"},
      {-nan, "-nan"},
      {inf, "inf"},
      {-inf, "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortestText(c.value), c.expected) << c.expected;
    std::string s = "x=";
    // The appending form must give the same text and leave the prefix alone.
    AppendShortestText(s, c.value);
    EXPECT_EQ(s, std::string("x=") + c.expected);
  }
  // Every finite double comes back whole, however many digits it needs.
  for (double v = 1e-310; v < 1e300; v = v * 3.7 + 1e-320) {
    // The comparison is exact, with no tolerance. The values start among the subnormals and grow
    // about 3.7 times a step, a little over a thousand in all.
    EXPECT_EQ(std::strtod(ShortestText(v).c_str(), nullptr), v) << ShortestText(v);
  }
}

}  // namespace
}  // namespace dorv
