// summary.csv: the header and the rows as the sweep writes them and reads them back, bit for bit;
// the summary as dorv-plot reads it, whatever wrote it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "results/SummaryTable.h"
#include "run/RunTestSupport.h"

namespace {

using namespace dorv;

SummaryRow Measured() {
  SummaryRow r;
  r.number = 17;
  r.values = {"99.6875", "bilinear"};
  r.outcome = kOutOfGas;
  r.measured = true;
  r.stopTime = 22.356666666665;
  r.front = 1893.9413728660982;
  r.frontVelocity = 0.1;  // not exact in binary: must still come back bit for bit
  r.runout = 1793.9413728660982;
  r.maxFrontVelocity = 15.85515410361458;
  r.maxFinalDepth = 5e-324;  // the smallest double, to catch a lossy format
  r.wall = 2.0004;
  return r;
}

TEST(SummaryRow, HeaderHasTheAgreedColumns) {
  EXPECT_EQ(HeaderLine({"TauY", "rheology"}),
            "case,TauY,rheology,outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
            "max_front_velocity_ms,max_final_depth_m,wall_s");
}

TEST(SummaryRow, NumbersComeBackBitForBit) {
  const SummaryRow r = Measured();
  const auto back = ParseRow(RowLine(r), 2);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->number, 17);
  EXPECT_EQ(back->values, r.values);
  EXPECT_EQ(back->outcome, kOutOfGas);
  EXPECT_EQ(back->stopTime, r.stopTime);
  EXPECT_EQ(back->front, r.front);
  EXPECT_EQ(back->frontVelocity, r.frontVelocity);
  EXPECT_EQ(back->runout, r.runout);
  EXPECT_EQ(back->maxFrontVelocity, r.maxFrontVelocity);
  EXPECT_EQ(back->maxFinalDepth, r.maxFinalDepth);
  EXPECT_EQ(RowLine(*back).substr(0, RowLine(*back).rfind(',')),
            RowLine(r).substr(0, RowLine(r).rfind(',')));
}

TEST(SummaryRow, RefusedRowKeepsItsMessageQuotedAndLeavesNumbersEmpty) {
  SummaryRow r;
  r.number = 3;
  r.values = {"-5"};
  r.outcome = kRefused;
  r.message = "txtTauY: Value must be greater than zero!, \"so\" said";
  const std::string line = RowLine(r);
  EXPECT_EQ(line, "3,-5,refused,\"txtTauY: Value must be greater than zero!, \"\"so\"\" said\",,,,,,,0.000");
  const auto back = ParseRow(line, 1);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->message, r.message);
  EXPECT_FALSE(back->measured);
}

TEST(SummaryRow, LinesOfAnotherShapeAreNotRows) {
  const std::string good = RowLine(Measured());
  for (const std::string& bad : {good + ",extra", std::string("x,") + good.substr(3),
                                 std::string("17,99.6875,bilinear,finished,,1,2,3,4,5,6,1.0"),
                                 std::string("17,99.6875,bilinear,complete,,1,2,x,4,5,6,1.0"),
                                 std::string("0,99.6875,bilinear,complete,,1,2,3,4,5,6,1.0")}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseRow(bad, 2));
  }
  EXPECT_FALSE(ParseRow(good, 1));
}

TEST(SummaryFile, LastLineCutShortByAHardStopIsDroppedAnyOtherBadLineIsAProblem) {
  dorvtest::TempDir dir;
  const auto path = (dir / "summary.csv").string();
  const std::string header = HeaderLine({"TauY", "rheology"});
  const std::string row = RowLine(Measured());
  dorvtest::WriteFile(path, header + "\n" + row + "\n" + row.substr(0, 30));
  SummaryFile s = ReadSummary(path, 2);
  EXPECT_TRUE(s.found);
  EXPECT_EQ(s.header, header);
  EXPECT_EQ(s.rows.size(), 1u);
  EXPECT_EQ(s.problem, "");

  dorvtest::WriteFile(path, header + "\n" + row.substr(0, 30) + "\n" + row + "\n");
  s = ReadSummary(path, 2);
  EXPECT_NE(s.problem.find("summary.csv:2"), std::string::npos) << s.problem;

  EXPECT_FALSE(ReadSummary((dir / "none.csv").string(), 2).found);
}

// A row of every outcome, as the sweep writes them: each comes back to the sweep as it was, and
// dorv-plot finds the varied inputs, the outcome and the runout of each.
TEST(SummaryFile, RowsOfEveryOutcomeComeBackToTheSweepAndToThePlot) {
  const char* outcomes[] = {kComplete, kOutOfGas, kUnsound, kRefused, kBedRefused, kStopped};
  std::string file = HeaderLine({"TauY", "rheology"}) + "\n";
  int number = 0;
  for (const char* outcome : outcomes) {
    SummaryRow r = Measured();
    r.number = ++number;
    r.values[0] = std::to_string(10 * number);
    r.outcome = outcome;
    r.measured = !IsRefusal(outcome);
    r.runout = 100.5 * number;
    r.message = r.measured ? "" : "txtTauY: Value must be greater than zero!";
    const std::string line = RowLine(r);
    SCOPED_TRACE(line);
    const auto back = ParseRow(line, 2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->outcome, outcome);
    EXPECT_EQ(back->measured, r.measured);
    EXPECT_EQ(back->message, r.message);
    EXPECT_EQ(back->Final(), outcome != std::string(kStopped));
    file += line + "\n";
  }
  SweepSummary s;
  ASSERT_EQ(ParseSweepSummary(file, "summary.csv", s), "");
  EXPECT_EQ(s.inputs, (std::vector<std::string>{"TauY", "rheology"}));
  ASSERT_EQ(s.cases.size(), std::size(outcomes));
  for (std::size_t k = 0; k < s.cases.size(); ++k) {
    SCOPED_TRACE(outcomes[k]);
    EXPECT_EQ(s.cases[k].name, std::to_string(k + 1));
    EXPECT_EQ(s.cases[k].values[0], 10.0 * static_cast<double>(k + 1));
    EXPECT_TRUE(std::isnan(s.cases[k].values[1]));  // "bilinear"
    EXPECT_EQ(s.cases[k].outcome, outcomes[k]);
    if (IsRefusal(outcomes[k])) {
      EXPECT_TRUE(std::isnan(s.cases[k].runout));
    } else {
      EXPECT_EQ(s.cases[k].runout, 100.5 * static_cast<double>(k + 1));
    }
  }
}

TEST(SweepSummaryReader, ColumnsBetweenCaseAndOutcomeAreTheVariedInputs) {
  const std::string bytes =
      "case,TauY,HBExp,outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
      "max_front_velocity_ms,max_final_depth_m,wall_s\n"
      "c1,100,0.5,complete,,10,1794.4,0.12,1694.4,15.8,0.6,1.2\n"
      "c2,200,0.5,unsound,\"Run became unstable at 0.5000 min: a node overtook, it said\",0.5,,,"
      ",,,0.1\n"
      "c3,x,1,refused,\"txtTauY: \"\"Yield\"\" must be a number\",,,,,,,0\r\n"
      "\n";
  SweepSummary s;
  ASSERT_EQ(ParseSweepSummary(bytes, "sum.csv", s), "");
  EXPECT_EQ(s.inputs, (std::vector<std::string>{"TauY", "HBExp"}));
  ASSERT_EQ(s.cases.size(), 3u);
  EXPECT_EQ(s.cases[0].name, "c1");
  EXPECT_EQ(s.cases[0].values, (std::vector<double>{100, 0.5}));
  EXPECT_EQ(s.cases[0].runout, 1694.4);
  EXPECT_EQ(s.cases[1].outcome, "unsound");
  EXPECT_TRUE(std::isnan(s.cases[1].runout));
  EXPECT_TRUE(std::isnan(s.cases[2].values[0]));
  EXPECT_EQ(s.cases[2].outcome, "refused");

  struct Case {
    const char* what;
    const char* bytes;
    const char* expected;
  } bad[] = {
      {"no runout column", "case,TauY,outcome\nc1,1,complete\n",
       "s: not a sweep summary (its header row lacks case, outcome or runout_m)"},
      {"a short row", "case,TauY,outcome,runout_m\nc1,1,complete\n",
       "s, line 2: has 3 fields, the header row 4"},
      {"an open quote", "case,TauY,outcome,runout_m\nc1,1,\"complete,5\n",
       "s, line 2: a quoted field is not closed"},
      {"no case", "case,TauY,outcome,runout_m\n", "s: the summary holds no case"},
  };
  for (const Case& c : bad) {
    EXPECT_EQ(ParseSweepSummary(c.bytes, "s", s), c.expected) << c.what;
  }
}

}  // namespace
