// dorv-batch --set: the implicit scheme's physics options, their refusals and their record.

#include <gtest/gtest.h>

#include <algorithm>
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

// A table's rows, each split at its commas.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    std::vector<std::string> cells;
    std::size_t from = 0;
    for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
      cells.push_back(line.substr(from, comma - from));
    cells.push_back(line.substr(from));
    rows.push_back(cells);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return rows;
}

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
      {with({"hydroplane_froude=0.3", "hydroplane_factor=-0.1"}), true, 2,
       "dorv-batch: --set hydroplane_factor: the share of its basal resistance a hydroplaning head "
       "keeps is at least 0 and at most 1, not -0.1"},
      {with({"hydroplane_froude=0.3", "hydroplane_factor=1.5"}), true, 2,
       "dorv-batch: --set hydroplane_factor: the share of its basal resistance a hydroplaning head "
       "keeps is at least 0 and at most 1, not 1.5"},
      {with({"hydroplane_froude=-0.3", "hydroplane_factor=0.5"}), true, 2,
       "dorv-batch: --set hydroplane_froude: the head's Froude number above which it hydroplanes "
       "is a finite number above 0, not -0.3"},
      {with({"hydroplane_factor=0.5"}), true, 2,
       "dorv-batch: --set hydroplane_froude: the head's Froude number above which it hydroplanes "
       "is a finite number above 0, not 0"},
      {with({"hydroplane_froude=0.3"}, false), true, 2,
       "dorv-batch: --set hydroplane_froude: an option of the implicit scheme; this run's scheme "
       "is classic"},
      {with({"friction_deg=30"}), true, 2,
       "dorv-batch: --set friction_deg: of the coulomb and voellmy basal laws; basal is rheology"},
      // TauY is 10 Pa.
      {with({"tau_y_remoulded=12", "remould_strain=2"}), true, 2,
       "dorv-batch: --set tau_y_remoulded: the remoulded yield strength is at most the intact "
       "one, TauY 10 Pa, not 12"},
      {with({"tau_y_remoulded=-1", "remould_strain=2"}), true, 2,
       "dorv-batch: --set tau_y_remoulded: the remoulded yield strength is a finite number, at "
       "least 0 (Pa), not -1"},
      {with({"tau_y_remoulded=3", "remould_strain=-2"}), true, 2,
       "dorv-batch: --set remould_strain: the strain scale of remoulding is a finite number "
       "above zero, not -2"},
      {with({"tau_y_remoulded=3", "remould_strain=0"}), true, 2,
       "dorv-batch: --set remould_strain: remoulding needs its strain scale, above zero"},
      {with({"basal=coulomb", "friction_deg=30", "remould_strain=2"}), true, 2,
       "dorv-batch: --set remould_strain: softens the rheology's yield strength, which the "
       "coulomb basal law stands in for"},
      {with({"tau_y_remoulded=3", "remould_strain=2"}, false), true, 2,
       "dorv-batch: --set tau_y_remoulded: an option of the implicit scheme; this run's scheme is "
       "classic"},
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
      {"basal", "voellmy"},    {"friction_deg", 12.5},     {"pore_pressure_ratio", 0.25},
      {"voellmy_xi", 400.0},   {"slope", "exact"},         {"drag_surface", 0.02},
      {"drag_front", 0.8},     {"added_mass", 0.5},        {"tau_y_remoulded", 0.0},
      {"remould_strain", 0.0}, {"hydroplane_froude", 0.0}, {"hydroplane_factor", 1.0}};
  EXPECT_EQ(run["physics"], expected);
}

// With remoulding cells.csv ends each cell's row with its strain and current yield strength: at
// time zero unstrained and intact, later strained where the mud has moved, softer the more it is
// strained, and never below the remoulded strength. Without it the table keeps its columns.
TEST(BatchPhysics, CellsTableCarriesStrainAndYieldStrengthWithRemoulding) {
  PhysicsCase c;
  ASSERT_EQ(c.Run({"--scheme", "implicit", "--tidy"}).code, 0);
  const std::string plain = c.Sheet("cells.csv");
  EXPECT_EQ(plain.substr(0, plain.find('\n')),
            "block,nominal_time_min,time_min,cell,x_from_m,x_to_m,mean_depth_m,volume_m2");
  const Result r =
      c.Run({"--scheme", "implicit", "--tidy", "--set", "tau_y_remoulded=2", "remould_strain=0.5"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::vector<std::string>> rows = CsvRows(c.Sheet("cells.csv"));
  ASSERT_GT(rows.size(), 40u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"block", "nominal_time_min", "time_min", "cell",
                                               "x_from_m", "x_to_m", "mean_depth_m", "volume_m2",
                                               "strain", "yield_strength_pa"}));
  double most = 0;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 10u) << k;
    const double strain = std::stod(rows[k][8]), tau = std::stod(rows[k][9]);
    if (rows[k][0] == "0") {
      EXPECT_EQ(strain, 0) << k;
      EXPECT_EQ(tau, 10) << k;
    }
    EXPECT_NEAR(tau, 2 + 8 * std::exp(-strain / 0.5), 1e-9) << k;
    EXPECT_GE(tau, 2) << k;
    most = std::max(most, strain);
  }
  EXPECT_GT(most, 1);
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

// A head slower than its threshold never hydroplanes: the sheets and tables are those of the
// run without the option, byte for byte but the date and front.csv's column of zeros, and
// run.json says it never did. Faster, its head glides: the deposit runs out and stretches
// further, and the record says where and how long.
TEST(BatchPhysics, HeadHydroplanesOnlyAboveItsThresholdFroudeNumber) {
  PhysicsCase c;
  c.params.EndTime = "3";
  const std::vector<std::string> tidy{"--scheme", "implicit", "--tidy"};
  const auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = tidy;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  ASSERT_EQ(c.Run(tidy).code, 0);
  const std::string out = c.Sheet("outfile.csv"), frontSheet = c.Sheet("frntfile.csv");
  const std::string profiles = c.Sheet("profiles.csv"), cells = c.Sheet("cells.csv");
  const std::string front = c.Sheet("front.csv");
  const nlohmann::json plain = nlohmann::json::parse(c.Sheet("run.json"));
  EXPECT_FALSE(plain.contains("hydroplaning_time_min"));

  const Result below = c.Run(with({"--set", "hydroplane_froude=50", "hydroplane_factor=0.2"}));
  ASSERT_EQ(below.code, 0) << below.err;
  const auto body = [](const std::string& s) { return s.substr(s.find("\r\n") + 2); };
  EXPECT_EQ(body(c.Sheet("outfile.csv")), body(out));
  EXPECT_EQ(body(c.Sheet("frntfile.csv")), body(frontSheet));
  EXPECT_EQ(c.Sheet("profiles.csv"), profiles);
  EXPECT_EQ(c.Sheet("cells.csv"), cells);
  // front.csv: each row as before with a length of 0 after it.
  std::string zeros;
  for (std::size_t from = 0; from < front.size();) {
    const std::size_t end = front.find('\n', from);
    zeros += front.substr(from, end - from) + (from == 0 ? ",hydroplaning_length_m\n" : ",0\n");
    from = end + 1;
  }
  EXPECT_EQ(c.Sheet("front.csv"), zeros);
  nlohmann::json run = nlohmann::json::parse(c.Sheet("run.json"));
  EXPECT_EQ(run["hydroplaning_time_min"], 0.0);
  EXPECT_TRUE(run["hydroplaning_start_min"].is_null());
  EXPECT_EQ(run["hydroplaning_length_m"], 0.0);
  EXPECT_EQ(run["runout_m"], plain["runout_m"]);

  const Result above = c.Run(with({"--set", "hydroplane_froude=0.3", "hydroplane_factor=0.2"}));
  ASSERT_EQ(above.code, 0) << above.err;
  run = nlohmann::json::parse(c.Sheet("run.json"));
  EXPECT_GT(run["hydroplaning_time_min"].get<double>(), 0.1);
  EXPECT_GT(run["hydroplaning_start_min"].get<double>(), 0);
  EXPECT_GT(run["hydroplaning_length_m"].get<double>(), 1);
  EXPECT_GT(run["hydroplaning_travel_m"].get<double>(), 1);
  EXPECT_GT(run["runout_m"].get<double>(), plain["runout_m"].get<double>() + 1);
  EXPECT_GT(run["deposit_length_m"].get<double>(), plain["deposit_length_m"].get<double>() + 1);
  EXPECT_EQ(run["units"]["hydroplaning_length_m"], "m");
  EXPECT_NE(c.Sheet("front.csv").find(",hydroplaning_length_m\n"), std::string::npos);
}

TEST(BatchPhysics, HelpDescribesTheOption) {
  TempDir dir;
  const Result r = RunBatchExe({"--help"}, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("[--set NAME=VALUE]..."), std::string::npos);
  EXPECT_NE(r.out.find("basal=rheology|coulomb|voellmy"), std::string::npos);
}

}  // namespace
