// dorv-batch --until-rest [MINUTES]: the option reaches the run, and run.json and stderr say
// what the run was asked to do.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/BatchTestSupport.h"

namespace {

using namespace dorvtest;

struct RestCase {
  TempDir dir;
  Params params;

  RestCase() {
    WriteFile(dir / "steep.bed", kSteepBed);
    params.BedFile = (dir / "steep.bed").string();
    params.EndTime = "0.2";
  }
  Result Run(std::vector<std::string> extra) {
    WriteFile(dir / "run.prm", params.Bytes());
    std::vector<std::string> args{
        "--param", (dir / "run.prm").string(), "--quiet", "--tidy", "--scheme", "implicit"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunBatchExe(args, dir.path());
  }
  nlohmann::json RunJson() {
    return nlohmann::json::parse(ReadFile(dir / "run.json"), nullptr, false);
  }
};

// The deposit still slides at the ceiling: run.json records the option and its ceiling (ten
// times EndTime when none is given), the run ends there, and stderr says so.
TEST(BatchUntilRest, RunsOnToTheCeilingAndRecordsIt) {
  const struct {
    std::vector<std::string> args;
    bool on;
    double ceiling;
    const char* said;
  } rows[] = {
      {{}, false, 0, nullptr},
      {{"--until-rest", "0.5"}, true, 0.5, "; run until rest, to 0.5000 min at most\n"},
      {{"--until-rest=0.5"}, true, 0.5, "; run until rest, to 0.5000 min at most\n"},
      {{"--until-rest"}, true, 2, "; run until rest, to 2.0000 min at most\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.empty() ? "off" : row.args.back());
    RestCase c;
    const Result r = c.Run(row.args);
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = c.RunJson();
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["until_rest"], row.on);
    EXPECT_EQ(j["at_rest"], false);
    EXPECT_EQ(j["stop_reason"], "end_time");
    if (row.on) {
      EXPECT_EQ(j["rest_ceiling_min"], row.ceiling);
      EXPECT_GE(j["stop_time_min"].get<double>(), row.ceiling);
      EXPECT_NE(r.err.find("stop reason end_time, at rest no" + std::string(row.said)),
                std::string::npos)
          << r.err;
    } else {
      EXPECT_TRUE(j["rest_ceiling_min"].is_null());
      EXPECT_LT(j["stop_time_min"].get<double>(), 0.21);
      EXPECT_NE(r.err.find("stop reason end_time, at rest no\n"), std::string::npos) << r.err;
    }
    // The input's end time stays the record's.
    EXPECT_EQ(j["inputs"]["EndTime"], 0.2);
  }
}

TEST(BatchUntilRest, RefusesACeilingThatIsNoNumberOfMinutesAboveZero) {
  for (const char* bad : {"0", "-5", "nan", "inf", "1e999", "ten", "10x", "--tidy"}) {
    SCOPED_TRACE(bad);
    RestCase c;
    const Result r = c.Run({std::string("--until-rest=") + bad});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("dorv-batch: --until-rest takes a ceiling in minutes above zero, or "
                          "nothing for ten times EndTime\n",
                          0),
              0u)
        << r.err;
    EXPECT_FALSE(fs::exists(c.dir / "outfile.csv"));
  }
}

// A rest tolerance is recorded, in run.json and on stderr, with the travel still to come; a run
// without one has none of its keys. A slide still fast at the ceiling has not settled.
TEST(BatchUntilRest, RecordsTheRestToleranceAndTheTravelStillToCome) {
  RestCase c;
  Result r = c.Run({"--until-rest", "0.5", "--rest-tolerance", "0.001"});
  ASSERT_EQ(r.code, 0) << r.err;
  nlohmann::json j = c.RunJson();
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["stop_reason"], "end_time");
  EXPECT_EQ(j["at_rest"], false);
  EXPECT_EQ(j["rest_tolerance"], "0.001");
  EXPECT_EQ(j["rest_tolerance_m"], 0.001);
  EXPECT_GT(j["remaining_travel_m"].get<double>(), 0.001);
  EXPECT_NE(r.err.find("; run until rest, to 0.5000 min at most, rest tolerance 0.001 (0.0010 m), "
                       "travel still to come "),
            std::string::npos)
      << r.err;

  r = c.Run({"--until-rest", "0.5", "--rest-tolerance"});
  ASSERT_EQ(r.code, 0) << r.err;
  j = c.RunJson();
  EXPECT_EQ(j["rest_tolerance"], "1%");
  EXPECT_DOUBLE_EQ(j["rest_tolerance_m"].get<double>(), j["runout_m"].get<double>() / 100);

  r = c.Run({"--until-rest", "0.5"});
  ASSERT_EQ(r.code, 0) << r.err;
  j = c.RunJson();
  for (const char* key : {"rest_tolerance", "rest_tolerance_m", "remaining_travel_m"})
    EXPECT_FALSE(j.contains(key)) << key;
  EXPECT_EQ(r.err.find("rest tolerance"), std::string::npos) << r.err;
}

// A tolerance that is not a percentage or a length above zero, or one without --until-rest,
// cannot be understood: exit 1, nothing written.
TEST(BatchUntilRest, RefusesAToleranceThatIsNoLengthOrShareAboveZero) {
  const char* const bad[] = {"0", "0%", "-1%", "-2", "nan", "inf", "ten", "1%%", "%"};
  for (const char* value : bad) {
    SCOPED_TRACE(value);
    RestCase c;
    const Result r = c.Run({"--until-rest", std::string("--rest-tolerance=") + value});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("dorv-batch: --rest-tolerance takes P% of the runout or a length in "
                          "metres, above zero, or nothing for 1%\n",
                          0),
              0u)
        << r.err;
    EXPECT_FALSE(fs::exists(c.dir / "outfile.csv"));
  }
  RestCase c;
  const Result r = c.Run({"--rest-tolerance", "1%"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("dorv-batch: --rest-tolerance is for a run with --until-rest\n", 0), 0u)
      << r.err;
  EXPECT_FALSE(fs::exists(c.dir / "outfile.csv"));
}

TEST(BatchUntilRest, HelpDescribesTheOption) {
  TempDir dir;
  const Result r = RunBatchExe({"--help"}, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("--until-rest [MINUTES]"), std::string::npos);
  EXPECT_NE(r.out.find("default ten times EndTime"), std::string::npos);
  EXPECT_NE(r.out.find("--rest-tolerance [TOL]"), std::string::npos);
}

}  // namespace
