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

// Runs the batch executable on a small mud deposit over a steep bed and judges it from outside, by
// exit code, stderr text and the files it leaves. Apart from the help test, each test makes a
// PhysicsCase, whose temporary folder holds the bed, the parameter file and the outputs, then
// calls Run with its options and reads the results through Sheet. Run writes the parameter file
// anew on each call, so changes to params must come before it. Runs of one case share the folder,
// so a test that compares two runs must read the first one's sheets before it makes the second.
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
    // The working folder is dir and OutPath is ".", so the sheets land where Sheet looks for them.
    // RunBatchExe captures stdout and stderr in a folder of its own.
    return RunBatchExe(args, dir.path());
  }
  std::string Sheet(const char* name) { return ReadFile(dir / name); }
};

// A table's rows, each split at its commas.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  // Splits at LF and at every comma, without regard to quotes; a CR would stay in a row's last
  // cell.
  std::vector<std::vector<std::string>> rows;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // On a last line without a newline, end is npos and the length is larger than what remains, so
    // substr takes the rest of the text.
    const std::string line = text.substr(at, end - at);
    std::vector<std::string> cells;
    std::size_t from = 0;
    for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
      cells.push_back(line.substr(from, comma - from));
    // The text after the last comma is added even when empty, so a row has one cell more than it
    // has commas: "0,1," gives "0", "1" and "".
    cells.push_back(line.substr(from));
    rows.push_back(cells);
    // Without this, npos + 1 would wrap to 0 and the loop would start the text again.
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
    // True for the Herschel-Bulkley rheology, false for the bilinear one.
    bool optHB;
    int code;
    // Only the beginning of stderr is compared with this, so a row may stop short of the full
    // message, as the one for pore_pressure_ratio=-0.1 does.
    const char* message;
  };
  const std::vector<std::string> implicit{"--scheme", "implicit"};
  // One --set takes the whole list: {"basal=coulomb", "friction_deg=90"} becomes --scheme implicit
  // --set basal=coulomb friction_deg=90. With scheme false the --scheme pair is left out and the
  // run falls back to classic.
  const auto with = [&](std::vector<std::string> sets, bool scheme = true) {
    std::vector<std::string> args = scheme ? implicit : std::vector<std::string>{};
    args.push_back("--set");
    args.insert(args.end(), sets.begin(), sets.end());
    return args;
  };
  // The false inside with(...) drops the scheme; the flag after it is optHB. An option whose
  // needed companion is absent is refused under the companion's name: basal=coulomb alone is
  // reported as a friction_deg of 0.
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
    // A fresh folder for each row, so that the missing outfile.csv checked at the end speaks for
    // this row alone.
    PhysicsCase c;
    c.params.optHB = row.optHB;
    c.params.HBExp = row.optHB ? "1" : "10";
    const Result r = c.Run(row.args);
    // A child ended by a signal or by the time limit has code -1, which the checks below could
    // only report as a wrong exit code.
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, row.code);
    // rfind from position 0 can match only at the very start, so this is a test for a prefix.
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
  // Both sheets are read now because the next run writes to the same names.
  const std::string out = c.Sheet("outfile.csv"), front = c.Sheet("frntfile.csv");
  ASSERT_EQ(c.Run({"--scheme", "implicit", "--tidy", "--set", "basal=rheology", "slope=small",
                   "pore_pressure_ratio=0"})
                .code,
            0);
  // Drops the first line, which carries the date. The sheet must contain a CR LF for this to cut
  // in the right place.
  const auto body = [](const std::string& s) { return s.substr(s.find("\r\n") + 2); };
  EXPECT_EQ(body(c.Sheet("outfile.csv")), body(out));
  EXPECT_EQ(body(c.Sheet("frntfile.csv")), body(front));
  const nlohmann::json run = nlohmann::json::parse(c.Sheet("run.json"));
  EXPECT_FALSE(run.contains("physics"));
}

// run.json records every option by the name --set takes, once any is on.
TEST(BatchPhysics, RunRecordHoldsTheOptions) {
  PhysicsCase c;
  // The two --set groups add up to one set of options, and a group's list ends where the next
  // option begins.
  const Result r =
      c.Run({"--scheme", "implicit", "--tidy", "--set", "basal=voellmy", "friction_deg=12.5",
             "pore_pressure_ratio=0.25", "voellmy_xi=400", "--set", "slope=exact",
             "drag_surface=0.02", "drag_front=0.8", "added_mass=0.5"});
  ASSERT_EQ(r.code, 0) << r.err;
  const nlohmann::json run = nlohmann::json::parse(c.Sheet("run.json"));
  // The remoulding options are not given above, yet they are expected with their default 0. The
  // objects are compared whole, so an extra or a missing name fails as well, while the order of
  // names does not count.
  const nlohmann::json expected = {
      {"basal", "voellmy"},   {"friction_deg", 12.5}, {"pore_pressure_ratio", 0.25},
      {"voellmy_xi", 400.0},  {"slope", "exact"},     {"drag_surface", 0.02},
      {"drag_front", 0.8},    {"added_mass", 0.5},    {"tau_y_remoulded", 0.0},
      {"remould_strain", 0.0}};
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
  // At one cell for each of the 20 spacings between 21 nodes, a header and two blocks make 41
  // rows, so a table that ends after time zero fails here.
  ASSERT_GT(rows.size(), 40u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"block", "nominal_time_min", "time_min", "cell",
                                               "x_from_m", "x_to_m", "mean_depth_m", "volume_m2",
                                               "strain", "yield_strength_pa"}));
  double most = 0;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 10u) << k;
    const double strain = std::stod(rows[k][8]), tau = std::stod(rows[k][9]);
    // Block 0 is time zero. The strain there is exactly 0, so the strength must be exactly the
    // intact TauY of 10.
    if (rows[k][0] == "0") {
      EXPECT_EQ(strain, 0) << k;
      EXPECT_EQ(tau, 10) << k;
    }
    // The strength decays from intact to remoulded as 2 + (10 - 2) * exp(-strain / 0.5): 10 at
    // strain 0, about 4.94 at 0.5 and about 3.08 at 1.
    EXPECT_NEAR(tau, 2 + 8 * std::exp(-strain / 0.5), 1e-9) << k;
    EXPECT_GE(tau, 2) << k;
    most = std::max(most, strain);
  }
  // If no cell ever strained, every row would still satisfy the formula at 10 Pa; this makes sure
  // that softening really took place.
  EXPECT_GT(most, 1);
}

// A Coulomb deposit whose surface is nowhere steeper than its friction angle is held where it
// lies: the resistance stops every node in the first step and never pushes one back.
TEST(BatchPhysics, CoulombDepositShallowerThanItsFrictionAngleNeverMoves) {
  PhysicsCase c;  // the bed falls at 0.1, the parabola's flanks at up to 0.4
  c.params.EndTime = "2";
  // The steepest surface is the bed's 0.1 plus the flank's 4 * 10 / 100 = 0.4, together 0.5, which
  // is below tan 30 degrees, about 0.577.
  const Result r =
      c.Run({"--scheme", "implicit", "--tidy", "--set", "basal=coulomb", "friction_deg=30"});
  ASSERT_EQ(r.code, 0) << r.err;
  const nlohmann::json run = nlohmann::json::parse(c.Sheet("run.json"));
  EXPECT_EQ(run["stop_reason"], "at_rest");
  EXPECT_TRUE(run["at_rest"].get<bool>());
  // The absolute value catches a front pushed back upslope as well as one that advances.
  EXPECT_LT(std::fabs(run["runout_m"].get<double>()), 1e-9);
  // 0.01 minutes is 0.6 s, or 600 steps of the 0.001 s DeltaT.
  EXPECT_LT(run["stop_time_min"].get<double>(), 0.01);
  // Steeper than its friction angle the same deposit slides.
  const Result slides =
      c.Run({"--scheme", "implicit", "--tidy", "--set", "basal=coulomb", "friction_deg=3"});
  ASSERT_EQ(slides.code, 0) << slides.err;
  EXPECT_GT(nlohmann::json::parse(c.Sheet("run.json"))["runout_m"].get<double>(), 10);
}

// Help needs no parameter file or bed, so an empty folder will do. The strings pin the usage
// syntax and the list of basal laws; rewording either in the help text means changing them here.
TEST(BatchPhysics, HelpDescribesTheOption) {
  TempDir dir;
  const Result r = RunBatchExe({"--help"}, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("[--set NAME=VALUE]..."), std::string::npos);
  EXPECT_NE(r.out.find("basal=rheology|coulomb|voellmy"), std::string::npos);
}

}  // namespace
