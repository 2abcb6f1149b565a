// dorv-sweep --until-rest [MINUTES]: every case runs on past its EndTime as dorv-batch does, and
// sweep.toml keeps it as part of what the sweep is.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "setup/ParamFile.h"
#include "study/Calibration.h"
#include "study/SweepPlan.h"
#include "sweep/SweepTestSupport.h"

namespace {

using namespace dorvtest;
using namespace dorv::sweep;

SweepPlan ExamplePlan() {
  SweepPlan plan;
  const std::string examples = std::string(DORV_SOURCE_DIR) + "/examples/";
  EXPECT_EQ(dorv::LoadParam(examples + "hb/dorvparm.prm", plan.base).itemsRead, 16);
  // Replaces the bed path that was just loaded with one under the source directory, so the plan
  // does not hang on the path written in the parameter file.
  plan.base.BedFile = examples + "slope.bed";
  std::string why;
  plan.vary.push_back(*ParseVary("TauY=50,100", why));
  plan.scheme = dorv::SchemeVariant::Implicit;
  return plan;
}

TEST(SweepUntilRest, ParsesACeilingInMinutesOrNothing) {
  // Empty text is the option without a ceiling: a parsed value that is on and holds nullopt. A
  // refusal is no value at all. 1e999 is beyond the range of a double and is refused like inf, and
  // 90min shows that trailing text is not dropped to leave 90.
  const struct {
    const char* text;
    bool ok;
    std::optional<double> ceiling;
  } rows[] = {
      {"", true, std::nullopt}, {"90", true, 90.0}, {"1.5e3", true, 1500.0}, {"0", false, {}},
      {"-10", false, {}},       {"nan", false, {}}, {"inf", false, {}},      {"1e999", false, {}},
      {"90min", false, {}},     {"ten", false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const std::optional<dorv::UntilRest> parsed = ParseUntilRest(row.text);
    ASSERT_EQ(parsed.has_value(), row.ok);
    // A refused text leaves parsed empty, so the checks below must not dereference it.
    if (!row.ok) continue;
    EXPECT_TRUE(parsed->on);
    EXPECT_EQ(parsed->ceiling, row.ceiling);
  }
}

// sweep.toml names it in [base], with the ceiling when one was given; it is part of the identity
// (its rows are others), and a file without it runs each case to its EndTime.
TEST(SweepUntilRest, SweepTomlKeepsItAndAFileWithoutItRunsToEndTime) {
  TempDir dir;
  const std::string path = (dir / "sweep.toml").string();
  SweepPlan plan = ExamplePlan();
  // Taken while the plan still runs to EndTime, as the value every until-rest identity below must
  // differ from.
  const std::string off = Identity(plan);
  EXPECT_EQ(SweepToml(plan).find("until_rest"), std::string::npos);
  for (const std::optional<double>& ceiling : {std::optional<double>{}, std::optional(90.0)}) {
    SCOPED_TRACE(ceiling.value_or(0));
    plan.untilRest = {true, ceiling};
    const std::string toml = SweepToml(plan);
    EXPECT_NE(toml.find("until_rest = true\n"), std::string::npos) << toml;
    // Without a ceiling the expected position is npos, so the text with 90 must be absent. With
    // one, both searches have to give the same position; that the value itself was kept is settled
    // by the read back below.
    EXPECT_EQ(toml.find("rest_ceiling_min = 90"),
              ceiling ? toml.find("rest_ceiling_min") : std::string::npos);
    WriteFile(path, toml);
    std::string why;
    const std::optional<SweepPlan> read = ReadSweepToml(path, why);
    ASSERT_TRUE(read) << why;
    EXPECT_TRUE(read->untilRest.on);
    EXPECT_EQ(read->untilRest.ceiling, ceiling);
    EXPECT_EQ(Identity(*read), Identity(plan));
    EXPECT_NE(Identity(*read), off);
  }
  // A default value clears both the switch and the ceiling, and the write replaces the file left
  // by the loop, so the read sees a file without either key.
  plan.untilRest = {};
  WriteFile(path, SweepToml(plan));
  std::string why;
  const std::optional<SweepPlan> earlier = ReadSweepToml(path, why);
  ASSERT_TRUE(earlier) << why;
  EXPECT_FALSE(earlier->untilRest.on);

  // Both keys have to be in the good text, because each row below spoils one of them and leaves
  // the other as it was.
  plan.untilRest = {true, 90.0};
  const std::string good = SweepToml(plan);
  // The last row is valid line by line but not as a whole: a ceiling is left behind with
  // until_rest off, and the message has to name the ceiling, not the switch.
  const struct {
    const char* from;
    const char* to;
    const char* says;
  } bad[] = {
      {"until_rest = true", "until_rest = 'yes'", "until_rest is true or false"},
      {"rest_ceiling_min = 90.0", "rest_ceiling_min = -1.0", "rest_ceiling_min"},
      {"rest_ceiling_min = 90.0", "rest_ceiling_min = 'long'", "rest_ceiling_min"},
      {"until_rest = true", "until_rest = false", "rest_ceiling_min"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.to);
    std::string text = good;
    // The position is used again in the replace below, which throws on npos; a change in how the
    // toml is written therefore fails here with the text shown.
    ASSERT_NE(text.find(b.from), std::string::npos) << text;
    text.replace(text.find(b.from), std::string(b.from).size(), b.to);
    WriteFile(path, text);
    // Declared anew for each case, so that a message from an earlier one cannot satisfy the check.
    std::string fault;
    EXPECT_FALSE(ReadSweepToml(path, fault));
    EXPECT_NE(fault.find(b.says), std::string::npos) << fault;
  }
}

// A rest tolerance is kept in [base] beside until_rest and is part of the identity; a sweep until
// rest without one (every earlier one) writes and reads as it did and keeps its identity.
TEST(SweepUntilRest, SweepTomlKeepsARestToleranceAndAFileWithoutOneItsIdentity) {
  TempDir dir;
  const std::string path = (dir / "sweep.toml").string();
  SweepPlan plan = ExamplePlan();
  plan.untilRest = {true, 90.0};
  const std::string without = SweepToml(plan);
  const std::string earlier = Identity(plan);
  EXPECT_EQ(without.find("rest_tolerance"), std::string::npos) << without;
  WriteFile(path, without);
  std::string why;
  std::optional<SweepPlan> read = ReadSweepToml(path, why);
  ASSERT_TRUE(read) << why;
  EXPECT_FALSE(read->untilRest.tolerance);
  EXPECT_EQ(Identity(*read), earlier);
  // Starts with the identity without a tolerance. Each pass compares its own with all those before
  // it, then adds it: the first checks against one, the second against two, so 0.5% and 2 must
  // differ from each other as well.
  std::vector<std::string> identities{earlier};
  for (const dorv::RestTolerance t : {dorv::RestTolerance{0.5, true}, {2, false}}) {
    SCOPED_TRACE(dorv::RestToleranceText(t));
    plan.untilRest.tolerance = t;
    const std::string toml = SweepToml(plan);
    EXPECT_NE(toml.find("rest_tolerance = '" + dorv::RestToleranceText(t) + "'"), std::string::npos)
        << toml;
    WriteFile(path, toml);
    read = ReadSweepToml(path, why);
    ASSERT_TRUE(read) << why;
    // Stops the test on a lost tolerance before the next lines dereference it.
    ASSERT_TRUE(read->untilRest.tolerance);
    EXPECT_EQ(read->untilRest.tolerance->value, t.value);
    EXPECT_EQ(read->untilRest.tolerance->percent, t.percent);
    EXPECT_EQ(Identity(*read), Identity(plan));
    for (const std::string& other : identities) EXPECT_NE(Identity(plan), other);
    identities.push_back(Identity(plan));
  }
  plan.untilRest.ceiling.reset();  // so that until_rest = false is refused for the tolerance
  // The loop left its last tolerance, 2 without percent, in the plan, which is why the rows below
  // look for '2'.
  const std::string good = SweepToml(plan);
  // The third row holds a good value of the wrong kind: the tolerance is quoted text, since it may
  // carry a percent sign, and a bare number is refused.
  const struct {
    const char* from;
    const char* to;
  } bad[] = {
      {"rest_tolerance = '2'", "rest_tolerance = '-1%'"},
      {"rest_tolerance = '2'", "rest_tolerance = '0'"},
      {"rest_tolerance = '2'", "rest_tolerance = 2.0"},
      {"until_rest = true", "until_rest = false"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.to);
    std::string text = good;
    ASSERT_NE(text.find(b.from), std::string::npos) << text;
    text.replace(text.find(b.from), std::string(b.from).size(), b.to);
    WriteFile(path, text);
    std::string fault;
    EXPECT_FALSE(ReadSweepToml(path, fault));
    EXPECT_NE(fault.find("rest_tolerance"), std::string::npos) << fault;
  }
}

// A fit still moving at the ceiling is said to depend on it, not on EndTime.
TEST(SweepUntilRest, RankingSaysAFitStillMovingDependsOnTheCeiling) {
  SweepPlan plan = ExamplePlan();
  plan.targets.runout = 1000;
  plan.targets.tolerance = 1;
  // A row made by hand, so no run is needed: it is complete and measured, near enough to the
  // target to count as fitting, yet not at rest.
  Row row;
  row.number = 1;
  row.values = {"50"};
  row.outcome = dorv::kComplete;
  row.measured = true;
  row.runout = 1001;
  row.atRest = false;
  row.stopReason = "end_time";
  EXPECT_NE(RankingReport(plan, {row}).find("still moving at the end time"), std::string::npos);
  // The row stays the same between the two reports; only the plan changes, so the wording has to
  // come from the plan and not from the row's stop reason.
  plan.untilRest = {true, 90.0};
  const std::string report = RankingReport(plan, {row});
  EXPECT_NE(report.find("1 of 1 fitting cases were still moving at the ceiling of their run "
                        "until rest: their runout depends on it."),
            std::string::npos)
      << report;
}

// The sweep's rows are dorv-batch's with the same --until-rest; a sweep file keeps its own, and
// an exported case is told to dorv-batch with it.
TEST(SweepCommand, UntilRestRunsTheRowsOfDorvBatchWithTheSameCeiling) {
  SweepCase c;
  // Half the ceiling of 0.4 given below, so a stop time of at least 0.4 proves that a case ran on
  // past its EndTime.
  c.params.EndTime = "0.2";
  const Result r = c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10,40", "--out-dir", "rest",
                            "--quiet", "--until-rest", "0.4"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(ReadFile(c.dir / "rest" / "sweep.toml").find("rest_ceiling_min = 0.4"),
            std::string::npos);
  const auto rows = SummaryRows(c.dir / "rest" / "summary.csv", 1);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& [n, row] : rows) {
    SCOPED_TRACE(n);
    // Reaching the ceiling is reported with the same reason as reaching EndTime.
    EXPECT_EQ(row.stopReason, "end_time");
    EXPECT_GE(row.stopTime, 0.4);
    // Only TauY differs from the sweep's base, and it is taken as the text in the row, so
    // dorv-batch gets the very value the sweep reports.
    Params p = c.params;
    p.TauY = row.values[0];
    WriteFile(c.dir / "case.prm", p.Bytes());
    const Result b = RunBatchExe({"--param", (c.dir / "case.prm").string(), "--quiet", "--tidy",
                                  "--scheme", "implicit", "--step", "auto", "--until-rest", "0.4"},
                                 c.dir.path());
    ASSERT_EQ(b.code, 0) << b.err;
    // With exceptions off, broken JSON gives a value that is no object, and the next line fails
    // the test instead of a throw.
    const nlohmann::json j = nlohmann::json::parse(ReadFile(c.dir / "run.json"), nullptr, false);
    ASSERT_TRUE(j.is_object());
    // Compared exactly, without a tolerance: the number in summary.csv must read back as the same
    // double as the one in run.json.
    EXPECT_EQ(j["runout_m"].get<double>(), row.runout);
    EXPECT_EQ(j["stop_time_min"].get<double>(), row.stopTime);
  }

  // The estimate counts every case to its ceiling, and says so.
  const Result told = c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10,40", "--out-dir",
                               "told", "--until-rest", "0.4"});
  ASSERT_EQ(told.code, 0) << told.err;
  EXPECT_NE(told.err.find("if every case runs to its ceiling"), std::string::npos) << told.err;

  // A bare --until-rest asks for no ceiling, which is not the 0.4 kept in the file. This conflict
  // ends with code 2, while a value that cannot be understood, as in the next call, ends with 1.
  const Result other = c.Sweep({"--sweep", (c.dir / "rest" / "sweep.toml").string(), "--out-dir",
                                "rest", "--quiet", "--until-rest"});
  EXPECT_EQ(other.code, 2);
  EXPECT_NE(other.err.find("give no other --until-rest with it"), std::string::npos) << other.err;
  const Result bad = c.Sweep(
      {"--param", c.ParamPath(), "--vary", "TauY=10,40", "--out-dir", "bad", "--until-rest", "-1"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("--until-rest takes a ceiling in minutes above zero"), std::string::npos)
      << bad.err;

  // The ceiling is not given here, so the 0.4 has to come from the sweep's folder. The line end in
  // the expected text makes it the last option of the command.
  const Result exported = c.Sweep({"--export-case", "1", "exported", "--out-dir", "rest"});
  ASSERT_EQ(exported.code, 0) << exported.err;
  EXPECT_NE(exported.out.find(" --scheme implicit --until-rest 0.4\n"), std::string::npos)
      << exported.out;
}

// With a rest tolerance the rows are dorv-batch's with the same one, each with the tolerance in
// metres and the travel still to come; a sweep file keeps its own, and a tolerance that is no
// length or share above zero, or comes without --until-rest, cannot be understood.
TEST(SweepCommand, RestToleranceRunsTheRowsOfDorvBatchWithTheSameTolerance) {
  SweepCase c;
  c.params.EndTime = "0.2";
  const Result r = c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10,40", "--out-dir", "rest",
                            "--quiet", "--until-rest", "0.4", "--rest-tolerance", "0.001"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(ReadFile(c.dir / "rest" / "sweep.toml").find("rest_tolerance = '0.001'"),
            std::string::npos);
  const auto rows = SummaryRows(c.dir / "rest" / "summary.csv", 1);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& [n, row] : rows) {
    SCOPED_TRACE(n);
    EXPECT_EQ(row.restToleranceMetres, 0.001);
    Params p = c.params;
    p.TauY = row.values[0];
    WriteFile(c.dir / "case.prm", p.Bytes());
    const Result b = RunBatchExe(
        {"--param", (c.dir / "case.prm").string(), "--quiet", "--tidy", "--scheme", "implicit",
         "--step", "auto", "--until-rest", "0.4", "--rest-tolerance", "0.001"},
        c.dir.path());
    ASSERT_EQ(b.code, 0) << b.err;
    const nlohmann::json j = nlohmann::json::parse(ReadFile(c.dir / "run.json"), nullptr, false);
    ASSERT_TRUE(j.is_object());
    // Which reason ends a case is left open, since it may come to rest within the tolerance or
    // reach the ceiling; the two programs only have to agree.
    EXPECT_EQ(j["stop_reason"], row.stopReason);
    EXPECT_EQ(j["runout_m"].get<double>(), row.runout);
    EXPECT_EQ(j["remaining_travel_m"].get<double>(), row.remainingTravel);
  }
  // Without one the columns are empty.
  const Result plain = c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10", "--out-dir", "plain",
                                "--quiet", "--until-rest", "0.4"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  // An empty cell is read as NaN, which equals nothing, itself included, so it has to be tested
  // with isnan.
  for (const auto& [n, row] : SummaryRows(c.dir / "plain" / "summary.csv", 1))
    EXPECT_TRUE(std::isnan(row.remainingTravel));

  const Result other = c.Sweep({"--sweep", (c.dir / "rest" / "sweep.toml").string(), "--out-dir",
                                "rest", "--quiet", "--rest-tolerance", "1%"});
  EXPECT_EQ(other.code, 2);
  EXPECT_NE(other.err.find("give no other --rest-tolerance with it"), std::string::npos)
      << other.err;
  // Repeating the tolerance the file already keeps is accepted; only a different one, like the 1%
  // above, is refused.
  const Result same = c.Sweep({"--sweep", (c.dir / "rest" / "sweep.toml").string(), "--out-dir",
                               "rest", "--quiet", "--rest-tolerance", "0.001"});
  EXPECT_EQ(same.code, 0) << same.err;
  for (const char* value : {"-1%", "0", "ten"}) {
    SCOPED_TRACE(value);
    // The value is joined to its option with an equals sign, and --until-rest stands before it
    // without a ceiling, so the tolerance alone is at fault.
    const Result bad = c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10", "--out-dir", "bad",
                                "--until-rest", std::string("--rest-tolerance=") + value});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("--rest-tolerance takes P% of the runout"), std::string::npos)
        << bad.err;
  }
  // 1% is a good tolerance in itself, so the refusal can only come from the lack of --until-rest.
  const Result alone = c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10", "--out-dir", "bad",
                                "--rest-tolerance", "1%"});
  EXPECT_EQ(alone.code, 1);
  EXPECT_NE(alone.err.find("--rest-tolerance is for a sweep with --until-rest"), std::string::npos)
      << alone.err;

  // Neither option is given, so both values have to come from the folder, with the tolerance after
  // the ceiling it goes with.
  const Result exported = c.Sweep({"--export-case", "1", "exported", "--out-dir", "rest"});
  ASSERT_EQ(exported.code, 0) << exported.err;
  EXPECT_NE(exported.out.find(" --until-rest 0.4 --rest-tolerance 0.001\n"), std::string::npos)
      << exported.out;
}

}  // namespace
