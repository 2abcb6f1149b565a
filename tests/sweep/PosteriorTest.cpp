// dorv-sweep --calibrate: a synthetic calibration recovers the yield stress it was made from, the
// same seed gives the same posterior byte for byte, a stopped calibration (or one given a larger
// budget) goes on to the posterior of one run at once, and what cannot be calibrated is refused
// before anything is written.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "formats/NumberFormat.h"
#include "formats/Numbers.h"
#include "results/CsvFields.h"
#include "study/Posterior.h"
#include "sweep/SweepTestSupport.h"

namespace {

using namespace dorvtest;

// Short strongly driven runs on the steep bed, a few milliseconds each.
struct Calibration : SweepCase {
  // truth is the yield stress behind the known run. observed is that run's runout plus 2.5, or NAN
  // when the run left no row, so a test can tell a missing observation from a number.
  double truth = 37, observed = 0;
  Calibration() {
    params.Nodes = "11";
    // A single value in --vary makes a sweep of one case, so the row wanted is case 1.
    const Result known =
        Sweep({"--param", ParamPath(), "--vary", "TauY=" + dorv::ShortestText(truth), "--out-dir",
               "known", "--quiet"});
    // EXPECT and not ASSERT: a fatal assertion returns from its function, which a constructor does
    // not allow. A failed run therefore goes on and shows up as a NAN observation.
    EXPECT_EQ(known.code, 0) << known.err;
    const auto rows = SummaryRows(dir / "known" / "summary.csv", 1);
    // The observation: the run's runout with an error of about one standard deviation.
    observed = rows.count(1) ? rows.at(1).runout + 2.5 : NAN;
  }
  // Tests replace values by position: index 5 is the members and seed of --calibrate, index 9 the
  // budget. Keep those places when adding options, or put new ones after them. ParamPath() is
  // evaluated here, so a test changes params before it calls Args.
  std::vector<std::string> Args(const std::string& out, std::vector<std::string> more = {}) {
    std::vector<std::string> a{"--param",
                               ParamPath(),
                               "--vary",
                               "TauY=5:100",
                               "--calibrate",
                               "40:3",
                               "--target-runout",
                               dorv::ShortestText(observed) + ":3",
                               "--budget",
                               "400",
                               "--jobs",
                               "2",
                               "--quiet",
                               "--out-dir",
                               out};
    // Extra options follow the common ones, which leaves the positions above as they are. A second
    // --vary adds another input to TauY.
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  std::string File(const std::string& out, const std::string& name) {
    return ReadFile(dir / out / name);
  }
};

// posterior_inputs.csv's row of `input`, its six quantiles.
std::vector<double> Quantiles(const std::string& csv, const std::string& input) {
  // The six values come in file order, the prior's three before the posterior's three: q[0] and
  // q[2] are the prior's 5 and 95 % points, q[3] and q[5] the posterior's.
  std::vector<std::string> f;
  std::size_t start = 0;
  while (start < csv.size()) {
    const std::size_t nl = csv.find('\n', start);
    dorv::SplitFields(csv.substr(start, nl - start), f);
    if (!f.empty() && f[0] == input) {
      std::vector<double> q;
      // Starts at 1 to pass over the input's name. A field that is no number becomes NAN, which
      // fails the comparisons made on it later instead of passing for a zero.
      for (std::size_t k = 1; k < f.size(); ++k) q.push_back(dorv::ParseNumber(f[k]).value_or(NAN));
      return q;
    }
    start = nl + 1;
  }
  // An input without a row gives an empty vector, which the caller's check for six values reports
  // before it indexes.
  return {};
}

// The observation is 2.5 off the known run with a stated error of 3, so the true 37 is expected
// within the posterior's 5 to 95 % interval, though not at its centre.
TEST(Calibrate, SyntheticObservationRecoversItsYieldStressInsideTheInterval) {
  Calibration c;
  // A NAN here means the known run failed. Stopping now avoids passing it on as the target of the
  // calibration.
  ASSERT_TRUE(std::isfinite(c.observed));
  const Result r = c.Sweep(c.Args("cal"));
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<double> q = Quantiles(c.File("cal", "posterior_inputs.csv"), "TauY");
  ASSERT_EQ(q.size(), 6u);
  // Prior 5..100 uniform: its 5 and 95 % points exactly.
  EXPECT_DOUBLE_EQ(q[0], 9.75);
  // 5 + 0.95 * 95 = 95.25, as the lower point is 5 + 0.05 * 95 = 9.75.
  EXPECT_DOUBLE_EQ(q[2], 95.25);
  EXPECT_LE(q[3], c.truth);
  EXPECT_GE(q[5], c.truth);
  // Holding the truth is not enough, since the prior's interval holds it too. The posterior's must
  // be narrower than a quarter of it: (95.25 - 9.75) / 4 = 21.375.
  EXPECT_LT(q[5] - q[3], (q[2] - q[0]) / 4);
  const std::string summary = c.File("cal", "posterior.txt");
  EXPECT_NE(summary.find("temperature 1 reached"), std::string::npos) << summary;
  // One line a member after the header, weights summing to one, every member a case that ran.
  const std::string csv = c.File("cal", "posterior.csv");
  std::vector<std::string> f;
  double sum = 0;
  int members = 0;
  // The first character after the header. The header itself is then split without its newline, so
  // that its last name compares equal.
  std::size_t start = csv.find('\n') + 1;
  dorv::SplitFields(csv.substr(0, start - 1), f);
  // Columns are found by name, so the number of input and measure columns before them does not
  // matter.
  const std::size_t weight = std::find(f.begin(), f.end(), "weight") - f.begin();
  const std::size_t outcome = std::find(f.begin(), f.end(), "outcome") - f.begin();
  // std::find returns the end for a name that is absent, making the index f.size(). The assertion
  // stops the test before the rows are read with it.
  ASSERT_LT(outcome, f.size());
  while (start < csv.size()) {
    const std::size_t nl = csv.find('\n', start);
    dorv::SplitFields(csv.substr(start, nl - start), f);
    // A weight that does not parse makes the whole sum NAN, and the closing comparison with 1 then
    // fails.
    sum += dorv::ParseNumber(f[weight]).value_or(NAN);
    EXPECT_EQ(f[outcome], "complete");
    ++members;
    start = nl + 1;
  }
  // The 40 of --calibrate 40:3, whatever number of cases the rounds ran to get there.
  EXPECT_EQ(members, 40);
  EXPECT_NEAR(sum, 1, 1e-12);
  // The closing lines name the input's interval and the flow curve's best-constrained rate.
  EXPECT_NE(r.err.find("dorv-sweep:   TauY "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("flow curve best constrained at "), std::string::npos) << r.err;
  EXPECT_FALSE(c.File("cal", "flow_curve.csv").empty());
}

// Yield stress against reference strain rate: one runout trades them off, and fixes the flow curve
// better at some shear rate than at either end of its band.
TEST(Calibrate, TwoInputsTradedOffAreCorrelatedAndTheFlowCurveNamesWhatIsFixed) {
  // GammaR joins TauY as a second unknown while the target stays a single runout, so many pairs
  // fit the observation equally well.
  Calibration c;
  std::vector<std::string> args = c.Args("two", {"--vary", "GammaR=1:20:log"});
  const Result r = c.Sweep(args);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string pairs = c.File("two", "posterior_correlations.csv");
  // Two inputs make one pair, so the file is the header and one row, and the last comma in the
  // text stands before the correlation.
  ASSERT_EQ(pairs.rfind("input_a,input_b,correlation\nTauY,GammaR,", 0), 0u) << pairs;
  // Takes what lies between the last comma and the final newline. In a text of 10 characters with
  // that comma at 5, the length is 10 - 5 - 2 = 3, characters 6 to 8, and the newline at 9 is left
  // out.
  const double rho =
      dorv::ParseNumber(pairs.substr(pairs.rfind(',') + 1, pairs.size() - pairs.rfind(',') - 2))
          .value_or(NAN);
  // Positive because members with a higher yield stress need a higher reference strain rate to
  // give the same runout.
  EXPECT_GT(rho, 0.5) << pairs;
  const std::string curve = c.File("two", "flow_curve.csv");
  std::vector<double> width;
  std::vector<std::string> f;
  for (std::size_t start = curve.find('\n') + 1; start < curve.size();) {
    const std::size_t nl = curve.find('\n', start);
    dorv::SplitFields(curve.substr(start, nl - start), f);
    // The last column of each row is taken as the width of the curve's interval at that row's
    // shear rate.
    width.push_back(dorv::ParseNumber(f.back()).value_or(NAN));
    start = nl + 1;
  }
  ASSERT_EQ(width.size(), 51u);
  const double narrowest = *std::min_element(width.begin(), width.end());
  // Being strictly below both the first and the last width puts the narrowest place inside the
  // band and not at an end of it.
  EXPECT_LT(narrowest, width.front());
  EXPECT_LT(narrowest, width.back());
  EXPECT_NE(r.err.find("correlation TauY, GammaR"), std::string::npos) << r.err;
}

// The second sweep runs with five jobs against the first's two, so cases may finish in another
// order. The posterior must depend on the seed alone and not on that order.
TEST(Calibrate, SameSeedSamePosteriorByteForByteAnotherSeedAnother) {
  Calibration c;
  ASSERT_EQ(c.Sweep(c.Args("a")).code, 0);
  ASSERT_EQ(c.Sweep(c.Args("b", {"--jobs", "5"})).code, 0);
  for (const char* name : {"posterior.csv", "posterior.txt", "posterior_inputs.csv"}) {
    // Without this, two empty texts would compare equal and the test would pass with no posterior
    // at all.
    EXPECT_FALSE(c.File("a", name).empty()) << name;
    EXPECT_EQ(c.File("a", name), c.File("b", name)) << name;
  }
  // Wall times differ from run to run, so they are taken out before the rest of the rows is
  // compared.
  EXPECT_EQ(WithoutWallTimes(c.Summary("a")), WithoutWallTimes(c.Summary("b")));
  std::vector<std::string> other = c.Args("c");
  // Same 40 members, seed 4 in place of 3.
  other[5] = "40:4";
  ASSERT_EQ(c.Sweep(other).code, 0);
  EXPECT_NE(c.File("a", "posterior.csv"), c.File("c", "posterior.csv"));
}

// Three ways to the end are compared with a run at once: resuming after SIGINT, raising the budget
// in the same folder, and starting again from the sweep file.
TEST(Calibrate, StoppedOrShortBudgetCalibrationGoesOnToTheSamePosterior) {
  Calibration c;
  ASSERT_EQ(c.Sweep(c.Args("whole")).code, 0);
  // Stopped in its rounds: slow the cases down so that it is caught in them.
  c.params.EndTime = "1.5";
  // Both command lines are built after the end time was changed, so the stopped sweep and its
  // uninterrupted counterpart describe the same cases and differ only in their folder.
  const std::vector<std::string> slow = c.Args("stopped");
  const std::vector<std::string> slowWhole = c.Args("slow-whole");
  TempDir capture;
  const Child child = SpawnSweep(slow, c.dir.path(), capture.path());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Sixty rows are more than the 40 members of one population, so the signal comes after the first
  // of them. The deadline keeps a child that writes no rows from holding the test for ever.
  while (SummaryRows(c.dir / "stopped" / "summary.csv", 1).size() < 60 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(child.pid, SIGINT);
  const Result stopped = Wait(child);
  ASSERT_TRUE(stopped.exited);
  // 130 is 128 + 2, the shell's convention for SIGINT. The child must return it itself, which the
  // check on exited above covers.
  EXPECT_EQ(stopped.code, 130) << stopped.err;
  // A stopped calibration leaves its rows but no posterior, so an unfinished one cannot be taken
  // for a result.
  EXPECT_FALSE(fs::exists(c.dir / "stopped" / "posterior.csv"));
  // The very same command goes on from the rows in the folder.
  const Result resumed = c.Sweep(slow);
  ASSERT_EQ(resumed.code, 0) << resumed.err;
  ASSERT_EQ(c.Sweep(slowWhole).code, 0);
  EXPECT_EQ(c.File("stopped", "posterior.csv"), c.File("slow-whole", "posterior.csv"));
  EXPECT_EQ(WithoutWallTimes(c.Summary("stopped")), WithoutWallTimes(c.Summary("slow-whole")));

  // A budget too small to reach temperature 1 says so; a larger one goes on from its rows to the
  // posterior of the larger budget at once, and its sweep file runs nothing more.
  c.params.EndTime = "0.5";
  // The end time has to be the one that "whole" was run with, since the two posteriors are
  // compared below.
  std::vector<std::string> shortBudget = c.Args("short");
  // Index 9 is the budget. 120 cases are only three times the 40 members, against ten times in the
  // full run.
  shortBudget[9] = "120";
  const Result first = c.Sweep(shortBudget);
  // Ending early on the budget is still a success; only the message tells that temperature 1 was
  // not reached.
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_NE(first.err.find("the budget ended at temperature"), std::string::npos) << first.err;
  const Result more = c.Sweep(c.Args("short"));
  ASSERT_EQ(more.code, 0) << more.err;
  EXPECT_EQ(c.File("short", "posterior.csv"), c.File("whole", "posterior.csv"));
  const std::string summary = c.Summary("short");
  const Result again = c.Sweep(
      {"--sweep", (c.dir / "short" / "sweep.toml").string(), "--out-dir", "short", "--quiet"});
  ASSERT_EQ(again.code, 0) << again.err;
  // Compared with the wall times left in: a case run again would be likely to show here even if
  // its measures were the same.
  EXPECT_EQ(c.Summary("short"), summary);
  EXPECT_EQ(c.File("short", "posterior.csv"), c.File("whole", "posterior.csv"));
}

TEST(Calibrate, WhatCannotBeCalibratedIsRefusedNamingTheOptionAndNothingIsWritten) {
  Calibration c;
  const std::string target = "--target-runout";
  const std::string value = dorv::ShortestText(c.observed);
  // Each entry holds the options added to the common ones, the exit code, and a text the message
  // must contain. The code is part of the contract: a budget of -4 gives 2 with --calibrate, and 1
  // without it at the end of the test.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string named;
  } cases[] = {
      {{"--vary", "TauY=5:100", "--calibrate", target, value + ":0"}, 2, "--target-runout"},
      {{"--vary", "TauY=5:100", "--calibrate", target, value + ":-3"}, 2, "--target-runout"},
      {{"--vary", "TauY=5:100", "--calibrate", target, value}, 2, "--target-runout VALUE:SD"},
      {{"--vary", "TauY=5:100", "--calibrate"}, 2, "--calibrate needs a target"},
      {{"--vary", "TauY=5:100", "--calibrate", target, value + ":3", "--budget", "0"},
       2,
       "--budget 0"},
      {{"--vary", "TauY=5:100", "--calibrate", target, value + ":3", "--budget", "-4"},
       2,
       "--budget -4"},
      {{"--vary", "TauY=5:100", "--calibrate", "50", target, value + ":3", "--budget", "20"},
       2,
       "--budget 20"},
      {{"--vary", "TauY=5,50", "--calibrate", target, value + ":3"}, 2, "is a list"},
      {{"--vary", "Nodes=5:50", "--calibrate", target, value + ":3"}, 2, "whole number"},
      {{"--vary", "TauY=5:100", "--vary", "GammaR=1:10", "--correlate", "TauY,GammaR=0.5",
        "--calibrate", target, value + ":3"},
       2,
       "--correlate"},
      {{"--vary", "TauY=5:100", "--calibrate", "1", target, value + ":3"}, 1, "--calibrate"},
      {{"--vary", "TauY=5:100", "--calibrate", "many", target, value + ":3"}, 1, "--calibrate"},
      {{"--vary", "TauY=5:100", "--calibrate", "--sample", "lhs:10", target, value + ":3"},
       1,
       "--sample"},
      {{"--vary", "TauY=5:100", "--calibrate", "--search", target, value + ":3"}, 1, "--search"},
      {{"--vary", "TauY=5:100", "--calibrate", "--slurm", target, value + ":3"}, 1, "--slurm"},
  };
  for (const auto& k : cases) {
    std::vector<std::string> args{"--param", c.ParamPath(), "--out-dir", "refused", "--quiet"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    const Result r = c.Sweep(args);
    EXPECT_EQ(r.code, k.code) << k.named << ": " << r.err;
    EXPECT_NE(r.err.find(k.named), std::string::npos) << r.err;
    // rfind with position 0 finds the text only at the very start, so nothing may be printed
    // before the refusal.
    EXPECT_EQ(r.err.rfind("dorv-sweep: ", 0), 0u) << r.err;
    // All entries share this folder, so one left behind by an entry would fail the later ones as
    // well.
    EXPECT_FALSE(fs::exists(c.dir / "refused")) << k.named;
  }
  // Without --calibrate a budget below zero is still a command line that cannot be understood.
  const Result search = c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=5:100", "--search",
                                 target, value, "--budget", "-4", "--out-dir", "refused"});
  EXPECT_EQ(search.code, 1) << search.err;
}

// The prior of each form in the coordinate the moves step in, and its quantiles.
TEST(CalibratePrior, EachFormsDensityAndQuantilesInItsCoordinate) {
  using namespace dorv::study;
  std::string why;
  // Dereferences without a check, so the texts given to it must be valid forms.
  const auto vary = [&](const std::string& text) { return *ParseVary(text, why); };
  const Vary lin = vary("TauY=10:30"), log = vary("GammaR=0.1:10:log"),
             normal = vary("TauY=normal:20:4"), lognormal = vary("GammaR=lognormal:2:3"),
             tri = vary("TauY=triangular:0:10:40");
  // A flat prior is 0 throughout its range and not ln(1/20): its constant is left out. Outside the
  // range the density is zero, and its logarithm minus infinity.
  EXPECT_EQ(LogPriorDensity(lin, 20), 0);
  EXPECT_EQ(LogPriorDensity(lin, 31), -INFINITY);
  EXPECT_DOUBLE_EQ(ToWorking(log, 10), std::log(10.0));
  // The median of a log range is its geometric mean: sqrt(0.1 * 10) = 1.
  EXPECT_NEAR(PriorQuantile(log, 0.5), 1, 1e-12);
  EXPECT_EQ(LogPriorDensity(log, std::log(0.09)), -INFINITY);
  // (24 - 20) / 4 is one standard deviation, and -1²/2 = -0.5, again without the constant.
  EXPECT_DOUBLE_EQ(LogPriorDensity(normal, 24), -0.5);
  // The parameters are the median 2 and the factor 3 of one standard deviation, so ln 2 + ln 3
  // lies one deviation above the centre.
  EXPECT_DOUBLE_EQ(LogPriorDensity(lognormal, std::log(2.0) + std::log(3.0)), -0.5);
  EXPECT_NEAR(PriorQuantile(lognormal, 0.5), 2, 1e-12);
  // Rising to the mode, falling after: 2 (x - lo) / ((hi - lo)(mode - lo)).
  EXPECT_DOUBLE_EQ(LogPriorDensity(tri, 5), std::log(2 * 5.0 / (40 * 10)));
  // Past the mode the numerator counts from the upper end: 40 - 25 = 15, over the width 40 and the
  // falling side's 40 - 10 = 30.
  EXPECT_DOUBLE_EQ(LogPriorDensity(tri, 25), std::log(2 * 15.0 / (40 * 30)));
  EXPECT_EQ(LogPriorDensity(tri, 41), -INFINITY);
  // 10 + 0.05 * 20 = 11.
  EXPECT_DOUBLE_EQ(PriorQuantile(lin, 0.05), 11);
}

}  // namespace

namespace {

// The rows of a summary or posterior.csv by their header's names.
std::vector<std::map<std::string, std::string>> Table(const std::string& csv) {
  // The first line gives the keys, and each later line becomes one map. Values stay as text, so a
  // caller can compare them exactly as written.
  std::vector<std::map<std::string, std::string>> rows;
  std::vector<std::string> head, f;
  std::size_t start = 0;
  while (start < csv.size()) {
    const std::size_t nl = csv.find('\n', start);
    dorv::SplitFields(csv.substr(start, nl - start), f);
    // A last line may come without a newline. npos + 1 would wrap to 0 and read the text from its
    // start again, so the end is used instead.
    start = nl == std::string::npos ? csv.size() : nl + 1;
    if (head.empty()) {
      head = f;
      continue;
    }
    auto& row = rows.emplace_back();
    // Stops at the shorter of header and row. A field that is missing leaves its key out, and at()
    // then throws, which fails the test.
    for (std::size_t k = 0; k < head.size() && k < f.size(); ++k) row[head[k]] = f[k];
  }
  return rows;
}

// The draws are checked against the calibration's own posterior.csv: each TauY must be a member's,
// and their mean must approach the weighted one.
TEST(PosteriorSample, DrawsMembersByWeightEachWithNewDrawsOfTheOtherInputs) {
  Calibration c;
  ASSERT_EQ(c.Sweep(c.Args("cal")).code, 0);
  // Ends with --out-dir and no value: the helper below appends the folder, so that every sweep
  // here differs in nothing else.
  const std::vector<std::string> hazard{"--param",  c.ParamPath(),
                                        "--sample", "posterior:cal:300:5",
                                        "--vary",   "InitLen=uniform:80:120",
                                        "--quiet",  "--jobs",
                                        "3",        "--out-dir"};
  auto in = [&](const char* out) {
    std::vector<std::string> a = hazard;
    a.push_back(out);
    return a;
  };
  const Result r = c.Sweep(in("hazard"));
  ASSERT_EQ(r.code, 0) << r.err;
  // Each member's weight and value, and the weighted mean the draws must approach.
  std::map<std::string, double> weightOf;
  double mean = 0, square = 0;
  for (const auto& m : Table(c.File("cal", "posterior.csv"))) {
    const double w = dorv::ParseNumber(m.at("weight")).value_or(NAN);
    const double x = dorv::ParseNumber(m.at("TauY")).value_or(NAN);
    // Added up and not assigned, because several members may hold the same value.
    weightOf[m.at("TauY")] += w;
    mean += w * x;
    square += w * x * x;
  }
  // The weights sum to one, so the variance is the mean square less the squared mean.
  const double sd = std::sqrt(square - mean * mean);
  const auto rows = Table(c.Summary("hazard"));
  ASSERT_EQ(rows.size(), 300u);
  double drawn = 0;
  for (const auto& row : rows) {
    // Looked up by text: a drawn value must be written digit for digit as in the posterior.
    ASSERT_TRUE(weightOf.count(row.at("TauY"))) << row.at("TauY");
    EXPECT_GT(weightOf.at(row.at("TauY")), 0);
    const double len = dorv::ParseNumber(row.at("InitLen")).value_or(NAN);
    EXPECT_GE(len, 80);
    EXPECT_LE(len, 120);
    EXPECT_EQ(row.at("outcome"), "complete");
    drawn += dorv::ParseNumber(row.at("TauY")).value_or(NAN) / 300;
  }
  // Four standard errors of a mean of 300 draws. With sd = 4 that is 4 * 4 / 17.32, about 0.92.
  // The seed is fixed, so the outcome does not change between runs.
  EXPECT_NEAR(drawn, mean, 4 * sd / std::sqrt(300.0));
  // The same draws again; its sweep file goes on with nothing to run.
  ASSERT_EQ(c.Sweep(in("again")).code, 0);
  EXPECT_EQ(WithoutWallTimes(c.Summary("hazard")), WithoutWallTimes(c.Summary("again")));
  const std::string before = c.Summary("hazard");
  const std::vector<std::string> goOn{"--sweep", (c.dir / "hazard" / "sweep.toml").string(),
                                      "--out-dir", "hazard", "--quiet"};
  const Result same = c.Sweep(goOn);
  ASSERT_EQ(same.code, 0) << same.err;
  EXPECT_EQ(c.Summary("hazard"), before);
  // As a job array's parts, run one by one and collected: the same rows.
  std::vector<std::string> array = in("array");
  // 300 cases in chunks of 120 make three parts, of 120, 120 and 60.
  array.insert(array.end(), {"--slurm", "--chunk", "120"});
  ASSERT_EQ(c.Sweep(array).code, 0);
  for (const char* part : {"1", "2", "3"}) {
    const Result r = c.Sweep({"--run-part", part, "--chunk", "120", "--out-dir", "array"});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  ASSERT_EQ(c.Sweep({"--collect", "array"}).code, 0);
  EXPECT_EQ(WithoutWallTimes(c.Summary("array")), WithoutWallTimes(c.Summary("hazard")));
  // A posterior changed since is not the one the rows were drawn from.
  WriteFile(c.dir / "cal" / "posterior.csv", c.File("cal", "posterior.csv") + "\n");
  // The same command succeeded above. One added newline leaves every member as it was, yet it is
  // enough to change the file's hash.
  const Result changed = c.Sweep(goOn);
  EXPECT_EQ(changed.code, 2) << changed.err;
  EXPECT_NE(changed.err.find("SHA-256 has changed"), std::string::npos) << changed.err;
}

TEST(PosteriorSample, FolderThatIsNoPosteriorOfThisBedOrOverlapsTheNewInputsIsRefused) {
  Calibration c;
  ASSERT_EQ(c.Sweep(c.Args("cal")).code, 0);
  // Holds a calibration's sweep.toml without its posterior, as a calibration that did not finish
  // would leave it.
  fs::create_directories(c.dir / "unfinished");
  fs::copy_file(c.dir / "cal" / "sweep.toml", c.dir / "unfinished" / "sweep.toml");
  // Taken before the bed is changed. The flat parameters then go to a file name of their own, so
  // both can be used in the table.
  const std::string steep = c.ParamPath();
  c.params.BedFile = (c.dir / "flat.bed").string();
  const std::string flat = c.ParamPath("flat.prm");
  // Each entry has one thing wrong. "known" is the fixture's ordinary sweep, so it has a
  // sweep.toml but no calibration.
  const struct {
    std::string param, sample, vary, named;
  } cases[] = {
      {steep, "posterior:known:50", "InitLen=uniform:80:120", "is no calibration"},
      {steep, "posterior:nowhere:50", "InitLen=uniform:80:120", "holds no sweep.toml"},
      {steep, "posterior:unfinished:50", "InitLen=uniform:80:120", "holds no posterior.csv"},
      {steep, "posterior:cal:50", "TauY=uniform:10:20", "'TauY' is an input of the posterior"},
      {flat, "posterior:cal:50", "InitLen=uniform:80:120", "the calibration of another bed"},
      {steep, "posterior:cal", "InitLen=uniform:80:120", "posterior:DIR:N[:SEED]"},
      {steep, "posterior:cal:0", "InitLen=uniform:80:120", "at least one case"},
  };
  for (const auto& k : cases) {
    const Result r = c.Sweep({"--param", k.param, "--sample", k.sample, "--vary", k.vary,
                              "--out-dir", "refused", "--quiet"});
    EXPECT_EQ(r.code, 2) << k.named << ": " << r.err;
    EXPECT_NE(r.err.find(k.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--sample"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(c.dir / "refused")) << k.named;
  }
}

}  // namespace
