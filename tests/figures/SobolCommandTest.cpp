// A Saltelli sweep over distributions as a user runs it, then its Sobol indices from dorv-plot
// --sensitivity: the table's columns, the bar figure, and rows of the design left out.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/BatchTestSupport.h"
#include "figures/FiguresTestSupport.h"
#include "figures/HazardFigures.h"
#include "results/CsvFields.h"

namespace {

using namespace dorvtest;

// Runs the sweep program and the plot command end to end, then tests the figure builder on its
// own. Sweep starts the program in the given working directory, waits up to 240 seconds and
// returns its exit code and output; the capture directory is a separate temporary one, so it adds
// nothing beside the results. The first test keeps to one directory: a refused sweep, an accepted
// one, then two plot calls that read what the accepted sweep wrote, so the order of its steps
// matters. The second test needs no sweep, since it fills in the Sobol results by hand.
dorvtest::Result Sweep(const std::vector<std::string>& args, const fs::path& cwd) {
  TempDir capture;
  return Wait(SpawnProgram(DORV_SWEEP_EXE, args, cwd, capture.path()), std::chrono::seconds(240));
}

TEST(SobolCommand, SaltelliSweepOverDistributionsGivesSobolColumnsAndTheirFigure) {
  TempDir dir;
  WriteFile(dir / "steep.bed", kSteepBed);
  Params params;
  params.BedFile = (dir / "steep.bed").string();
  WriteFile(dir / "base.prm", params.Bytes());
  // With no --sample the sweep is a grid; the accepted run below reuses these arguments and adds
  // only the sampling.
  const std::vector<std::string> base = {
      "--param", (dir / "base.prm").string(),     "--vary",    "TauY=lognormal:10:1.5",
      "--vary",  "InitLen=triangular:60:100:140", "--out-dir", "out",
      "--quiet"};
  // A distribution on a grid is refused before anything is written.
  const Result grid = Sweep(base, dir.path());
  EXPECT_EQ(grid.code, 2);
  EXPECT_NE(grid.err.find("a distribution is sampled, not laid out on a grid"), std::string::npos)
      << grid.err;
  EXPECT_FALSE(fs::exists(dir / "out"));

  std::vector<std::string> args = base;
  args.insert(args.end(), {"--sample", "saltelli:6:3"});
  const Result r = Sweep(args, dir.path());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("redrawn to pass their inputs' checks: TauY 0, InitLen 0\n"),
            std::string::npos)
      << r.out;
  const std::string toml = ReadFile(dir / "out" / "sweep.toml");
  EXPECT_NE(toml.find("sample = 'saltelli:6:3'"), std::string::npos) << toml;
  EXPECT_NE(toml.find("rows = 6"), std::string::npos) << toml;
  const std::string summary = ReadFile(dir / "out" / "summary.csv");
  // Six rows with two varied inputs take 6 * (2 + 2) = 24 cases: two base matrices and one mixed
  // matrix for each input. The leading line break ties the match to the first column, so 24 must
  // be a case and 25 must not.
  EXPECT_NE(summary.find("\n24,"), std::string::npos);
  EXPECT_EQ(summary.find("\n25,"), std::string::npos);

  const PlotOutcome o = Plot({"--sweep", (dir / "out" / "summary.csv").string(), "--sensitivity"});
  ASSERT_EQ(o.status, 0) << o.err;
  for (const char* f : {"sobol.png", "sobol.svg", "sensitivity.png", "sensitivity.csv"}) {
    EXPECT_TRUE(fs::exists(dir / "out" / f)) << f;
  }
  const std::string csv = ReadFile(dir / "out" / "sensitivity.csv");
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line,
            "input,measure,spearman,cases,sobol_first,sobol_first_lo90,sobol_first_hi90,"
            "sobol_total,sobol_total_lo90,sobol_total_hi90,sobol_rows,sobol_rows_dropped");
  // The sweep's report carries the indices too: their figure and their table.
  const PlotOutcome rep = Plot({"--report", (dir / "out").string()});
  ASSERT_EQ(rep.status, 0) << rep.err;
  const std::string html = ReadFile(dir / "out" / "report.html");
  EXPECT_NE(html.find("first-order (90 % interval)"), std::string::npos);
  EXPECT_NE(html.find("Sobol indices of the Saltelli design"), std::string::npos);
  int runoutRows = 0;
  std::vector<std::string> f;
  // The header has already been read from this stream, so only data rows are left.
  while (std::getline(lines, line)) {
    dorv::SplitFields(line, f);
    ASSERT_EQ(f.size(), 12u) << line;
    if (f[1] != "runout_m") continue;
    ++runoutRows;
    EXPECT_EQ(f[10], "6") << line;
    EXPECT_EQ(f[11], "0") << line;
    // std::stod throws on an empty field, so a missing index fails the test as well. The
    // first-order index gets no lower bound, because an estimate from so few rows can fall below
    // zero.
    const double first = std::stod(f[4]), lo = std::stod(f[5]), hi = std::stod(f[6]);
    EXPECT_TRUE(std::isfinite(first) && lo <= hi) << line;
    EXPECT_GE(std::stod(f[7]), 0) << line;  // a total index is a mean of squares
  }
  // One runout row for each varied input, TauY and InitLen.
  EXPECT_EQ(runoutRows, 2);
}

TEST(SobolCommand, FigureCountsTheDroppedRowsInItsNotesAndWarnings) {
  dorv::SobolResult kept, cut;
  kept.rows = 40;
  // Each input holds a first-order triple, then a total one, each as value, low end, high end.
  kept.inputs = {{{0.3, 0.2, 0.4}, {0.5, 0.4, 0.6}}, {{0.1, 0.0, 0.2}, {0.2, 0.1, 0.3}}};
  cut = kept;
  // 37 kept and 3 dropped give the 40 rows that the warning names; the other measure must add no
  // warning.
  cut.rows = 37;
  cut.dropped = 3;
  dorv::Warnings warnings;
  const dorv::Figure figure =
      dorv::SobolFigure({{"runout_m", kept}, {"front_m", cut}}, {"TauY", "GammaR"}, warnings);
  ASSERT_EQ(figure.panels.size(), 2u);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("front_m: 3 of 40 rows of the Saltelli design dropped"),
            std::string::npos)
      << warnings[0];
  bool noted = false, named = false;
  for (const QString& n : figure.notes) {
    noted = noted || n.toStdString() == warnings[0];
    named = named || n.contains(QStringLiteral("1 TauY (Pa), 2 GammaR (1/s)"));
  }
  EXPECT_TRUE(noted && named);
  // Each panel: a whisker from lo to hi beside each input's number, first order to its left.
  const dorv::Panel& p = figure.panels[0];
  int ends = 0;
  bool firstOfTauY = false;
  for (const dorv::Series& s : p.series) {
    if (s.style != Qt::DotLine) continue;
    // The loop stops one short because it reads the next point too. Non-finite points are passed
    // over, which leaves 2 inputs * 2 orders * 2 ends = 8.
    for (std::size_t k = 0; k + 1 < s.points.size(); ++k) {
      if (!std::isfinite(s.points[k].y())) continue;
      ++ends;
      firstOfTauY = firstOfTauY ||
                    (s.points[k].x() < 1 && s.points[k].y() == 0.2 && s.points[k + 1].y() == 0.4);
    }
  }
  EXPECT_EQ(ends, 8);
  EXPECT_TRUE(firstOfTauY);
}

}  // namespace
