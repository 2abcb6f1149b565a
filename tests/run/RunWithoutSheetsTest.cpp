#include <gtest/gtest.h>

#include <string>

#include "run/RunTestSupport.h"

namespace {

using namespace dorvtest;

// A sweep keeps only the outcome of each case: the same run, with no sheet and no check of where
// the sheets would have gone.
TEST(RunWithoutSheets, SameOutcomeNoFileAndNoSheetChecks) {
  TempDir dir;
  dorvtest::Request withSheets = SampleRequest(dir, kSteadySlope);
  dorvtest::Request without = withSheets;
  without.options.writeSheets = false;
  without.inputs.OutPath = (dir / "no-such-folder").string();
  without.inputs.OutFile = "";
  without.inputs.FrontFile = "";

  FakeHost hostA, hostB;
  dorv::ModelState a, b;
  const dorv::RunResult ra = dorvtest::RunCase(withSheets, hostA, a);
  std::error_code ec;
  fs::remove(dir / "outfile.csv", ec);
  fs::remove(dir / "frntfile.csv", ec);
  const dorv::RunResult rb = dorvtest::RunCase(without, hostB, b);

  EXPECT_EQ(rb.outcome, ra.outcome);
  EXPECT_EQ(rb.status, ra.status);
  EXPECT_EQ(rb.stopTime, ra.stopTime);
  EXPECT_EQ(rb.frontLocation, ra.frontLocation);
  EXPECT_EQ(rb.frontVelocity, ra.frontVelocity);
  for (int i = 1; i <= a.NMax; ++i) EXPECT_EQ(b.DNode[i], a.DNode[i]) << i;
  // The host hears the same run: as many polls and readouts at the same times.
  EXPECT_EQ(hostB.readoutTimes, hostA.readoutTimes);
  EXPECT_EQ(hostB.polls, hostA.polls);
  EXPECT_FALSE(fs::exists(dir / "outfile.csv"));
  EXPECT_FALSE(fs::exists(dir / "frntfile.csv"));
  EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

TEST(RunWithoutSheets, EveryOtherCheckStillRefuses) {
  TempDir dir;
  dorvtest::Request request = SampleRequest(dir, kSteadySlope);
  request.options.writeSheets = false;
  request.inputs.OutPath = "";
  request.inputs.TauY = "-1";
  FakeHost host;
  dorv::ModelState ms;
  dorv::RunResult r = dorvtest::RunCase(request, host, ms);
  EXPECT_EQ(r.outcome, dorv::RunOutcome::Refused);
  EXPECT_EQ(r.message, "Value must be greater than zero!");
  // A check after the sheet boxes in the form's order is made all the same.
  request.inputs.TauY = "10";
  request.inputs.rhoambient = "";
  r = dorvtest::RunCase(request, host, ms);
  EXPECT_EQ(r.outcome, dorv::RunOutcome::Refused);
  ASSERT_TRUE(r.refusal);
  EXPECT_EQ(r.refusal->box, dorv::Box::txtrhoambient);
}

}  // namespace
