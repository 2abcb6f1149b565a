// dorv-batch --tidy: the tidy tables beside the sheets of the run, only when asked for, and an
// outcome that does not let the tables into place.

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/BatchTestSupport.h"
#include "support/Nodes.h"

namespace {

using dorvtest::Params;
using dorvtest::ReadFile;
using dorvtest::Result;
using dorvtest::RunBatchExe;
using dorvtest::TempDir;
using dorvtest::WriteFile;
namespace fs = std::filesystem;

struct TidyCase {
  TempDir dir;
  Params params;
  TidyCase() {
    WriteFile(dir / "steep.bed", dorvtest::kSteepBed);
    params.BedFile = (dir / "steep.bed").string();
  }
  Result Run(std::vector<std::string> extra) {
    WriteFile(dir / "run.prm", params.Bytes());
    std::vector<std::string> args{"--param", (dir / "run.prm").string(), "--quiet", "--out-dir",
                                  dir.path().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunBatchExe(args, dir.path());
  }
};

TEST(BatchTidy, TidyWritesTheThreeFilesBesideTheSheets) {
  TidyCase c;
  const Result r = c.Run({"--tidy"});
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.rfind("dorv-batch: stop reason ", 0), 0u) << r.err;
  const std::string profiles = ReadFile(c.dir / "profiles.csv");
  const std::string front = ReadFile(c.dir / "front.csv");
  EXPECT_EQ(
      profiles.rfind("time_min,node,x_m,depth_m,velocity_ms,block,nominal_time_min\n0,1,0,0,", 0),
      0u);
  EXPECT_EQ(front.rfind("time_min,front_m,front_velocity_ms,row,nominal_time_min\n0,100,", 0), 0u);
  EXPECT_EQ(profiles.find('"'), std::string::npos);
  const nlohmann::json run = nlohmann::json::parse(ReadFile(c.dir / "run.json"));
  EXPECT_EQ(run["outcome"], "complete");
  EXPECT_EQ(run["status"], "Calculations complete. Return or Exit");
  EXPECT_EQ(run["inputs"]["EndTime"], 0.5);
  EXPECT_EQ(run["inputs"]["BedFile"], c.params.BedFile);
  EXPECT_EQ(run["stopped"], false);
}

TEST(BatchTidy, WithoutTidyNoTableIsWrittenAndHelpNamesTheOption) {
  TidyCase c;
  const Result r = c.Run({});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* name : {"profiles.csv", "front.csv", "run.json"}) {
    EXPECT_FALSE(fs::exists(c.dir / name)) << name;
  }
  const Result help = RunBatchExe({"--help"}, c.dir.path());
  EXPECT_NE(help.out.find("--tidy"), std::string::npos);
}

// A table whose name is a device or a FIFO is refused before the run (exit 4) and left as it
// was; no other table, nor a sheet, is written.
TEST(BatchTidy, ATableThatIsADeviceOrAFifoIsRefusedAndLeftAsItWas) {
  const struct {
    const char* name;
    dorvtest::NodeKind kind;
  } nodes[] = {{"front.csv", dorvtest::NodeKind::kFifo},
               {"run.json", dorvtest::NodeKind::kDevice},
               {"profiles.csv", dorvtest::NodeKind::kFifo}};
  for (const auto& n : nodes) {
    SCOPED_TRACE(n.name);
    TidyCase c;
    if (const std::string skipped = dorvtest::MakeNode(c.dir / n.name, n.kind); !skipped.empty()) {
      std::cout << "skipped: " << skipped << "\n";
      continue;
    }
    const Result r = c.Run({"--tidy"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find("Cannot replace " + (c.dir / n.name).string() +
                         ": it is not a regular file (a device, a FIFO or a socket)"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(dorvtest::IsNode(c.dir / n.name, n.kind)) << "replaced";
    for (const char* other : {"profiles.csv", "front.csv", "run.json", "outfile.csv"}) {
      if (std::string(other) != n.name) EXPECT_FALSE(fs::exists(c.dir / other)) << other;
    }
  }
}

TEST(BatchTidy, UnsoundRunIsRecordedAsSuch) {
  TidyCase c;
  // A time step far beyond what 21 nodes over 100 m bear on the steep bed.
  c.params.DeltaT = "2";
  c.params.EndTime = "5";
  c.params.WriteOutPeriod = "1";
  const Result r = c.Run({"--tidy"});
  ASSERT_EQ(r.code, 5) << r.err;
  const nlohmann::json run = nlohmann::json::parse(ReadFile(c.dir / "run.json"));
  EXPECT_EQ(run["outcome"], "unsound");
  EXPECT_EQ(run["note"].get<std::string>().rfind("Run became unstable at ", 0), 0u);
}

// The step check runs the case again at half the step: its numbers are those of a run made at that
// step, and run.json and the final lines give the difference and the extrapolation.
TEST(BatchTidy, StepCheckIsTheSameCaseAtHalfTheStep) {
  TidyCase c;
  const Result r = c.Run({"--tidy", "--check-step"});
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("dorv-batch: step check at half the step (0.0005 s): "), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("dorv-batch:   runout_m "), std::string::npos) << r.err;
  const nlohmann::json check = nlohmann::json::parse(ReadFile(c.dir / "run.json"))["step_check"];
  ASSERT_TRUE(check.is_object());
  EXPECT_EQ(check["time_step_s"], 0.001);
  EXPECT_EQ(check["half_step_outcome"], "complete");
  const nlohmann::json& front = check["measures"]["front_m"];
  const double full = front["value"].get<double>();
  const double half = front["half_step"].get<double>();
  EXPECT_EQ(front["difference"].get<double>(), full - half);
  EXPECT_EQ(front["extrapolated"].get<double>(), half + (half - full));
  EXPECT_EQ(front["error"].get<double>(), 2 * (full - half));
  for (const char* m : {"runout_m", "stop_time_min", "max_final_depth_m"})
    EXPECT_TRUE(check["measures"][m].is_object()) << m;

  // The same case made at half the step by hand.
  TidyCase byHand;
  byHand.params.DeltaT = "0.0005";
  ASSERT_EQ(byHand.Run({"--tidy"}).code, 0);
  EXPECT_EQ(nlohmann::json::parse(ReadFile(byHand.dir / "run.json"))["front_m"].get<double>(),
            half);
}

// --check-order runs a quarter step as well: run.json gives each measure there and the order the
// two differences show, with the error and extrapolation of that order, and stderr says so. On
// this short case the front's differences do not shrink (0.24 m, then 0.65 m), which shows no
// order: the error is then the first-order one (the order's own arithmetic: StepCheckTest, and a
// converging case: StepErrorTest).
TEST(BatchTidy, CheckOrderAddsTheSameCaseAtAQuarterOfTheStep) {
  TidyCase c;
  const Result r = c.Run({"--tidy", "--check-order"});
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("dorv-batch: step check at half and a quarter of the step (0.0005 s, "
                       "0.00025 s): "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(", order none (taken as 1), "), std::string::npos) << r.err;
  const nlohmann::json run = nlohmann::json::parse(ReadFile(c.dir / "run.json"));
  const nlohmann::json& check = run["step_check"];
  EXPECT_EQ(check["quarter_step_outcome"], "complete");
  const nlohmann::json& front = check["measures"]["front_m"];
  EXPECT_TRUE(front["order"].is_null()) << front;
  EXPECT_EQ(front["error"].get<double>(), 2 * front["difference"].get<double>());
  for (const char* m : {"runout_m", "stop_time_min", "max_final_depth_m"})
    EXPECT_TRUE(check["measures"][m].contains("order")) << m;

  TidyCase byHand;
  byHand.params.DeltaT = "0.00025";
  ASSERT_EQ(byHand.Run({"--tidy"}).code, 0);
  EXPECT_EQ(nlohmann::json::parse(ReadFile(byHand.dir / "run.json"))["front_m"].get<double>(),
            front["quarter_step"].get<double>());
}

}  // namespace
