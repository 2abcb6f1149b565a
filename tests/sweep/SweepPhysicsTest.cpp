// The physics options in a sweep: --vary over them, --set for every case, sweep.toml.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "app/BatchTestSupport.h"
#include "setup/PhysicsInputs.h"
#include "study/SweepPlan.h"
#include "sweep/PlanTestSupport.h"
#include "sweep/SweepTestSupport.h"

namespace {

using namespace dorv::sweep;
using dorvtest::MustParse;

// A base case that passes the input form's checks but for its bed, which is given by a path.
SweepPlan Plan(std::vector<std::string> varies) {
  SweepPlan plan;
  plan.base.InitLen = "100";
  plan.base.Dmax = "10";
  plan.base.BedFile = "/no/such/bed";
  plan.base.GammaR = "5";
  plan.base.TauY = "100";
  plan.base.RhoMud = "1600";
  plan.base.rhoambient = "1000";
  plan.base.DeltaT = "0.001";
  plan.base.EndTime = "1";
  plan.base.WriteOutPeriod = "0.1";
  plan.scheme = dorv::SchemeVariant::Implicit;
  for (const auto& a : varies) plan.vary.push_back(MustParse(a));
  return plan;
}

TEST(SweepPhysics, VariesOptionsByTheirNamesAsListsRangesAndDistributions) {
  const Vary words = MustParse("basal=coulomb,voellmy");
  EXPECT_EQ(words.physics, "basal");
  EXPECT_FALSE(words.box);
  EXPECT_FALSE(words.IsRheology());
  EXPECT_EQ(words.list, (std::vector<std::string>{"coulomb", "voellmy"}));
  const Vary range = MustParse("friction_deg=5:30:6");
  EXPECT_TRUE(range.range);
  EXPECT_EQ(range.count, 6);
  EXPECT_EQ(range.physics, "friction_deg");
  EXPECT_TRUE(MustParse("pore_pressure_ratio=uniform:0:0.5").dist);
  EXPECT_TRUE(MustParse("rheology=hb").IsRheology());

  struct Bad {
    const char* arg;
    const char* why;
  };
  for (const Bad& b :
       {Bad{"basal=granular", "basal: the basal law is rheology, coulomb or voellmy"},
        Bad{"slope=small,steep", "slope: the slope is small or exact"},
        Bad{"voellmy_xi=a,b", "'a' is not a number"}, Bad{"drag_back=1", "these can: XTail"}}) {
    std::string why;
    EXPECT_FALSE(ParseVary(b.arg, why)) << b.arg;
    EXPECT_NE(why.find(b.why), std::string::npos) << why;
  }
  // Two physics options are two inputs; one given twice is refused.
  EXPECT_EQ(CheckPlan(Plan({"basal=coulomb", "friction_deg=5,10"})), "");
  EXPECT_EQ(CheckPlan(Plan({"friction_deg=5,10", "friction_deg=20"})),
            "'friction_deg' is varied twice");
}

// A case runs with the sweep's --set options, its varied ones standing in for them; the rheology
// and the other inputs are untouched.
TEST(SweepPhysics, CaseInputsTakeTheBaseOptionsAndTheVariedValues) {
  dorvtest::TempDir dir;
  dorvtest::WriteFile(dir / "bed", dorvtest::kSteepBed);
  SweepPlan plan = Plan({"friction_deg=5,10", "slope=small,exact"});
  plan.base.BedFile = (dir / "bed").string();
  ASSERT_EQ(dorv::SetPhysicsAssignment(plan.physics, "basal=coulomb"), "");
  ASSERT_EQ(dorv::SetPhysicsAssignment(plan.physics, "pore_pressure_ratio=0.25"), "");
  const std::vector<Case> cases = MakeCases(plan);
  ASSERT_EQ(cases.size(), 4u);
  const auto parsed = CaseInputs(plan, cases[3].values);
  ASSERT_TRUE(std::holds_alternative<dorv::RunInputs>(parsed));
  const dorv::RunInputs& in = std::get<dorv::RunInputs>(parsed);
  EXPECT_EQ(in.physics.basal, dorv::BasalLaw::Coulomb);
  EXPECT_EQ(in.physics.frictionDeg, 10);
  EXPECT_EQ(in.physics.porePressureRatio, 0.25);
  EXPECT_EQ(in.physics.slope, dorv::SlopeForm::Exact);
  EXPECT_EQ(in.rheology, dorv::Rheology::HerschelBulkley);
  EXPECT_EQ(in.TauY, 100);
  EXPECT_EQ(CaseRheology(plan, cases[3].values), dorv::Rheology::HerschelBulkley);
}

// sweep.toml holds the --set options in [physics] and reads them back; a sweep without options
// writes none, so that its identity is what it always was.
TEST(SweepPhysics, SweepFileKeepsTheOptionsAndOnlyWhenSet) {
  dorvtest::TempDir dir;
  SweepPlan plain = Plan({"TauY=50,100"});
  EXPECT_EQ(SweepToml(plain).find("[physics]"), std::string::npos);
  EXPECT_EQ(Identity(plain).find("physics"), std::string::npos);

  SweepPlan plan = Plan({"friction_deg=5:30:6", "TauY=50,100"});
  for (const char* set : {"basal=voellmy", "voellmy_xi=400", "slope=exact"})
    ASSERT_EQ(dorv::SetPhysicsAssignment(plan.physics, set), "");
  EXPECT_NE(Identity(plan), Identity(Plan({"friction_deg=5:30:6", "TauY=50,100"})));
  const std::string path = (dir / "sweep.toml").string();
  dorvtest::WriteFile(path, SweepToml(plan));
  std::string why;
  const auto back = ReadSweepToml(path, why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(Identity(*back), Identity(plan));
  EXPECT_EQ(back->physics.basal, dorv::BasalLaw::Voellmy);
  EXPECT_EQ(back->physics.voellmyXi, 400);
  EXPECT_EQ(back->physics.slope, dorv::SlopeForm::Exact);
  EXPECT_EQ(back->vary[0].physics, "friction_deg");

  std::string broken = SweepToml(plan);
  broken.replace(broken.find("basal = 'voellmy'"), 17, "basal = 'granular'");
  dorvtest::WriteFile(path, broken);
  EXPECT_FALSE(ReadSweepToml(path, why));
  EXPECT_NE(why.find("[physics] basal: the basal law is"), std::string::npos) << why;
}

// The remoulded strength is judged against each case's own TauY: a sweep over TauY refuses only
// the cases weaker than it, naming the option, and runs the others.
TEST(SweepPhysics, RemouldedStrengthIsJudgedAgainstEachCasesYieldStrength) {
  dorvtest::SweepCase c;
  const dorvtest::Result r =
      c.Sweep({"--param", c.ParamPath(), "--out-dir", "out", "--scheme", "implicit", "--set",
               "tau_y_remoulded=20", "remould_strain=1", "--vary", "TauY=10,50"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("dorv-sweep: case 1 refused: tau_y_remoulded: the remoulded yield strength "
                       "is at most the intact one, TauY 10 Pa, not 20\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("case 2 refused"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("2 cases: 1 complete, 0 out of gas, 0 unsound, 1 refused"),
            std::string::npos)
      << r.out;
}

}  // namespace
