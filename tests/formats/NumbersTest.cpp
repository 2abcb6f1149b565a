/*
 * Pins down which texts ParseNumber takes as numbers, to the exact double, and which it refuses
 * with an empty optional. RoundHalfEven is checked separately on ties, near ties and whole values.
 */
#include "formats/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace dorv {
namespace {

TEST(ParseNumber, AcceptsSignedDecimalsWithExponentAndBlanks) {
  struct Case {
    const char* text;
    double value;
  };
  // Values as written, each exactly the double nearest to the decimal text.
  const Case cases[] = {
      {"5", 5},           {"5.", 5},
      {".5", 0.5},        {"-1.5e3", -1500},
      {"215e-1", 21.5},   {"+7", 7},
      {"-0.25", -0.25},   {"1E2", 100},
      {"1e+2", 100},      {"  12  ", 12},
      {"\t3.5\t", 3.5},   {"0.005", 0.005},
      {"0", 0},           {"007", 7},
      {"2.5e-3", 0.0025}, {"1.7976931348623157e308", 1.7976931348623157e308},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> v = ParseNumber(c.text);
    // Stops here on a refused text, since the next line dereferences the optional.
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, c.value);
  }
}

TEST(ParseNumber, IsCorrectlyRounded) {
  // 0.1 + 0.2 is not 0.3 in doubles; the text "0.3" must give the double nearest to 0.3.
  EXPECT_EQ(*ParseNumber("0.3"), 0.3);
  EXPECT_EQ(*ParseNumber("9.81"), 9.81);
  // -0.0 == 0.0 holds, so only the sign bit can show that the minus was kept.
  EXPECT_TRUE(std::signbit(*ParseNumber("-0")));
}

TEST(ParseNumber, RefusesEverythingElse) {
  // Blanks and tabs at the ends are allowed, but line ends and the UTF-8 no-break space are not.
  // Values too large or too small for a double are refused, not turned into infinity or zero. The
  // last literal is split because \xA05 would read as one hex escape.
  const char* texts[] = {
      "",
      " ",
      "\t",
      "-",
      "+",
      ".",
      "-.",
      "e5",
      ".e1",
      "5e",
      "5e+",
      "1.2.3",
      "1 2",
      "1,5",
      "1,000",
      "0x10",
      "inf",
      "-inf",
      "nan",
      "Infinity",
      "5kg",
      "$5",
      "--5",
      "+-5",
      "5-",
      "1e400",
      "-1e400",
      "1e-400",
      "\n5",
      "5\r\n",
      "\xC2\xA0"
      "5",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(std::string("[") + t + "]");
    EXPECT_FALSE(ParseNumber(t).has_value());
  }
}

TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
  // 1e20 is beyond 64-bit integers, so rounding by way of such a cast would fail here.
  const double cases[][2] = {
      {21.5, 22}, {22.5, 22},  {0.5, 0},    {1.5, 2}, {2.5, 2},     {-2.5, -2},
      {-1.5, -2}, {2.4999, 2}, {2.5001, 3}, {7, 7},   {1e20, 1e20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(RoundHalfEven(c[0]), c[1]);
  }
}

}  // namespace
}  // namespace dorv
