// dorv-plot's reading of a sweep's calibration: the targets sweep.toml records and each case's
// misfit, as dorv-sweep ranks it (the greatest relative misfit over the targets, the tail's over
// its travel from XTail; only cases that ran to their end on their own are an answer).

#include "report/Ranking.h"

#include <gtest/gtest.h>

#include <cmath>

#include "figures/FiguresTestSupport.h"

namespace {

using dorv::plot::CaseMisfit;
using dorv::plot::SweepDescription;
using dorvtest::TempDir;
using dorvtest::WriteFile;

TEST(SweepRanking, MisfitIsTheWorstTargetInPerCentOfItsScale) {
  TempDir dir;
  WriteFile(dir / "sweep.toml",
            "[base]\nXTail = \"-100\"\n"
            "[[vary]]\nname = \"GammaR\"\nvalues = \"0.5:50:log\"\n"
            "[[vary]]\nname = \"TauY\"\nvalues = \"100,200\"\n"
            "[[vary]]\nname = \"HBExp\"\nvalues = \"0.5,1\"\n"
            "[calibration]\ntarget_runout_m = 1000.0\ntarget_tail_m = 100.0\n"
            "tolerance_percent = 5.0\nsearch = true\nbudget = 40\n");
  SweepDescription d;
  ASSERT_EQ(dorv::plot::ReadSweepDescription((dir / "sweep.toml").string(), d), "");
  EXPECT_EQ(d.logInputs, std::vector<std::string>{"GammaR"});
  EXPECT_TRUE(d.search);
  // The one range; the lists are searched value by value.
  EXPECT_EQ(d.searched, std::vector<std::string>{"GammaR"});
  EXPECT_EQ(d.tolerance, 5);
  ASSERT_EQ(d.targets.targets.size(), 2u);

  dorv::SweepSummary summary;
  ASSERT_EQ(dorv::ParseSweepSummary(
                "case,GammaR,TauY,HBExp,outcome,message,stop_time_min,front_m,"
                "front_velocity_ms,runout_m,max_front_velocity_ms,max_final_depth_m,wall_s,"
                "tail_m\n"
                "1,1,100,1,complete,,1,0,0,1000,0,1,0,100\n"
                "2,1,100,1,complete,,1,0,0,1030,0,1,0,100\n"
                "3,1,100,1,out_of_gas,,1,0,0,1000,0,1,0,110\n"
                "4,1,100,1,complete,,1,0,0,1000,0,1,0,\n"
                "5,1,100,1,unsound,,1,,,,,,0,\n"
                "6,1,100,1,stopped,,1,0,0,1000,0,1,0,100\n"
                "7,1,100,1,refused,no,,,,,,,0,\n",
                "s", summary),
            "");
  const struct {
    const char* name;
    std::optional<double> misfit;  // per cent
  } cases[] = {
      {"1", 0.0},          {"2", 3.0},  // the runout's 30 m of 1000 m
      {"3", 5.0},                       // the tail's 10 m of its 200 m travel from XTail
      {"4", INFINITY},                  // a target the case has no value of: the worst of all
      {"5", std::nullopt}, {"6", std::nullopt}, {"7", std::nullopt},
  };
  ASSERT_EQ(summary.cases.size(), std::size(cases));
  for (std::size_t k = 0; k < summary.cases.size(); ++k) {
    const std::optional<double> m = CaseMisfit(summary, summary.cases[k], d);
    ASSERT_EQ(m.has_value(), cases[k].misfit.has_value()) << cases[k].name;
    if (!m) continue;
    if (std::isinf(*cases[k].misfit)) {
      EXPECT_EQ(*m, INFINITY) << cases[k].name;
    } else {
      EXPECT_NEAR(*m, *cases[k].misfit, 1e-9) << cases[k].name;
    }
  }
  // Within 5 % of both: 1, 2 and 3 (on the tolerance's edge); their names ring them.
  EXPECT_EQ(dorv::plot::MarksOf(summary, d).fitting, (std::vector<std::string>{"1", "2", "3"}));
  const std::optional<dorv::RunoutTarget> band = dorv::plot::RunoutTargetOf(d);
  ASSERT_TRUE(band);
  EXPECT_EQ(band->observed, 1000);
  EXPECT_EQ(band->tolerance, 50);
}

// With an uncertainty the cases rank by the log-likelihood the summary gives, not by their worst
// target, and fit within one standard deviation of each (the tolerance of one given without).
TEST(SweepRanking, UncertaintiesRankByTheSummarysLogLikelihood) {
  TempDir dir;
  WriteFile(dir / "sweep.toml",
            "[base]\nXTail = \"-100\"\n"
            "[[vary]]\nname = \"TauY\"\nvalues = \"100,200,300\"\n"
            "[calibration]\ntarget_runout_m = 1000.0\ntarget_runout_sigma_m = 20.0\n"
            "target_tail_m = 100.0\ntolerance_percent = 5.0\n");
  SweepDescription d;
  ASSERT_EQ(dorv::plot::ReadSweepDescription((dir / "sweep.toml").string(), d), "");
  EXPECT_TRUE(d.byLikelihood);
  dorv::SweepSummary summary;
  // z of the runout (σ 20 m) and of the tail (5 % of its 200 m travel, σ 10 m): case 1 (0.9, 0),
  // case 2 (0.7, 0.7), case 3 (1.5, 0). The worst target would rank case 2 first.
  ASSERT_EQ(dorv::ParseSweepSummary(
                "case,TauY,outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
                "max_front_velocity_ms,max_final_depth_m,wall_s,tail_m,loglik\n"
                "1,100,complete,,1,0,0,1018,0,1,0,100,-0.405\n"
                "2,200,complete,,1,0,0,1014,0,1,0,107,-0.49\n"
                "3,300,complete,,1,0,0,1030,0,1,0,100,-1.125\n",
                "s", summary),
            "");
  EXPECT_EQ(dorv::plot::MarksOf(summary, d).fitting, (std::vector<std::string>{"1", "2"}));
  const std::string html = dorv::plot::RankingHtml(summary, d);
  EXPECT_NE(html.find("ranked by the Gaussian log-likelihood"), std::string::npos) << html;
  EXPECT_NE(html.find("2 of 3 cases fit within one standard deviation of every target"),
            std::string::npos)
      << html;
  ASSERT_NE(html.find("-0.490"), std::string::npos) << html;
  EXPECT_LT(html.find("-0.405"), html.find("-0.490")) << html;
  EXPECT_EQ(html.find("-1.125"), std::string::npos) << html;
}

}  // namespace
