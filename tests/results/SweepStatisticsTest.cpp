// What a sweep's summary gives the hazard and sensitivity figures: its cases sorted into sound
// and apart, the tables beside the figures, the envelope of final profiles, and the Sobol indices
// of a Saltelli design read from its case numbers.

#include "results/SweepStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "formats/NumberFormat.h"
#include "results/ShownCurves.h"
#include "results/SummaryTable.h"
#include "stats/Sampling.h"

namespace {

using namespace dorv;

// Unsound and refused cases are counted apart, never as runouts, and named; the measures of the
// summary are read through its columns.
TEST(SweepStatistics, SummaryCasesAreSortedIntoSoundAndApart) {
  const std::string csv =
      "case,TauY,outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
      "max_front_velocity_ms,max_final_depth_m,wall_s,stop_reason\n"
      "1,100,complete,,10,1500,0,500,1,2,0.1,at_rest\n"
      "2,200,out_of_gas,,20,1400,0.1,400,1,3,0.1,end_time\n"
      "3,300,unsound,x,3,,,,,,0.1,unsound\n"
      "4,400,refused,y,,,,,,,0.000,\n"
      "5,500,complete,,40,1200,0,200,1,5,0.1,at_rest\n";
  SweepSummary s;
  ASSERT_EQ(ParseSweepSummary(csv, "summary.csv", s), "");
  EXPECT_EQ(s.Measure(s.cases[0], "max_final_depth_m"), 2);
  EXPECT_TRUE(std::isnan(s.Measure(s.cases[0], "deposit_length_m")));
  EXPECT_EQ(s.cases[1].stopReason, "end_time");
  const HazardSample h = SampleOf(s);
  EXPECT_EQ(h.runout, (std::vector<double>{500, 400, 200}));
  EXPECT_EQ(h.front, (std::vector<double>{1500, 1400, 1200}));
  EXPECT_EQ(h.unsound, (std::vector<std::string>{"3"}));
  EXPECT_EQ(h.refused, (std::vector<std::string>{"4"}));
  EXPECT_EQ(h.outOfGas, (std::vector<std::string>{"2"}));
  const std::string table = ExceedanceCsv(h, nullptr);
  EXPECT_NE(table.find("\nunsound,,,,,5,1\n"), std::string::npos) << table;
  EXPECT_NE(table.find("\nrefused,,,,,5,1\n"), std::string::npos) << table;
  EXPECT_NE(table.find("\nrunout_exceedance,200,0.6666666666666666,"), std::string::npos);
  // TauY rises as runout falls, over the three sound cases only.
  for (const SensitivityEntry& e : Sensitivity(s)) {
    if (e.measure == std::string("deposit_length_m")) {
      EXPECT_TRUE(std::isnan(e.r.rho));
    } else if (e.measure == std::string("runout_m") || e.measure == std::string("front_m")) {
      EXPECT_DOUBLE_EQ(e.r.rho, -1.0) << e.measure;
      EXPECT_EQ(e.r.pairs, 3u);
    } else {
      EXPECT_DOUBLE_EQ(e.r.rho, 1.0) << e.measure;
    }
  }
}

TEST(SweepStatistics, EnvelopeOfProfilesTakesNoMudWhereAProfileHasNoNode) {
  std::vector<ProfileBlock> finals(3);
  finals[0].x = {0, 100};
  finals[0].depth = {1, 1};
  finals[1].x = {0, 100};
  finals[1].depth = {3, 3};
  finals[2].x = {0, 200};
  finals[2].depth = {2, 2};
  const ThicknessEnvelope e = EnvelopeOf(finals, 5);
  ASSERT_EQ(e.x, (std::vector<double>{0, 50, 100, 150, 200}));
  EXPECT_EQ(e.profiles, 3u);
  EXPECT_DOUBLE_EQ(e.p50[0], 2);
  EXPECT_DOUBLE_EQ(e.p05[0], 1.1);  // type 7 between 1 and 2
  EXPECT_DOUBLE_EQ(e.p95[0], 2.9);
  EXPECT_DOUBLE_EQ(e.p50[3], 0);  // two of three have no node at 150 m
  EXPECT_DOUBLE_EQ(e.p95[3], 1.8);
}

TEST(SweepStatistics, SummaryOfADesignGivesTheIndicesAsColumnsAfterSpearmans) {
  // Two inputs, y = 3 x1 + x2 - 2 over a design of 400 rows; row 4's AB_1 case unsound.
  constexpr int rows = 400;
  SweepSummary summary;
  summary.inputs = {"TauY", "GammaR"};
  summary.measures = {"runout_m"};
  std::mt19937_64 rng(1);
  for (int r = 0; r < rows; ++r) {
    const double a[2] = {UnitFromBits(rng()), UnitFromBits(rng())};
    const double b[2] = {UnitFromBits(rng()), UnitFromBits(rng())};
    for (int block = 0; block < 4; ++block) {
      double x[2] = {a[0], a[1]};
      if (block == 1 || block == 2) x[0] = b[0];
      if (block == 1 || block == 3) x[1] = b[1];
      SweepSummary::Case c;
      c.name = std::to_string(SaltelliCase(r, block, 2));
      c.values = {x[0], x[1]};
      c.outcome = r == 4 && block == 2 ? "unsound" : "complete";
      c.numbers = {3 * x[0] + x[1] - 2};
      c.runout = c.numbers[0];
      summary.cases.push_back(c);
    }
  }
  const std::vector<SobolEntry> sobol = SobolOfSummary(summary, rows);
  ASSERT_EQ(sobol.size(), std::size(kSensitivityMeasures));
  ASSERT_EQ(sobol[0].measure, "runout_m");
  EXPECT_EQ(sobol[0].result.dropped, 1u);
  EXPECT_EQ(sobol[0].result.rows, 399u);
  // Additive: both indices 0.9 for the first input, 0.1 for the second.
  for (std::size_t i = 0; i < 2; ++i) {
    const SobolIndex& x = sobol[0].result.inputs[i];
    const double truth = i == 0 ? 0.9 : 0.1;
    EXPECT_NEAR(x.first.value, truth, 0.1) << i;
    EXPECT_NEAR(x.total.value, truth, 0.05) << i;
  }
  // A measure the summary lacks: every row dropped, columns empty.
  EXPECT_EQ(sobol[1].result.rows, 0u);
  const std::string csv = SobolSensitivityCsv(Sensitivity(summary), sobol, summary.inputs);
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "input,measure,spearman,cases,sobol_first,sobol_first_lo90,sobol_first_hi90,"
            "sobol_total,sobol_total_lo90,sobol_total_hi90,sobol_rows,sobol_rows_dropped");
  const std::string spearman = SensitivityCsv(Sensitivity(summary));
  const std::size_t second = spearman.find('\n') + 1;
  const std::string firstRow = spearman.substr(second, spearman.find('\n', second) - second);
  EXPECT_NE(csv.find(firstRow + ","), std::string::npos) << csv;
  EXPECT_NE(csv.find("\nTauY,front_m,,0,,,,,,,0,400\n"), std::string::npos) << csv;
}

}  // namespace

namespace {

using namespace dorv;

// The forms of --at: the plain one location, named ones read back from their text, and the
// texts that are none.
TEST(SweepStatistics, LocationsAreReadInTheirFormsAndWrittenBackTheSame) {
  std::vector<NamedLocation> at;
  ASSERT_EQ(ParseLocations("4800", at), "");
  EXPECT_TRUE(PlainLocation(at));
  ASSERT_EQ(ParseLocations("4800=cable-A,6500.5=B_2.x", at), "");
  ASSERT_EQ(at.size(), 2u);
  EXPECT_FALSE(PlainLocation(at));
  EXPECT_EQ(at[1].x, 6500.5);
  EXPECT_EQ(at[1].name, "B_2.x");
  std::vector<NamedLocation> back;
  ASSERT_EQ(ParseLocations(LocationsText(at), back), "");
  EXPECT_EQ(LocationsText(back), "4800=cable-A,6500.5=B_2.x");
  ASSERT_EQ(ParseLocations("-3=one", at), "");
  EXPECT_FALSE(PlainLocation(at));
  const struct {
    const char* text;
    const char* fault;
  } bad[] = {
      {"", "a location is a number of metres, not ''"},
      {"inf=a", "a location is a number of metres, not 'inf'"},
      {"1=", "a location's name is of letters, digits, '-', '_' and '.', not ''"},
      {"1=a,2", "several locations each take a name: X=NAME,X=NAME"},
      {"1,2=b", "several locations each take a name: X=NAME,X=NAME"},
      {"1=a,2=a", "the name 'a' is given twice"},
      {"1=\"a\"", "a location's name is of letters, digits, '-', '_' and '.', not '\"a\"'"},
      {"1=a,", "a location is a number of metres, not ''"},
  };
  for (const auto& b : bad) EXPECT_EQ(ParseLocations(b.text, at), b.fault) << b.text;
}

// The named locations' rows follow the curves with their name in a last column; the plain form
// leaves the table as it was.
TEST(SweepStatistics, ExceedanceTableGainsALocationColumnOnlyForNamedLocations) {
  HazardSample sample;
  sample.runout = {100, 200, 300, 400};
  sample.front = {1100, 1200, 1300, 1400};
  sample.unsound = {"9"};
  const ShownCurves curves = ShownCurvesOf(sample, {1250});
  std::vector<NamedLocation> plain, named;
  ASSERT_EQ(ParseLocations("1250", plain), "");
  ASSERT_EQ(ParseLocations("1250=cable-A,1400=cable-B", named), "");
  const std::string before = ExceedanceCsv(sample, curves, nullptr);
  EXPECT_EQ(ExceedanceCsv(sample, curves, nullptr, LocationShares(sample, plain)), before);
  const std::string table = ExceedanceCsv(sample, curves, nullptr, LocationShares(sample, named));
  EXPECT_EQ(table.rfind("curve,x_m,value,lower_90,upper_90,cases,count,location\n", 0), 0u);
  EXPECT_NE(table.find("\nunsound,,,,,5,1,\n"), std::string::npos) << table;
  const std::string tail = table.substr(table.find("front_reaches_location"));
  const Proportion a = WilsonProportion(2, 4), b = WilsonProportion(1, 4);
  EXPECT_EQ(tail, "front_reaches_location,1250,0.5," + ShortestText(a.lo) + ',' +
                      ShortestText(a.hi) + ",4,2,cable-A\nfront_reaches_location,1400,0.25," +
                      ShortestText(b.lo) + ',' + ShortestText(b.hi) + ",4,1,cable-B\n");
  // Each row above has the column, empty: without it they are the table as it was.
  std::string above = table.substr(0, table.size() - tail.size());
  above.replace(0, above.find('\n'), "curve,x_m,value,lower_90,upper_90,cases,count,");
  std::string stripped;
  for (std::size_t k = 0; k < above.size(); ++k) {
    if (above[k] == ',' && k + 1 < above.size() && above[k + 1] == '\n') continue;
    stripped += above[k];
  }
  EXPECT_EQ(stripped, before);
  EXPECT_EQ(ReachLine(sample, LocationShares(sample, named)[1])
                .rfind("cable-B: P(front_m >= 1400 m) = 0.250 (90 % Wilson band ", 0),
            0u);
}

}  // namespace
