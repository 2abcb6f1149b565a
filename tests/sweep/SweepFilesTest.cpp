// What dorv-sweep does with the files it is given or finds in its folder when they are not what it
// wrote: a sweep file edited since the rows were made, a FIFO, a device or a file beyond any
// bound where a bed or a profile should be, keys of a sweep file of the wrong kind; and what it
// tells of the rows an earlier start left.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sweep/SweepTestSupport.h"

namespace {

using namespace dorvtest;

// Going on with --check-step over rows that an earlier start made without it checks nothing, and
// says so instead of telling of cases that did not run soundly.
TEST(SweepStepReport, OverRowsKeptFromAnEarlierStartSaysNothingWasChecked) {
  SweepCase c;
  const std::vector<std::string> sweep{"--param",   c.ParamPath(), "--vary", "TauY=10,20",
                                       "--out-dir", "out",         "--quiet"};
  ASSERT_EQ(c.Sweep(sweep).code, 0);
  std::vector<std::string> checked = sweep;
  checked.insert(checked.end(), {"--check-step", "50%"});
  const Result r = c.Sweep(checked);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("no case ran soundly"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("step check: no case to check ran in this start; the rows kept from an "
                       "earlier one were not checked\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
