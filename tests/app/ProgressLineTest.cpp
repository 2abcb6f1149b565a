/*
 * Checks the text of a batch run's progress line by searching it for expected fragments, over
 * ordinary, boundary and non-finite inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/batch/BatchRun.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ProgressLine, ShowsBarPercentFrontAndRate) {
  struct Case {
    const char* name;
    double t, end, loc, vel, rate;
    // Each part is searched for on its own, so their order goes unchecked; leading blanks in a
    // part pin the padding.
    std::vector<const char*> parts;
  };
  // The bar has 20 cells: 1 of 4 min fills 5 of them, and 10.00001 of 10 stays at 20 and 100.0%.
  // NaN or infinity must print as n/a.
  const Case cases[] = {
      {"half way",
       5,
       10,
       1234.56789,
       2.5,
       1000,
       {"[##########----------]", " 50.0%", "t 5.000/10.000 min", "front 1234.5679 m",
        "  2.5000 m/s", "  1000 steps/s"}},
      {"start",
       0,
       10,
       100,
       0,
       kNaN,
       {"[--------------------]", "  0.0%", "front 100.0000 m", "n/a steps/s"}},
      {"past the end is full",
       10.00001,
       10,
       3000,
       -0.01,
       52000.4,
       {"[####################]", "100.0%", "-0.0100 m/s", "52000 steps/s"}},
      {"front undefined",
       1,
       4,
       kNaN,
       kInf,
       10,
       {"[#####---------------]", " 25.0%", "front n/a m", "  n/a m/s"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = dorv::batch::ProgressLine(c.t, c.end, c.loc, c.vel, c.rate);
    for (const char* part : c.parts) EXPECT_NE(line.find(part), std::string::npos) << line;
    // The line brings no line break or carriage return; its caller must add them.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_LE(line.size(), 100u);
  }
}

}  // namespace
