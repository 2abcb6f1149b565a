// dorv-batch --set: the implicit scheme's physics options, their refusals and their record.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/BatchTestSupport.h"

namespace {

using namespace dorvtest;

struct PhysicsCase {
  TempDir dir;
  Params params;

  PhysicsCase() {
    WriteFile(dir / "steep.bed", kSteepBed);
    params.BedFile = (dir / "steep.bed").string();
  }
  Result Run(std::vector<std::string> extra) {
    WriteFile(dir / "run.prm", params.Bytes());
    std::vector<std::string> args{"--param", (dir / "run.prm").string(), "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunBatchExe(args, dir.path());
  }
  std::string Sheet(const char* name) { return ReadFile(dir / name); }
};

// Every bad value is refused before a sheet is made, exit 2, naming the option; a word the
// command line cannot read is a usage fault, exit 1.
TEST(BatchPhysics, RefusesBadOptionsNamingThem) {
  struct Row {
    std::vector<std::string> args;
    bool optHB;
    int code;
    const char* message;
  };
  const std::vector<std::string> implicit{"--scheme", "implicit"};
  const auto with = [&](std::vector<std::string> sets, bool scheme = true) {
    std::vector<std::string> args = scheme ? implicit : std::vector<std::string>{};
    args.push_back("--set");
    args.insert(args.end(), sets.begin(), sets.end());
    return args;
  };
  const Row rows[] = {
      {with({"basal=coulomb", "friction_deg=30"}, false), true, 2,
       "dorv-batch: --set basal: an option of the implicit scheme; this run's scheme is classic"},
      {with({"slope=exact"}, false), false, 2,
       "dorv-batch: --set slope: an option of the implicit Herschel-Bulkley scheme; this case's "
       "rheology is bilinear"},
      {with({"drag_front=1"}, false), true, 2,
       "dorv-batch: --set drag_front: an option of the implicit scheme; this run's scheme is "
       "classic"},
      {with({"added_mass=1"}, false), false, 2,
       "dorv-batch: --set added_mass: an option of the implicit Herschel-Bulkley scheme; this "
       "case's rheology is bilinear"},
      {with({"basal=coulomb"}), true, 2,
       "dorv-batch: --set friction_deg: a friction angle is above 0 and below 90 degrees, not 0"},
      {with({"basal=coulomb", "friction_deg=90"}), true, 2,
       "dorv-batch: --set friction_deg: a friction angle is above 0 and below 90 degrees, not 90"},
      {with({"basal=voellmy", "friction_deg=-5", "voellmy_xi=500"}), true, 2,
       "dorv-batch: --set friction_deg: a friction angle is above 0 and below 90 degrees, not -5"},
      {with({"basal=coulomb", "friction_deg=30", "pore_pressure_ratio=1"}), true, 2,
       "dorv-batch: --set pore_pressure_ratio: the pore-pressure ratio is at least 0 and below 1, "
       "not 1"},
      {with({"basal=coulomb", "friction_deg=30", "pore_pressure_ratio=-0.1"}), true, 2,
       "dorv-batch: --set pore_pressure_ratio: the pore-pressure ratio is at least 0 and below 1"},
      {with({"basal=voellmy", "friction_deg=30", "voellmy_xi=-500"}), true, 2,
       "dorv-batch: --set voellmy_xi: Voellmy's coefficient is a finite number above zero"},
      {with({"basal=voellmy", "friction_deg=30"}), true, 2,
       "dorv-batch: --set voellmy_xi: the voellmy basal law needs its coefficient"},
      {with({"basal=coulomb", "friction_deg=30", "voellmy_xi=500"}), true, 2,
       "dorv-batch: --set voellmy_xi: of the voellmy basal law; basal is coulomb"},
      {with({"drag_surface=-0.01"}), true, 2,
       "dorv-batch: --set drag_surface: a drag coefficient is a finite number, at least 0, not "
       "-0.01"},
      {with({"drag_front=-1"}), true, 2,
       "dorv-batch: --set drag_front: a drag coefficient is a finite number, at least 0, not -1"},
      {with({"added_mass=-0.5"}), true, 2,
       "dorv-batch: --set added_mass: an added-mass coefficient is a finite number, at least 0, "
       "not -0.5"},
      {with({"friction_deg=30"}), true, 2,
       "dorv-batch: --set friction_deg: of the coulomb and voellmy basal laws; basal is rheology"},
      {with({"basal=granular"}), true, 1,
       "dorv-batch: --set basal: the basal law is rheology, coulomb or voellmy, not 'granular'"},
      {with({"slope=steep"}), true, 1, "dorv-batch: --set slope: the slope is small or exact"},
      {with({"friction_deg=thirty"}), true, 1,
       "dorv-batch: --set friction_deg: 'thirty' is not a number"},
      {with({"drag=1"}), true, 1, "dorv-batch: --set 'drag' is not a physics option; these are:"},
      {with({"basal"}), true, 1, "dorv-batch: --set 'basal': expected NAME=VALUE"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.back());
    PhysicsCase c;
    c.params.optHB = row.optHB;
    c.params.HBExp = row.optHB ? "1" : "10";
    const Result r = c.Run(row.args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.err.rfind(row.message, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(c.dir / "outfile.csv"));
  }
}

// Options set to their defaults are no options: the sheets are those of a run without --set,
// byte for byte but the date, and run.json has no physics block.
TEST(BatchPhysics, DefaultsGivenChangeNothing) {
  PhysicsCase c;
  ASSERT_EQ(c.Run({"--scheme", "implicit", "--tidy"}).code, 0);
  const std::string out = c.Sheet("outfile.csv"), front = c.Sheet("frntfile.csv");
  ASSERT_EQ(c.Run({"--scheme", "implicit", "--tidy", "--set", "basal=rheology", "slope=small",
                   "pore_pressure_ratio=0"})
                .code,
            0);
  const auto body = [](const std::string& s) { return s.substr(s.find("\r\n") + 2); };
  EXPECT_EQ(body(c.Sheet("outfile.csv")), body(out));
  EXPECT_EQ(body(c.Sheet("frntfile.csv")), body(front));
  const nlohmann::json run = nlohmann::json::parse(c.Sheet("run.json"));
  EXPECT_FALSE(run.contains("physics"));
}

// run.json records every option by the name --set takes, once any is on.
TEST(BatchPhysics, RunRecordHoldsTheOptions) {
  PhysicsCase c;
  const Result r =
      c.Run({"--scheme", "implicit", "--tidy", "--set", "basal=voellmy", "friction_deg=12.5",
             "pore_pressure_ratio=0.25", "voellmy_xi=400", "--set", "slope=exact",
             "drag_surface=0.02", "drag_front=0.8", "added_mass=0.5"});
  ASSERT_EQ(r.code, 0) << r.err;
  const nlohmann::json run = nlohmann::json::parse(c.Sheet("run.json"));
  const nlohmann::json expected = {
      {"basal", "voellmy"},  {"friction_deg", 12.5}, {"pore_pressure_ratio", 0.25},
      {"voellmy_xi", 400.0}, {"slope", "exact"},     {"drag_surface", 0.02},
      {"drag_front", 0.8},   {"added_mass", 0.5}};
  EXPECT_EQ(run["physics"], expected);
}

// A Coulomb deposit whose surface is nowhere steeper than its friction angle is held where it
// lies: the resistance stops every node in the first step and never pushes one back.
TEST(BatchPhysics, CoulombDepositShallowerThanItsFrictionAngleNeverMoves) {
  PhysicsCase c;  // the bed falls at 0.1, the parabola's flanks at up to 0.4
  c.params.EndTime = "2";
  const Result r =
      c.Run({"--scheme", "implicit", "--tidy", "--set", "basal=coulomb", "friction_deg=30"});
  ASSERT_EQ(r.code, 0) << r.err;
  const nlohmann::json run = nlohmann::json::parse(c.Sheet("run.json"));
  EXPECT_EQ(run["stop_reason"], "at_rest");
  EXPECT_TRUE(run["at_rest"].get<bool>());
  EXPECT_LT(std::fabs(run["runout_m"].get<double>()), 1e-9);
  EXPECT_LT(run["stop_time_min"].get<double>(), 0.01);
  // Steeper than its friction angle the same deposit slides.
  const Result slides =
      c.Run({"--scheme", "implicit", "--tidy", "--set", "basal=coulomb", "friction_deg=3"});
  ASSERT_EQ(slides.code, 0) << slides.err;
  EXPECT_GT(nlohmann::json::parse(c.Sheet("run.json"))["runout_m"].get<double>(), 10);
}

TEST(BatchPhysics, HelpDescribesTheOption) {
  TempDir dir;
  const Result r = RunBatchExe({"--help"}, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("[--set NAME=VALUE]..."), std::string::npos);
  EXPECT_NE(r.out.find("basal=rheology|coulomb|voellmy"), std::string::npos);
}

}  // namespace
