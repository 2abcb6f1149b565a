/*
 * Checks the text form of a sweep's summary: a row is turned into a CSV line and parsed back, and
 * a whole file is read from disk. A line does not say how many inputs were varied, so the parser
 * and the file reader are given that count and match the fields against it. The tests share one
 * measured row with two varied values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/BatchTestSupport.h"
#include "app/sweep/Summary.h"

namespace {

using namespace dorv::sweep;

Row Measured() {
  Row r;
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
  const Row r = Measured();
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
  // The wall time, last on the line, is cut off before comparing because it is written with three
  // decimals: 2.0004 cannot come back exactly.
  EXPECT_EQ(RowLine(*back).substr(0, RowLine(*back).rfind(',')),
            RowLine(r).substr(0, RowLine(r).rfind(',')));
}

TEST(SummaryRow, RefusedRowKeepsItsMessageQuotedAndLeavesNumbersEmpty) {
  Row r;
  r.number = 3;
  r.values = {"-5"};
  r.outcome = kRefused;
  r.message = "txtTauY: Value must be greater than zero!, \"so\" said";
  const std::string line = RowLine(r);
  // Quotes inside the message are doubled and its comma stays within the quoted field. The seven
  // commas after it enclose six empty measures, then the wall time.
  EXPECT_EQ(line, "3,-5,refused,\"txtTauY: Value must be greater than zero!, \"\"so\"\" said\",,,,,,,0.000");
  const auto back = ParseRow(line, 1);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->message, r.message);
  EXPECT_FALSE(back->measured);
}

TEST(SummaryRow, LinesOfAnotherShapeAreNotRows) {
  const std::string good = RowLine(Measured());
  // In turn: a thirteenth field, a case number that is no number, an unknown outcome, a measure
  // that is not numeric, and case number zero.
  for (const std::string& bad : {good + ",extra", std::string("x,") + good.substr(3),
                                 std::string("17,99.6875,bilinear,finished,,1,2,3,4,5,6,1.0"),
                                 std::string("17,99.6875,bilinear,complete,,1,2,x,4,5,6,1.0"),
                                 std::string("0,99.6875,bilinear,complete,,1,2,3,4,5,6,1.0")}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseRow(bad, 2));
  }
  // A row has ten fields plus one per varied value, so this twelve-field line fails when eleven
  // are expected.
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

  // The same fragment now ends with a line feed and has a row after it, so it is reported by its
  // line number, 2, counting the header as 1.
  dorvtest::WriteFile(path, header + "\n" + row.substr(0, 30) + "\n" + row + "\n");
  s = ReadSummary(path, 2);
  EXPECT_NE(s.problem.find("summary.csv:2"), std::string::npos) << s.problem;

  EXPECT_FALSE(ReadSummary((dir / "none.csv").string(), 2).found);
}

}  // namespace
