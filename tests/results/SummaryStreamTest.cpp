// summary.csv read from its file a line at a time, by the sweep and by dorv-plot: the same rows
// as its bytes give, whatever its line ends, its quoting and the version that wrote it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "results/SummaryTable.h"
#include "run/RunTestSupport.h"

namespace {

using namespace dorv;

// The numbers need full precision to come back unchanged, and the front and runout shift with the
// case number, so that rows swapped or read twice show up. Case 1 has the first value "10.5".
SummaryRow Row(int number, const char* outcome) {
  SummaryRow r;
  r.number = number;
  r.values = {std::to_string(10 * number) + ".5", "bilinear"};
  r.outcome = outcome;
  // An unsound run counts as measured, since it did run; a refused case does not, and so gets no
  // stop reason below.
  r.measured = !IsRefusal(outcome);
  r.stopTime = 22.356666666665;
  r.front = 1893.9413728660982 + number;
  r.frontVelocity = 0.1;
  r.runout = 1793.9413728660982 + number;
  r.maxFrontVelocity = 15.85515410361458;
  r.maxFinalDepth = 5e-324;
  r.wall = 2.0004;
  r.scheme = "implicit";
  r.stopReason = r.measured ? "front_slowed" : "";
  r.atRest = false;
  r.tail = -12.5;
  r.depositLength = 1906.4413728660982;
  r.massTravel = 1301.0000000000002;
  r.massDrop = 87.25;
  r.frontDropOverTravel = 0.0451;
  r.beyondBed = true;
  r.version = "1.0";
  return r;
}

// The search goes on after the inserted text: "\r\n" itself holds "\n", so starting again at the
// same place would never end.
std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Fields without a number read as NaN, which is unequal even to itself; two of them must still
// count as the same.
bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void ExpectSameCases(const SweepSummary& a, const SweepSummary& b) {
  EXPECT_EQ(a.inputs, b.inputs);
  EXPECT_EQ(a.measures, b.measures);
  // The sizes are asserted before the loops that index both sides. A failed ASSERT leaves this
  // helper only, not the test that called it.
  ASSERT_EQ(a.cases.size(), b.cases.size());
  for (std::size_t k = 0; k < a.cases.size(); ++k) {
    const SweepSummary::Case &x = a.cases[k], &y = b.cases[k];
    SCOPED_TRACE("case " + x.name);
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.outcome, y.outcome);
    EXPECT_EQ(x.stopReason, y.stopReason);
    EXPECT_TRUE(SameNumber(x.runout, y.runout));
    ASSERT_EQ(x.values.size(), y.values.size());
    for (std::size_t i = 0; i < x.values.size(); ++i)
      EXPECT_TRUE(SameNumber(x.values[i], y.values[i]));
    ASSERT_EQ(x.numbers.size(), y.numbers.size());
    for (std::size_t i = 0; i < x.numbers.size(); ++i)
      EXPECT_TRUE(SameNumber(x.numbers[i], y.numbers[i]));
  }
}

TEST(SummaryStream, FileReadALineAtATimeGivesTheRowsOfItsBytes) {
  const SummaryRow complete = Row(1, kComplete);
  SummaryRow refused = Row(2, kBedRefused);
  // Commas and quotes together force the field to be quoted with its inner quotes doubled; a
  // reader splitting at bare commas would find too many fields.
  refused.message = "txtBedFile: \"a, b.bed\", not found, \"twice\", at 2,5";
  const SummaryRow unsound = Row(3, kUnsound);
  const std::vector<std::string> rows = {RowLine(complete), RowLine(refused), RowLine(unsound)};
  const std::string lf =
      HeaderLine({"TauY", "rheology"}) + "\n" + rows[0] + "\n" + rows[1] + "\n" + rows[2] + "\n";
  // The start of a fourth row with no line end, as a write broken off halfway leaves it.
  const std::string cut = RowLine(Row(4, kComplete)).substr(0, 60);
  const std::string first =
      "case,TauY,outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
      "max_front_velocity_ms,max_final_depth_m,wall_s\r\n"
      "1,50,out_of_gas,,22.48,1891.5,0.0999,1791.5,15.85,0.57,1.204\r\n"
      "2,60,unsound,\"Run became unstable at 2.5000 min: a cell turned inside out\",2.5,1950.2,"
      "-3.1,1850.2,40.5,14309.25,0.310\r\n"
      "3,-5,refused,\"txtTauY: \"\"-5\"\", Value must be greater than zero!\",,,,,,,0.000\r\n";
  // The two readers differ on a last line without its end: the sweep drops it even when it is
  // whole, keeping 2 of 3 rows, while dorv-plot reads it as a row, or reports a fault if fields
  // are lacking.
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t values;
    std::size_t keptRows;   // by the sweep, each as `rows` gives it when of this version
    std::string plotFault;  // of dorv-plot, after the file's name; empty: none
    std::size_t plotCases;
  } cases[] = {
      {"LF lines", lf, 2, 3, "", 3},
      {"CR LF lines", Replaced(lf, "\n", "\r\n"), 2, 3, "", 3},
      // The sweep runs a cut row's case again; dorv-plot names the line it cannot read.
      {"a last line cut short", lf + cut, 2, 3, ", line 5: has ", 0},
      {"a last row whole but for its line end", lf.substr(0, lf.size() - 1), 2, 2, "", 3},
      {"the first version's columns, CR LF", first, 1, 3, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dorvtest::TempDir dir;
    const std::string path = (dir / "summary.csv").string();
    dorvtest::WriteFile(path, c.bytes);

    const SummaryFile s = ReadSummary(path, c.values);
    EXPECT_EQ(s.problem, "");
    EXPECT_TRUE(s.columnsKnown);
    ASSERT_EQ(s.rows.size(), c.keptRows);
    for (std::size_t k = 0; k < s.rows.size(); ++k) {
      EXPECT_EQ(s.rows[k].number, static_cast<int>(k + 1));
      // Compared as written lines, not field by field: a row leaves out what its outcome has no
      // claim to, such as an unsound run's measures. The first version's rows lack columns, so
      // they are spot-checked below instead.
      if (c.values == 2) EXPECT_EQ(RowLine(s.rows[k]), rows[k]);
    }
    if (c.values == 2 && c.keptRows >= 2) EXPECT_EQ(s.rows[1].message, refused.message);
    if (c.values == 1) {
      EXPECT_EQ(s.rows[2].message, "txtTauY: \"-5\", Value must be greater than zero!");
      EXPECT_EQ(s.rows[0].runout, 1791.5);
    }

    SweepSummary fromFile, fromBytes;
    const std::string fault = ReadSweepSummary(path, fromFile);
    // Both readers get the same path, so even their fault texts must agree word for word.
    EXPECT_EQ(fault, ParseSweepSummary(c.bytes, path, fromBytes));
    if (c.plotFault.empty()) {
      EXPECT_EQ(fault, "");
      EXPECT_EQ(fromFile.cases.size(), c.plotCases);
      ExpectSameCases(fromFile, fromBytes);
    } else {
      EXPECT_EQ(fault.rfind(path + c.plotFault, 0), 0u) << fault;
    }
  }
}

}  // namespace
