// summary.csv: the header and the rows as the sweep writes them and reads them back, bit for bit;
// the summary as dorv-plot reads it, whatever wrote it.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "results/CsvFields.h"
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
  r.scheme = "implicit";
  r.stopReason = "front_slowed";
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

// The fields of a line by column name, the header's names for the varied inputs.
std::map<std::string, std::string> ByName(const std::vector<std::string>& names,
                                          const std::string& line) {
  std::vector<std::string> head, f;
  EXPECT_TRUE(SplitFields(HeaderLine(names), head));
  EXPECT_TRUE(SplitFields(line, f));
  EXPECT_EQ(head.size(), f.size()) << line;
  std::map<std::string, std::string> by;
  for (std::size_t k = 0; k < head.size() && k < f.size(); ++k) by[head[k]] = f[k];
  return by;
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
  EXPECT_EQ(back->wall, 2.0);  // three decimals
  EXPECT_EQ(back->scheme, r.scheme);
  EXPECT_EQ(back->stopReason, r.stopReason);
  EXPECT_EQ(back->atRest, r.atRest);
  EXPECT_EQ(back->tail, r.tail);
  EXPECT_EQ(back->depositLength, r.depositLength);
  EXPECT_EQ(back->massTravel, r.massTravel);
  EXPECT_EQ(back->massDrop, r.massDrop);
  EXPECT_EQ(back->frontDropOverTravel, r.frontDropOverTravel);
  EXPECT_EQ(back->beyondBed, r.beyondBed);
  EXPECT_EQ(back->version, r.version);
  EXPECT_EQ(RowLine(*back), RowLine(r));
}

// H/L of a front that did not advance is not a number: an empty field, read back as NaN.
TEST(SummaryRow, NumberThatIsNotFiniteIsWrittenEmpty) {
  SummaryRow r = Measured();
  r.frontDropOverTravel = std::nan("");
  const std::string line = RowLine(r);
  EXPECT_EQ(ByName({"TauY", "rheology"}, line).at("front_drop_over_travel"), "");
  const auto back = ParseRow(line, 2);
  ASSERT_TRUE(back);
  EXPECT_TRUE(std::isnan(back->frontDropOverTravel));
  EXPECT_EQ(back->runout, r.runout);
}

// Which columns a row of each outcome fills: an unsound run keeps its stop time and its stop
// reason but no measure of a deposit (its numbers are not one); a case that never ran has none.
TEST(SummaryRow, UnsoundAndRefusedRowsLeaveEveryMeasureEmpty) {
  const std::vector<std::string> measures = {"front_m",
                                             "front_velocity_ms",
                                             "runout_m",
                                             "max_front_velocity_ms",
                                             "max_final_depth_m",
                                             "at_rest",
                                             "tail_m",
                                             "deposit_length_m",
                                             "mass_travel_m",
                                             "mass_drop_m",
                                             "front_drop_over_travel",
                                             "beyond_bed"};
  struct Case {
    const char* outcome;
    bool started;
    const char* stopReason;
    bool hasMeasures;
  } cases[] = {
      {kComplete, true, "end_time", true}, {kOutOfGas, true, "front_slowed", true},
      {kStopped, true, "stopped", true},   {kUnsound, true, "unsound", false},
      {kRefused, false, "", false},        {kBedRefused, false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    SummaryRow r = Measured();
    r.outcome = c.outcome;
    r.measured = c.started;
    r.stopReason = c.stopReason;
    // The numbers an unsound run ends with, such as a thickness of 14 km.
    if (!c.hasMeasures) r.maxFinalDepth = 14309.25;
    const std::string line = RowLine(r);
    const auto by = ByName({"TauY", "rheology"}, line);
    EXPECT_EQ(by.at("stop_time_min").empty(), !c.started) << line;
    EXPECT_EQ(by.at("stop_reason"), c.stopReason);
    EXPECT_EQ(by.at("scheme"), "implicit");
    EXPECT_EQ(by.at("version"), "1.0");
    EXPECT_FALSE(by.at("wall_s").empty());
    for (const std::string& m : measures) EXPECT_EQ(by.at(m).empty(), !c.hasMeasures) << m;
    const auto back = ParseRow(line, 2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->measured, c.started);
    EXPECT_EQ(back->HasMeasures(), c.hasMeasures);
    EXPECT_EQ(back->atRest.has_value(), c.hasMeasures);
    EXPECT_EQ(RowLine(*back), line);
  }
}

TEST(SummaryRow, RefusedRowKeepsItsMessageQuotedAndLeavesNumbersEmpty) {
  SummaryRow r;
  r.number = 3;
  r.values = {"-5"};
  r.outcome = kRefused;
  r.message = "txtTauY: Value must be greater than zero!, \"so\" said";
  r.scheme = "classic";
  r.version = "1.0";
  const std::string line = RowLine(r);
  EXPECT_EQ(line,
            "3,-5,refused,\"txtTauY: Value must be greater than zero!, \"\"so\"\" said\",,,,,,,"
            "0.000,classic,,,,,,,,,1.0,,,,,,,,,,,,,,,");  // no step check, profile, tolerance
  const auto back = ParseRow(line, 1);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->message, r.message);
  EXPECT_FALSE(back->measured);
  EXPECT_EQ(back->scheme, "classic");
}

// Each line differs from a good one in one field, or in its count of fields.
TEST(SummaryRow, LinesOfAnotherShapeAreNotRows) {
  const std::vector<std::string> names = {"TauY", "rheology"};
  const std::string good = RowLine(Measured());
  std::vector<std::string> head;
  ASSERT_TRUE(SplitFields(HeaderLine(names), head));
  const auto with = [&](const std::string& column, const std::string& text) {
    std::vector<std::string> f;
    EXPECT_TRUE(SplitFields(good, f));
    std::string line;
    for (std::size_t k = 0; k < f.size(); ++k) {
      if (k) line += ',';
      line += head[k] == column ? text : QuotedField(f[k]);
    }
    return line;
  };
  ASSERT_TRUE(ParseRow(with("case", "17"), 2));
  struct Bad {
    const char* what;
    std::string line;
  } bad[] = {
      {"a field more", good + ",extra"},
      {"a field less", good.substr(0, good.rfind(','))},
      {"a case that is no number", with("case", "x")},
      {"case zero", with("case", "0")},
      {"an unknown outcome", with("outcome", "finished")},
      {"a measure that is no number", with("runout_m", "x")},
      {"a stop time that is no number", with("stop_time_min", "1.5 min")},
      {"a wall time that is missing", with("wall_s", "")},
      {"a flag that is neither true nor false", with("at_rest", "yes")},
      {"a refused case with a stop time", with("outcome", kRefused)},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_FALSE(ParseRow(b.line, 2)) << b.line;
  }
  EXPECT_FALSE(ParseRow(good, 1));
}

// The likelihood's columns come last: loglik by hand, each standardised misfit, and empty cells
// for a case that is no answer or lacks a measure; the rows read back with them.
TEST(SummaryRow, LikelihoodColumnsComeLastAndEmptyWhereThereIsNoAnswer) {
  const std::vector<GaussianTarget> terms{{"runout", &SummaryRow::runout, 1800, 50},
                                          {"tail", &SummaryRow::tail, 0, 5}};
  const std::vector<std::string> names{"TauY", "rheology"};
  const std::string header = HeaderLine(names, terms);
  EXPECT_EQ(header, HeaderLine(names) + ",loglik,misfit_runout,misfit_tail");
  SummaryRow r = Measured();
  const double z1 = (1793.9413728660982 - 1800) / 50, z2 = -12.5 / 5;
  // -z²/2 - ln(σ√(2π)) for each: -0.007341 - 4.830962 and -3.125 - 2.528376.
  const double byHand =
      -0.5 * z1 * z1 - std::log(50.0) - 0.5 * z2 * z2 - std::log(5.0) - std::log(2 * M_PI);
  const std::vector<double> cells = LikelihoodCells(r, terms);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_NEAR(cells[0], byHand, 1e-12);
  EXPECT_NEAR(cells[0], -10.491679, 1e-6);
  EXPECT_DOUBLE_EQ(cells[1], z1);
  EXPECT_DOUBLE_EQ(cells[2], -2.5);
  std::vector<std::string> head, f;
  ASSERT_TRUE(SplitFields(header, head));
  ASSERT_TRUE(SplitFields(RowLine(r, terms), f));
  ASSERT_EQ(f.size(), head.size());
  EXPECT_EQ(f.back(), "-2.5");
  // Read back, as a part of an array is, the row is the same.
  const std::optional<SummaryRow> back = ParseRow(RowLine(r, terms), names.size(), terms.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(RowLine(*back, terms), RowLine(r, terms));
  // A measure the case lacks: no likelihood, no misfit for it.
  r.tail = std::nan("");
  EXPECT_TRUE(RowLine(r, terms).ends_with(",,-0.12117254267803673,"));
  // A case that is no answer has none at all.
  r = Measured();
  r.outcome = kStopped;
  EXPECT_TRUE(RowLine(r, terms).ends_with(",,,"));
}

// A sweep that may hydroplane adds the head's record after every other column, the
// likelihood's too; a case without the option (or no deposit) leaves it empty. The rows come
// back to a part of an array and to a sweep going on, and dorv-plot reads them as measures.
TEST(SummaryRow, HydroplaningColumnsComeAfterAllOthersAndReadBack) {
  const std::vector<GaussianTarget> terms{{"runout", &SummaryRow::runout, 1800, 50}};
  const std::vector<std::string> names{"TauY", "rheology"};
  EXPECT_EQ(HeaderLine(names, {}, true),
            HeaderLine(names) + ",hydroplaning_time_min,hydroplaning_length_m");
  EXPECT_EQ(HeaderLine(names, terms, true),
            HeaderLine(names, terms) + ",hydroplaning_time_min,hydroplaning_length_m");
  SummaryRow glides = Measured();
  glides.hydroplaningTime = 1.6225;
  glides.hydroplaningLength = 834.4000000000001;
  SummaryRow plain = Measured();  // the option off in this case
  plain.number = 18;
  SummaryRow unsound = Measured();
  unsound.number = 19;
  unsound.outcome = kUnsound;
  unsound.hydroplaningTime = 0.5;
  EXPECT_EQ(RowLine(glides, terms, true), RowLine(glides, terms) + ",1.6225,834.4000000000001");
  EXPECT_EQ(RowLine(plain, {}, true), RowLine(plain) + ",,");
  EXPECT_EQ(RowLine(unsound, {}, true), RowLine(unsound) + ",,");
  // Without the flag the row is what it always was.
  EXPECT_EQ(RowLine(glides, terms), RowLine(plain, terms).replace(0, 2, "17"));
  for (const auto& t : {std::vector<GaussianTarget>{}, terms}) {
    const std::optional<SummaryRow> back =
        ParseRow(RowLine(glides, t, true), names.size(), t.size(), std::nullopt, true);
    ASSERT_TRUE(back);
    EXPECT_EQ(RowLine(*back, t, true), RowLine(glides, t, true));
    EXPECT_FALSE(ParseRow(RowLine(glides, t), names.size(), t.size(), std::nullopt, true));

    dorvtest::TempDir dir;
    const auto path = (dir / "summary.csv").string();
    dorvtest::WriteFile(path, HeaderLine(names, t, true) + "\n" + RowLine(glides, t, true) + "\n" +
                                  RowLine(plain, t, true) + "\n" + RowLine(unsound, t, true) +
                                  "\n");
    const SummaryFile file = ReadSummary(path, names.size());
    ASSERT_TRUE(file.columnsKnown) << file.header;
    ASSERT_EQ(file.rows.size(), 3u) << file.problem;
    EXPECT_EQ(file.rows[0].hydroplaningTime, 1.6225);
    EXPECT_EQ(file.rows[0].hydroplaningLength, 834.4000000000001);
    EXPECT_TRUE(std::isnan(file.rows[1].hydroplaningTime));
    EXPECT_EQ(RowLine(file.rows[1], t, true), RowLine(plain, t, true));
    EXPECT_EQ(RowLine(file.rows[2], t, true), RowLine(unsound, t, true));

    SweepSummary plot;
    ASSERT_EQ(ReadSweepSummary(path, plot), "");
    EXPECT_EQ(plot.Measure(plot.cases[0], "hydroplaning_length_m"), 834.4000000000001);
    EXPECT_TRUE(std::isnan(plot.Measure(plot.cases[1], "hydroplaning_time_min")));
  }
  // A number where a case has no deposit, or a column twice, is not this summary's.
  dorvtest::TempDir dir;
  const auto path = (dir / "summary.csv").string();
  std::string bad = RowLine(unsound, {}, true);
  dorvtest::WriteFile(path, HeaderLine(names, {}, true) + "\n" +
                                bad.replace(bad.size() - 1, 1, "0") + "\n" +
                                RowLine(glides, {}, true) + "\n");
  EXPECT_NE(ReadSummary(path, names.size()).problem, "");
  dorvtest::WriteFile(path, HeaderLine(names, {}, true) + ",hydroplaning_time_min\n");
  EXPECT_FALSE(ReadSummary(path, names.size()).columnsKnown);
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
    // An unsound run has no runout: its numbers are not a deposit's.
    if (IsRefusal(outcomes[k]) || outcomes[k] == std::string(kUnsound)) {
      EXPECT_TRUE(std::isnan(s.cases[k].runout));
    } else {
      EXPECT_EQ(s.cases[k].runout, 100.5 * static_cast<double>(k + 1));
    }
  }
}

// The summary of the first version: its nine fixed columns only. Its rows are kept by a sweep
// that goes on with it; what they do not say reads as not known, and an unsound run's numbers are
// dropped. dorv-plot finds its runouts by the columns' names.
const char* const kFirstSummary =
    "case,TauY,outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
    "max_front_velocity_ms,max_final_depth_m,wall_s\n"
    "1,50,out_of_gas,,22.48,1891.5,0.0999,1791.5,15.85,0.57,1.204\n"
    "2,60,unsound,\"Run became unstable at 2.5000 min: a cell turned inside out\",2.5,1950.2,-3.1,"
    "1850.2,40.5,14309.25,0.310\n"
    "3,-5,refused,txtTauY: Value must be greater than zero!,,,,,,,0.000\n";

TEST(SummaryFile, SummaryOfTheFirstVersionIsReadByItsColumnNames) {
  dorvtest::TempDir dir;
  const auto path = (dir / "summary.csv").string();
  dorvtest::WriteFile(path, kFirstSummary);
  const SummaryFile s = ReadSummary(path, 1);
  ASSERT_EQ(s.problem, "");
  EXPECT_TRUE(s.columnsKnown);
  EXPECT_EQ(s.names, std::vector<std::string>{"TauY"});
  ASSERT_EQ(s.rows.size(), 3u);
  const SummaryRow& fit = s.rows[0];
  EXPECT_EQ(fit.outcome, kOutOfGas);
  EXPECT_TRUE(fit.HasMeasures());
  EXPECT_EQ(fit.runout, 1791.5);
  EXPECT_EQ(fit.maxFinalDepth, 0.57);
  EXPECT_EQ(fit.wall, 1.204);
  EXPECT_EQ(fit.scheme, "");
  EXPECT_EQ(fit.stopReason, "");
  EXPECT_FALSE(fit.atRest.has_value());
  EXPECT_FALSE(fit.beyondBed.has_value());
  EXPECT_TRUE(std::isnan(fit.tail));
  EXPECT_TRUE(std::isnan(fit.depositLength));
  const SummaryRow& unsound = s.rows[1];
  EXPECT_TRUE(unsound.measured);
  EXPECT_EQ(unsound.stopTime, 2.5);
  EXPECT_FALSE(unsound.HasMeasures());
  EXPECT_EQ(ByName({"TauY"}, RowLine(unsound)).at("max_final_depth_m"), "");
  EXPECT_EQ(s.rows[2].message, "txtTauY: Value must be greater than zero!");
  EXPECT_FALSE(s.rows[2].measured);

  SweepSummary plot;
  ASSERT_EQ(ParseSweepSummary(kFirstSummary, "summary.csv", plot), "");
  EXPECT_EQ(plot.inputs, std::vector<std::string>{"TauY"});
  ASSERT_EQ(plot.cases.size(), 3u);
  EXPECT_EQ(plot.cases[0].runout, 1791.5);
}

// A summary written before the step check gave its errors has the differences only: its rows come
// back with the error the check gives for them, twice the difference, and are written with it.
TEST(SummaryFile, StepCheckOfAnEarlierSummaryComesBackWithItsError) {
  SummaryRow checked = Measured();
  checked.frontDifference = -0.0133;
  checked.runoutDifference = 0.25;
  checked.frontExtrapolated = 1893.9546728660982;
  std::vector<std::string> head, fields;
  ASSERT_TRUE(SplitFields(HeaderLine({"TauY", "Rheology"}), head));
  ASSERT_TRUE(SplitFields(RowLine(checked), fields));
  std::string header, row;
  for (std::size_t k = 0; k < head.size(); ++k) {
    if (head[k].rfind("step_error_", 0) == 0) continue;
    header += (header.empty() ? "" : ",") + QuotedField(head[k]);
    row += (row.empty() ? "" : ",") + QuotedField(fields[k]);
  }
  dorvtest::TempDir dir;
  const auto path = (dir / "summary.csv").string();
  dorvtest::WriteFile(path, header + "\n" + row + "\n");
  const SummaryFile s = ReadSummary(path, 2);
  ASSERT_EQ(s.problem, "");
  ASSERT_TRUE(s.columnsKnown);
  ASSERT_EQ(s.rows.size(), 1u);
  const SummaryRow& back = s.rows[0];
  EXPECT_EQ(back.frontError, -0.0266);
  EXPECT_EQ(back.runoutError, 0.5);
  EXPECT_TRUE(std::isnan(back.depthError));  // not checked
  const auto written = ByName({"TauY", "Rheology"}, RowLine(back));
  EXPECT_EQ(written.at("step_error_front_m"), "-0.0266");
  EXPECT_EQ(written.at("step_error_max_final_depth_m"), "");
}

// Columns are found by their names, in any order; a header with a column of no version, one
// twice, or without a column of the first version is not a summary whose rows can be kept.
TEST(SummaryFile, HeaderDecidesWhetherItsRowsAreRead) {
  dorvtest::TempDir dir;
  const auto path = (dir / "summary.csv").string();
  const std::string row = RowLine(Measured());
  std::vector<std::string> head, fields;
  ASSERT_TRUE(SplitFields(HeaderLine({"TauY", "rheology"}), head));
  ASSERT_TRUE(SplitFields(row, fields));
  // The fixed columns backwards, each row's fields in the same order.
  std::string reversedHead = "case,TauY,rheology", reversedRow = "17,99.6875,bilinear";
  for (std::size_t k = head.size(); k-- > 3;) {
    reversedHead += "," + head[k];
    reversedRow += "," + QuotedField(fields[k]);
  }
  dorvtest::WriteFile(path, reversedHead + "\n" + reversedRow + "\n");
  SummaryFile s = ReadSummary(path, 2);
  ASSERT_TRUE(s.columnsKnown);
  ASSERT_EQ(s.rows.size(), 1u);
  EXPECT_EQ(RowLine(s.rows[0]), row);

  const std::string header = HeaderLine({"TauY", "rheology"});
  struct Bad {
    const char* what;
    std::string header;
  } bad[] = {
      {"an unknown column", header + ",width_m"},
      {"a column twice", header + ",tail_m"},
      {"no wall time",
       "case,TauY,rheology,outcome,message,stop_time_min,front_m,"
       "front_velocity_ms,runout_m,max_front_velocity_ms,max_final_depth_m"},
      {"no case column", "number" + header.substr(4)},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    dorvtest::WriteFile(path, b.header + "\n" + row + "\n");
    s = ReadSummary(path, 2);
    EXPECT_TRUE(s.found);
    EXPECT_FALSE(s.columnsKnown);
    EXPECT_TRUE(s.rows.empty());
    EXPECT_EQ(s.problem, "");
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

// summary.csv read from its file a line at a time, by the sweep and by dorv-plot: the same rows
// as its bytes give, whatever its line ends, its quoting and the version that wrote it.
std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void ExpectSameCases(const SweepSummary& a, const SweepSummary& b) {
  EXPECT_EQ(a.inputs, b.inputs);
  EXPECT_EQ(a.measures, b.measures);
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
  const auto row = [](int number, const char* outcome) {
    SummaryRow r = Measured();
    r.number = number;
    r.values[0] = std::to_string(10 * number) + ".5";
    r.outcome = outcome;
    r.measured = !IsRefusal(outcome);
    if (!r.measured) r.stopReason.clear();
    return r;
  };
  const SummaryRow complete = row(1, kComplete);
  SummaryRow refused = row(2, kBedRefused);
  refused.message = "txtBedFile: \"a, b.bed\", not found, \"twice\", at 2,5";
  const SummaryRow unsound = row(3, kUnsound);
  const std::vector<std::string> rows = {RowLine(complete), RowLine(refused), RowLine(unsound)};
  const std::string lf =
      HeaderLine({"TauY", "rheology"}) + "\n" + rows[0] + "\n" + rows[1] + "\n" + rows[2] + "\n";
  const std::string cut = RowLine(row(4, kComplete)).substr(0, 60);
  const std::string first =
      "case,TauY,outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
      "max_front_velocity_ms,max_final_depth_m,wall_s\r\n"
      "1,50,out_of_gas,,22.48,1891.5,0.0999,1791.5,15.85,0.57,1.204\r\n"
      "2,60,unsound,\"Run became unstable at 2.5000 min: a cell turned inside out\",2.5,1950.2,"
      "-3.1,1850.2,40.5,14309.25,0.310\r\n"
      "3,-5,refused,\"txtTauY: \"\"-5\"\", Value must be greater than zero!\",,,,,,,0.000\r\n";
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
      if (c.values == 2) {
        EXPECT_EQ(RowLine(s.rows[k]), rows[k]);
      }
    }
    if (c.values == 2 && c.keptRows >= 2) {
      EXPECT_EQ(s.rows[1].message, refused.message);
    }
    if (c.values == 1) {
      EXPECT_EQ(s.rows[2].message, "txtTauY: \"-5\", Value must be greater than zero!");
      EXPECT_EQ(s.rows[0].runout, 1791.5);
    }

    SweepSummary fromFile, fromBytes;
    const std::string fault = ReadSweepSummary(path, fromFile);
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
