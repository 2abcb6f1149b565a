#include "figures/CalibrationFigures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/common/ExitStatus.h"
#include "figures/FiguresTestSupport.h"

namespace {

using dorv::MapAxis;
using dorv::MapTargets;
using dorv::SweepSummary;
namespace fs = std::filesystem;

// Runout linear in both inputs, so that the tolerance's contour lies where linear interpolation
// between grid points puts it.
double Runout(double tau, double gamma) { return 3000 - 8 * tau + 40 * gamma; }

SweepSummary Grid(int n, bool withDmax) {
  SweepSummary s;
  s.inputs = {"TauY", "GammaR"};
  if (withDmax) s.inputs.push_back("Dmax");
  s.measures = {"runout_m", "tail_m"};
  for (const double dmax : withDmax ? std::vector<double>{5, 10} : std::vector<double>{5}) {
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        SweepSummary::Case c;
        const double tau = 50 + 200.0 * i / (n - 1), gamma = 0.5 + 9.5 * j / (n - 1);
        c.values = {tau, gamma};
        if (withDmax) c.values.push_back(dmax);
        // A corner of cases that are no answer.
        c.outcome = tau > 230 && gamma > 9 ? dorv::kUnsound : dorv::kComplete;
        c.runout = Runout(tau, gamma) + (dmax > 5 ? 100 : 0);
        c.numbers = {c.runout, 100};
        s.cases.push_back(c);
      }
    }
  }
  return s;
}

const dorv::Series* Labelled(const dorv::Panel& p, const QString& start) {
  for (const dorv::Series& s : p.series) {
    if (s.label.startsWith(start)) return &s;
  }
  return nullptr;
}

TEST(MisfitMap, MisfitIsTheWorstTargetInPercentOfItsScaleAndNoneForNoAnswer) {
  SweepSummary s = Grid(2, false);
  MapTargets t;
  t.targets = {{"runout_m", 2000, 2000}, {"tail_m", 120, 40}};  // a tail travelling 40 m
  SweepSummary::Case c = s.cases[0];
  c.numbers = {2100, 110};
  EXPECT_DOUBLE_EQ(dorv::MapMisfit(s, c, t), 25);  // the tail's 10 m of 40, over 5 % of runout
  c.numbers = {2300, 110};
  EXPECT_DOUBLE_EQ(dorv::MapMisfit(s, c, t), 25);  // both 25 %
  c.numbers = {2000, NAN};
  EXPECT_TRUE(std::isinf(dorv::MapMisfit(s, c, t)));  // a measure the row lacks
  for (const char* none : {dorv::kUnsound, dorv::kRefused, dorv::kStopped}) {
    c.outcome = none;
    EXPECT_TRUE(std::isnan(dorv::MapMisfit(s, c, t))) << none;
  }
  c.outcome = dorv::kOutOfGas;
  c.numbers = {2000, 120};
  EXPECT_EQ(dorv::MapMisfit(s, c, t), 0);
}

TEST(MisfitMap, GridIsContouredAtTheToleranceWithTheFitsMarkedAndAPanelPerThirdInput) {
  const SweepSummary s = Grid(21, true);
  MapTargets t;
  t.targets = {{"runout_m", 2000, 2000}};
  t.tolerance = 10;  // a band of 400 m of runout, five steps of TauY across
  dorv::Warnings warnings;
  const dorv::Figure f = dorv::MisfitMapFigure(s, {0, false}, {1, true}, 2, t, warnings);
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(f.panels.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const dorv::Panel& p = f.panels[k];
    const double shift = k ? 100 : 0;
    EXPECT_EQ(p.xTitle, QStringLiteral("TauY (Pa)"));
    EXPECT_EQ(p.yTitle, QStringLiteral("GammaR (1/s)"));
    EXPECT_FALSE(p.xLog);
    EXPECT_TRUE(p.yLog);
    EXPECT_TRUE(Labelled(p, k ? QStringLiteral("Dmax (m) = 10") : QStringLiteral("Dmax (m) = 5")));
    // The fits are exactly the cases within the tolerance, at their values on the log axis.
    const dorv::Series* fits = Labelled(p, QStringLiteral("fits"));
    ASSERT_TRUE(fits);
    std::size_t expected = 0;
    for (const SweepSummary::Case& c : s.cases) {
      if (c.values[2] != (k ? 10 : 5) || c.outcome != dorv::kComplete) continue;
      if (std::fabs(c.runout - 2000) <= 200) ++expected;
    }
    EXPECT_EQ(fits->points.size(), expected);
    for (const QPointF& q : fits->points) {
      EXPECT_LE(std::fabs(Runout(q.x(), q.y()) + shift - 2000), 200 + 1e-9);
    }
    // Every vertex of the contour is where the misfit is the tolerance: the runout 200 m off.
    const dorv::Series* contour = Labelled(p, QStringLiteral("misfit = 10 %"));
    ASSERT_TRUE(contour);
    std::size_t vertices = 0;
    for (const QPointF& q : contour->points) {
      if (std::isnan(q.x())) continue;
      ++vertices;
      // Linear along an edge in log10 GammaR, where the runout is linear in GammaR: within the
      // error of a straight chord, a small part of a grid step.
      EXPECT_NEAR(std::fabs(Runout(q.x(), q.y()) + shift - 2000), 200, 6);
    }
    EXPECT_GT(vertices, 20u);
    EXPECT_TRUE(Labelled(p, QStringLiteral("no answer")));
  }
}

TEST(MisfitMap, ScatteredCasesAreMarkedWithoutAContourAndSaySo) {
  SweepSummary s = Grid(6, false);
  s.cases.pop_back();  // a grid no more
  MapTargets t;
  t.targets = {{"runout_m", 2000, 2000}};
  t.tolerance = 5;
  dorv::Warnings warnings;
  const dorv::Figure f =
      dorv::MisfitMapFigure(s, {0, false}, {1, false}, std::nullopt, t, warnings);
  ASSERT_EQ(f.panels.size(), 1u);
  EXPECT_FALSE(Labelled(f.panels[0], QStringLiteral("misfit = ")));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("no contour is drawn"), std::string::npos);
}

// Through dorv-plot: the targets and log scales of the sweep.toml beside the summary.
TEST(MisfitMap, DrawnByDorvPlotFromTheSweepsOwnTargets) {
  dorvtest::TempDir dir;
  std::string csv =
      "case,TauY,GammaR,outcome,message,stop_time_min,front_m,front_velocity_ms,"
      "runout_m,max_front_velocity_ms,max_final_depth_m,wall_s\n";
  int number = 0;
  for (const double tau : {50, 150, 250}) {
    for (const double gamma : {0.5, 5.0, 50.0}) {
      csv += std::to_string(++number) + "," + std::to_string(tau) + "," + std::to_string(gamma) +
             ",complete,,10,0,0," + std::to_string(Runout(tau, gamma)) + ",0,1,0.1\n";
    }
  }
  dorvtest::WriteFile(dir / "summary.csv", csv);
  const std::string summary = (dir / "summary.csv").string();
  // No sweep.toml: no targets unless --observed gives one.
  dorvtest::PlotOutcome o = dorvtest::Plot({"--sweep", summary, "--misfit-map", "TauY,GammaR"});
  EXPECT_EQ(o.status, dorv::app::kExitInput);
  EXPECT_NE(o.err.find("(or give --observed M)"), std::string::npos) << o.err;
  dorvtest::WriteFile(dir / "sweep.toml",
                      "[base]\nXTail = \"0\"\n[[vary]]\nname = \"TauY\"\nvalues = \"50:250:3\"\n"
                      "[[vary]]\nname = \"GammaR\"\nvalues = \"0.5:50:3:log\"\n"
                      "[calibration]\ntarget_runout_m = 2000.0\ntolerance_percent = 5.0\n");
  o = dorvtest::Plot({"--sweep", summary, "--misfit-map", "TauY,Dmax"});
  EXPECT_EQ(o.status, dorv::app::kExitInput);
  EXPECT_NE(o.err.find("--misfit-map needs two varied inputs of the summary, A,B (it varies "
                       "TauY, GammaR), not 'TauY,Dmax'"),
            std::string::npos)
      << o.err;
  o = dorvtest::Plot({"--sweep", summary, "--misfit-map", "TauY,GammaR"});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  const std::string svg = dorvtest::ReadFile(dir / "misfit-map.svg");
  EXPECT_TRUE(fs::exists(dir / "misfit-map.png"));
  for (const char* text : {"GammaR (1/s)", "TauY (Pa)", "misfit = 5 %"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
}

// A third varied input gets a panel per value on a grid's few values; a sample's, one value per
// case, would be a panel per case: it is pooled, and the warning says so.
TEST(MisfitMap, AThirdInputOfManyValuesIsPooledNotAPanelPerCase) {
  for (const int values : {3, 40}) {
    SCOPED_TRACE(values);
    dorvtest::TempDir dir;
    std::string csv =
        "case,TauY,GammaR,Dmax,outcome,message,stop_time_min,front_m,front_velocity_ms,"
        "runout_m,max_front_velocity_ms,max_final_depth_m,wall_s\n";
    int number = 0;
    for (int k = 0; k < 40; ++k) {
      const double tau = 50 + 5 * k, gamma = 0.5 + k, dmax = 5 + k % values;
      csv += std::to_string(++number) + "," + std::to_string(tau) + "," + std::to_string(gamma) +
             "," + std::to_string(dmax) + ",complete,,10,0,0," +
             std::to_string(Runout(tau, gamma)) + ",0,1,0.1\n";
    }
    dorvtest::WriteFile(dir / "summary.csv", csv);
    const dorvtest::PlotOutcome o =
        dorvtest::Plot({"--sweep", (dir / "summary.csv").string(), "--misfit-map", "TauY,GammaR",
                        "--observed", "2000", "--tolerance", "5"});
    ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
    const bool pooled = values > 12;
    EXPECT_EQ(o.err.find("Dmax has more than 12 values, more panels than a misfit map draws: its "
                         "cases are pooled in one panel") != std::string::npos,
              pooled)
        << o.err;
    const std::string svg = dorvtest::ReadFile(dir / "misfit-map.svg");
    EXPECT_EQ(svg.find("Dmax (m) = ") != std::string::npos, !pooled);
  }
}

}  // namespace
