// Whole runs of the implicit-yield Herschel-Bulkley scheme: layers that must hold still, fronts
// that must not depend on the time step, deposits that must stay sound, the stop at rest, and
// agreement with the classic scheme where both are sound.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "numerics/ImplicitHBScheme.h"
#include "numerics/SchemeRunSupport.h"
#include "support/CountingNew.h"
#include "support/ParamNames.h"

namespace dorv {
namespace {

using dorvtest::CaseEnd;
using dorvtest::LayCase;
using dorvtest::PrepareFor;
using dorvtest::SchemeCase;
using dorvtest::StepFor;

constexpr double kDeltaRho = 1600 - 1000;

// Thickness of a uniform Bingham layer that its yield strength just holds on slope S.
double CriticalThickness(double tauY, double slope) {
  return tauY / (kDeltaRho * kGravity * slope);
}

// The front of a case at each of the given times (the last entry repeats if the run stopped).
std::vector<double> FrontsAt(const SchemeCase& c, SchemeVariant v, const std::vector<double>& t) {
  ModelState ms;
  LayCase(c, ms);
  const std::unique_ptr<Scheme> scheme = PrepareFor(v, ms);
  std::vector<double> fronts;
  for (double minutes : t) {
    const CaseEnd end = StepFor(ms, *scheme, minutes);
    EXPECT_EQ(end.pause, StepPause::Budget) << "stopped at " << end.time << " min";
    fronts.push_back(end.front);
  }
  return fronts;
}

// A Bingham layer thinner than the thickness its yield strength holds on the slope (at most 0.9
// of it) never moves: the first two steps leave every node exactly at rest, and the run ends as
// a deposit at rest. Lengths and steps span 21 to 321 nodes and 0.1 to 3 times the proposal.
TEST(ImplicitHBRun, LayerThinnerThanCriticalNeverMoves) {
  const double hc = CriticalThickness(1000, 0.1);
  for (double fraction : {0.25, 0.5, 0.9}) {
    for (int nodes : {21, 41, 81, 161, 321}) {
      for (double factor : {0.1, 0.3, 1.0, 3.0}) {
        SchemeCase c;
        c.HBExp = 1;
        c.TauY = 1000;
        c.InitLen = 2000;
        c.Dmax = fraction * hc;
        c.GammaR = 0.1;
        c.slope = 0.1;
        c.nodes = nodes;
        c.stepFactor = factor;
        c.EndTime = 10;
        ModelState ms;
        LayCase(c, ms);
        const double front0 = ms.XNode[nodes];
        const std::unique_ptr<Scheme> scheme = PrepareFor(SchemeVariant::Implicit, ms);
        const CaseEnd end = StepFor(ms, *scheme, 10);
        SCOPED_TRACE(testing::Message()
                     << fraction << " h_c, " << nodes << " nodes, " << factor << " x proposal");
        EXPECT_EQ(end.pause, StepPause::OutOfGas);
        EXPECT_TRUE(ms.OutOfGas);
        EXPECT_NEAR(ms.TotalTime, 2 * ms.dt, 1e-12);
        EXPECT_LT(std::fabs(ms.XNode[nodes] - front0), 0.01);
        for (int i = 1; i <= nodes; ++i) {
          ASSERT_EQ(ms.Uavg[i], 0) << "node " << i;
          ASSERT_EQ(ms.Uplug[i], 0) << "node " << i;
        }
      }
    }
  }
}

// Steady uniform plane flow of the law tau = tauY (1 + (rate/GammaR)^n) (docs/model.md): the
// stress grows linearly with depth, so the plug is hp = tauY / (drho g Sf) thick and the sheared
// layer beneath, hs = h - hp, shears at GammaR ((hs - z) / hp)^(1/n) at the height z above the
// bed. Its mean velocity over its plug's:
double PlaneFlowMeanOverPlug(double h, double hp, double n) {
  const double a = 1 + 1 / n;
  return (hp + (h - hp) * a / (a + 1)) / h;
}

// The mean velocity of that flow; 0 where the yield stress holds the layer.
double PlaneFlowVelocity(double h, double Sf, double tauY, double GammaR, double n, double drho) {
  const double hp = tauY / (drho * kGravity * Sf);
  if (!(hp < h)) return 0;
  const double a = 1 + 1 / n;
  const double plug = GammaR * std::pow(h - hp, a) / (a * std::pow(hp, 1 / n));
  return plug * PlaneFlowMeanOverPlug(h, hp, n);
}

struct UniformLayer {
  double thickness;  // in h_c
  double slope;
  double GammaR;
  double n;
  double Rhoambient;
  int nodes;
  double factor;    // time step / proposal
  bool plateau;     // a flat top over the middle half (else the parabola)
  bool fromRest;    // every velocity exactly zero at the start (else the deposit's own start)
  double length;    // m
  double from, to;  // min: the window after the start-up
};
void PrintTo(const UniformLayer& r, std::ostream* os) {
  *os << r.thickness << " h_c, S " << r.slope << ", γr " << r.GammaR << ", n " << r.n << ", "
      << r.Rhoambient << " kg/m³, " << r.nodes << " nodes, " << r.factor << " x proposal, "
      << (r.plateau ? "plateau" : "parabola") << (r.fromRest ? ", from rest" : "");
}

SchemeCase UniformLayerCase(const UniformLayer& r, double tauY) {
  SchemeCase c;
  c.HBExp = r.n;
  c.TauY = tauY;
  c.GammaR = r.GammaR;
  c.Rhoambient = r.Rhoambient;
  c.InitLen = r.length;
  c.Dmax = r.thickness * tauY / ((c.RhoMud - r.Rhoambient) * kGravity * r.slope);
  c.slope = r.slope;
  c.nodes = r.nodes;
  c.stepFactor = r.factor;
  c.plateau = r.plateau;
  c.fromRest = r.fromRest;
  c.EndTime = 1e6;
  return c;
}

class ImplicitHBUniformFlow : public ::testing::TestWithParam<UniformLayer> {};

// A layer thicker than h_c = tauY / (drho g S) on a uniform slope must flow: once its start-up
// has passed, its middle moves at the velocity of steady uniform plane flow for its thickness
// and surface gradient (the gradient between the two cells' centres, as the scheme forms it),
// at every sample of the window and on average over it (the node's travel), within 1 %. The
// first rows are the false arrests of a scheme that started a node at rest as a plug over a
// vanishing sheared layer (light ambient fluid; 3 and 10 times the step at 21, 41 and 161
// nodes), the thin sheared layers of 1.1 h_c those whose viscous term relaxes within a step.
TEST_P(ImplicitHBUniformFlow, MiddleFlowsAtPlaneFlowVelocity) {
  const UniformLayer r = GetParam();
  const double tauY = 1000;
  const SchemeCase c = UniformLayerCase(r, tauY);
  ModelState ms;
  LayCase(c, ms);
  const std::unique_ptr<Scheme> scheme = PrepareFor(SchemeVariant::Implicit, ms);
  const int m = (r.nodes + 1) / 2;
  const double drho = c.RhoMud - c.Rhoambient;
  double expectedSum = 0, x0 = 0;
  const int samples = 10;
  for (int k = 0; k <= samples; ++k) {
    const double t = r.from + (r.to - r.from) * k / samples;
    const CaseEnd end = StepFor(ms, *scheme, t);
    ASSERT_EQ(end.pause, StepPause::Budget) << "ended at " << end.time << " min";
    UpdateGeometry(ms);
    const double Sf =
        r.slope - 2 * (ms.DCell[m] - ms.DCell[m - 1]) / (ms.XNode[m + 1] - ms.XNode[m - 1]);
    const double expected = PlaneFlowVelocity(ms.DNode[m], Sf, tauY, r.GammaR, r.n, drho);
    ASSERT_GT(expected, 0);
    EXPECT_NEAR(ms.Uavg[m] / expected, 1, 0.01) << t << " min";
    if (k == 0) {
      x0 = ms.XNode[m];
    } else {
      expectedSum += expected;
    }
  }
  const double travelled = (ms.XNode[m] - x0) / ((ms.TotalTime - r.from) * 60);
  // The travel is read at the step's end, the window's end interpolated: a step's worth of it.
  EXPECT_NEAR(travelled / (expectedSum / samples), 1, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImplicitHBUniformFlow,
    ::testing::Values(
        // h/h_c, S, γr, n, ρa, nodes, step, plateau, from rest, L, window (min). Measured:
        // every sample within 0.13 %, every travel within 0.26 % (docs/validation-schemes.md).
        UniformLayer{1.5, 0.1, 0.1, 1, 1.2, 21, 1, false, false, 2000, 0.5, 1},
        UniformLayer{1.5, 0.1, 0.1, 1, 1000, 21, 3, false, false, 2000, 0.5, 1},
        UniformLayer{1.5, 0.1, 0.1, 1, 1000, 21, 10, false, false, 2000, 0.5, 1},
        UniformLayer{1.5, 0.1, 0.1, 1, 1000, 41, 3, false, false, 2000, 0.5, 1},
        UniformLayer{1.5, 0.1, 0.1, 1, 1030, 161, 10, false, false, 2000, 0.5, 1},
        UniformLayer{1.1, 0.1, 0.1, 1, 1.2, 21, 1, true, true, 2000, 0.2, 0.5},
        UniformLayer{1.1, 0.2, 1, 0.5, 1030, 21, 10, true, false, 2000, 0.2, 0.5},
        UniformLayer{1.1, 0.02, 10, 0.3, 1000, 81, 0.3, true, true, 19000, 0.2, 0.5},
        UniformLayer{1.1, 0.05, 10, 1, 1.2, 161, 3, true, false, 2000, 0.5, 1},
        UniformLayer{1.5, 0.2, 10, 0.3, 1.2, 41, 10, true, true, 2000, 0.2, 0.5},
        UniformLayer{1.5, 0.05, 0.1, 0.3, 1030, 81, 10, true, false, 4000, 0.2, 0.5},
        UniformLayer{1.5, 0.1, 1, 0.7, 1000, 161, 0.3, true, true, 2000, 0.5, 1},
        UniformLayer{2, 0.02, 1, 0.5, 1.2, 41, 1, true, true, 20000, 3, 5},
        UniformLayer{3, 0.2, 0.1, 0.5, 1030, 81, 1, true, false, 2000, 0.5, 1},
        UniformLayer{3, 0.1, 0.1, 1, 1000, 81, 10, false, false, 2000, 0.5, 2},
        UniformLayer{3, 0.05, 0.1, 0.7, 1.2, 21, 3, true, true, 8000, 0.5, 1}));

class ImplicitHBLeavingRest : public ::testing::TestWithParam<UniformLayer> {};

// A layer at rest that its yield stress cannot hold leaves rest with the structure of plane flow
// under its stress: after the first step the middle of the plateau moves at what gravity less
// the yield stress gives it in a step, with the plug of plane flow (its share of the layer the
// yield stress over the driving stress), not as a plug over a vanishing sheared layer; and it
// keeps moving from step to step. The static test does not hold it at the start.
TEST_P(ImplicitHBLeavingRest, StartsWithThePlaneFlowProfile) {
  const UniformLayer r = GetParam();
  const double tauY = 1000;
  const SchemeCase c = UniformLayerCase(r, tauY);
  ModelState ms;
  LayCase(c, ms);
  const std::unique_ptr<Scheme> scheme = PrepareFor(SchemeVariant::Implicit, ms);
  const int m = (r.nodes + 1) / 2;
  const double drho = c.RhoMud - c.Rhoambient;
  UpdateGeometry(ms);
  EXPECT_FALSE(YieldHoldsEveryNode(ms));
  ASSERT_EQ(scheme->Step(ms, 1), StepPause::Budget);
  // Within the momentum flux of the node behind, which the sweep has already set moving (some
  // 1e-9 of the step's gain).
  const double h = c.Dmax;
  const double first = (drho * kGravity * r.slope - tauY / h) / c.RhoMud * ms.delt;
  EXPECT_NEAR(ms.Uavg[m] / first, 1, 1e-8);
  const double hp = tauY / (drho * kGravity * r.slope);
  EXPECT_NEAR(ms.Uavg[m] / ms.Uplug[m], PlaneFlowMeanOverPlug(h, hp, r.n), 1e-8);
  for (int step = 2; step <= 1000; ++step) {
    ASSERT_EQ(scheme->Step(ms, 1), StepPause::Budget);
    ASSERT_GT(ms.Uavg[m], 0) << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ImplicitHBLeavingRest,
                         ::testing::Values(
                             // h/h_c, S, γr, n, ρa, nodes, step, plateau, from rest, L
                             UniformLayer{1.5, 0.1, 0.1, 1, 1.2, 21, 1, true, true, 2000, 0, 0},
                             UniformLayer{1.1, 0.2, 1, 0.5, 1030, 21, 10, true, true, 2000, 0, 0},
                             UniformLayer{3, 0.05, 0.1, 0.3, 1000, 81, 0.3, true, true, 8000, 0, 0},
                             UniformLayer{2, 0.1, 10, 0.7, 1.2, 41, 3, true, true, 2000, 0, 0}));

// Under a basal law the deposit is held by its friction, not by the yield stress the rheology
// would have: a layer its yield stress cannot hold is held by a friction angle above the bed's
// and the layer's own gradients, and not by one below the bed's.
TEST(ImplicitHBStaticTest, ABasalLawHoldsByItsFriction) {
  const UniformLayer r{1.5, 0.1, 0.1, 1, 1.2, 21, 1, true, true, 2000, 0, 0};
  const struct {
    double frictionDeg;
    bool held;
  } rows[] = {{60, true}, {2, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.frictionDeg);
    ModelState ms;
    LayCase(UniformLayerCase(r, 1000), ms);
    ms.physics.basal = BasalLaw::Coulomb;
    ms.physics.frictionDeg = row.frictionDeg;
    UpdateGeometry(ms);
    ImplicitPhysics physics(ms);
    EXPECT_FALSE(YieldHoldsEveryNode(ms));
    EXPECT_EQ(YieldHoldsEveryNode(ms, &physics), row.held);
  }
}

class ImplicitHBHeldLayer : public ::testing::TestWithParam<UniformLayer> {};

// A layer thinner than h_c never moves, whatever its rheology, ambient fluid, mesh and step:
// the first two steps leave every node exactly at rest, the run ends as a deposit at rest, and
// the static test holds it at every node.
TEST_P(ImplicitHBHeldLayer, NeverMoves) {
  const UniformLayer r = GetParam();
  const SchemeCase c = UniformLayerCase(r, 1000);
  ModelState ms;
  LayCase(c, ms);
  const ModelState start = ms;
  const std::unique_ptr<Scheme> scheme = PrepareFor(SchemeVariant::Implicit, ms);
  const CaseEnd end = StepFor(ms, *scheme, 10);
  EXPECT_EQ(end.pause, StepPause::OutOfGas);
  EXPECT_EQ(scheme->OutOfGasReason(), StopReason::AtRest);
  EXPECT_TRUE(YieldHoldsEveryNode(ms));
  EXPECT_NEAR(ms.TotalTime, 2 * ms.dt, 1e-12);
  for (int i = 1; i <= r.nodes; ++i) {
    ASSERT_EQ(ms.Uavg[i], 0) << "node " << i;
    ASSERT_EQ(ms.Uplug[i], 0) << "node " << i;
    ASSERT_EQ(ms.XNode[i], start.XNode[i]) << "node " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImplicitHBHeldLayer,
    ::testing::Values(
        // h/h_c, S, γr, n, ρa, nodes, step, plateau, from rest, L
        UniformLayer{0.9, 0.2, 10, 0.3, 1.2, 161, 10, true, false, 2000, 0, 0},
        UniformLayer{0.9, 0.02, 0.1, 1, 1030, 21, 0.3, true, true, 25000, 0, 0},
        UniformLayer{0.5, 0.1, 1, 0.5, 1000, 81, 3, false, false, 2000, 0, 0},
        UniformLayer{0.95, 0.05, 0.1, 0.7, 1.2, 41, 1, false, true, 2000, 0, 0},
        UniformLayer{0.9, 0.1, 10, 0.3, 1030, 41, 10, true, false, 2000, 0, 0},
        UniformLayer{0.99, 0.1, 1, 1, 1.2, 21, 3, false, false, 2000, 0, 0}));

// The example deposit at 81 nodes, front at half a minute, time step from twice the proposal
// down to a quarter: each halving moves the front half as much as the one before (first order),
// and the extrapolated limit is where a run at 1/32 of the proposal puts it (444.4871 m,
// measured). The classic scheme moves it by 0.06, 0.13, 0.36 m at the same halvings.
TEST(ImplicitHBRun, FrontConvergesAtFirstOrderAsTheStepShrinks) {
  SchemeCase c = dorvtest::ReadmeCase();
  c.nodes = 81;
  c.delt = 0;
  std::vector<double> front;
  for (double factor : {2.0, 1.0, 0.5, 0.25}) {
    c.stepFactor = factor;
    front.push_back(FrontsAt(c, SchemeVariant::Implicit, {0.5})[0]);
  }
  EXPECT_NEAR(front[0], 444.4958, 5e-4);
  for (std::size_t k = 2; k < front.size(); ++k) {
    const double ratio = (front[k - 2] - front[k - 1]) / (front[k - 1] - front[k]);
    EXPECT_NEAR(ratio, 2.0, 0.1) << k;
  }
  const double limit = front[3] - (front[2] - front[3]);
  EXPECT_NEAR(limit, 444.4870, 5e-4);
}

// The same at 21 nodes, front at one minute: 908.005 m at twice the proposal, 908.0266 m at
// 1/32 of it (measured); the classic scheme goes from 911.79 to 730.81 m over that range.
TEST(ImplicitHBRun, FrontAtOneMinuteHardlyMovesWithTheStep) {
  SchemeCase c = dorvtest::ReadmeCase();
  c.delt = 0;
  std::vector<double> front;
  for (double factor : {2.0, 1.0, 0.5, 0.25, 0.125}) {
    c.stepFactor = factor;
    front.push_back(FrontsAt(c, SchemeVariant::Implicit, {1})[0]);
  }
  EXPECT_NEAR(front[0], 908.005, 1e-3);
  for (std::size_t k = 1; k < front.size(); ++k) {
    EXPECT_GT(front[k], front[k - 1]);  // monotone towards the limit
    EXPECT_LT(front[k], 908.0266 + 5e-4);
  }
}

// The example case as it ships (21 nodes, its own time step): within 0.2 % of the classic
// scheme at 0.5, 1 and 2 minutes (measured 0.004 %, 0.16 %, 0.04 %); at 41 nodes and the
// proposed step within 0.03 % (measured 0.013 %, 0.005 %, 0.002 %); at 81 nodes, where the
// classic scheme turns unsound at 0.71 min, at half a minute (measured 0.0045 %).
TEST(ImplicitHBRun, ExampleCaseFollowsTheClassicScheme) {
  struct Row {
    int nodes;
    double tolerance;
    std::vector<double> times;
  };
  for (const Row& r :
       {Row{21, 0.002, {0.5, 1, 2}}, Row{41, 0.0003, {0.5, 1, 2}}, Row{81, 0.0003, {0.5}}}) {
    SchemeCase c = dorvtest::ReadmeCase();
    if (r.nodes != c.nodes) {
      c.nodes = r.nodes;
      c.delt = 0;
      c.stepFactor = 1;
    }
    const std::vector<double>& times = r.times;
    const std::vector<double> classic = FrontsAt(c, SchemeVariant::Classic, times);
    const std::vector<double> implicit = FrontsAt(c, SchemeVariant::Implicit, times);
    for (std::size_t k = 0; k < times.size(); ++k) {
      EXPECT_NEAR(implicit[k] / classic[k], 1.0, r.tolerance)
          << r.nodes << " nodes, " << times[k] << " min";
    }
  }
}

struct SoundCase {
  int nodes;
  double factor;  // times the proposal; 0: the step for an answer (AnswerStepMultiple)
  double minutes;
  double HBExp = 0.5;  // the example's mud, or another
  double TauY = 100;
  bool steep = false;  // a slope of 0.4 that turns flat at 400 m instead of the example's bed
};
void PrintTo(const SoundCase& c, std::ostream* os) {
  *os << c.nodes << " nodes, " << c.factor << " x proposal, " << c.minutes << " min, n " << c.HBExp
      << ", " << c.TauY << " Pa" << (c.steep ? ", steep bed" : "");
}

class ImplicitHBFineMesh : public ::testing::TestWithParam<SoundCase> {};

// The example deposit on fine meshes stays sound where the classic scheme turns unsound: at 161
// nodes within 1.4, 1.2 and 2.3 minutes at 30, 10 and 3 times the proposal, at 321 nodes within
// 1.1 and 0.7 minutes at 30 and 10 times (measured). At 1001 and 2001 nodes the thin head slows
// under its yield resistance and the body runs into it in a bore, whose nodes collided without
// the squeeze of closing cells (the example at 1001 nodes and 30 times within 1.30 min, at 2001
// nodes and the proposal within 1.25 min) and with one a quarter as strong (n = 1 at 20 Pa and
// 16 times within 1.72 min, 500 Pa on a steep bed at 30 times within 0.72 min); with
// this squeeze n = 1 at 20 Pa and 2001 nodes still did at 11.7 times (1.78 min), not at 4, 6, 8
// and 16 times: the step for an answer there is 7.8 times.
TEST_P(ImplicitHBFineMesh, StaysSound) {
  const SoundCase sc = GetParam();
  SchemeCase c = dorvtest::ReadmeCase();
  c.nodes = sc.nodes;
  c.HBExp = sc.HBExp;
  c.TauY = sc.TauY;
  if (sc.steep) {
    c.bedFile.clear();
    c.slope = 0.4;
    c.flatFrom = 400;
  }
  c.delt = 0;
  c.stepFactor = sc.factor != 0 ? sc.factor
                                : AnswerStepMultiple(SchemeVariant::Implicit, c.ArtVisc,
                                                     c.InitLen / (c.nodes - 1));
  c.EndTime = sc.minutes + 1;
  ModelState ms;
  LayCase(c, ms);
  const std::unique_ptr<Scheme> scheme = PrepareFor(SchemeVariant::Implicit, ms);
  const CaseEnd end = StepFor(ms, *scheme, sc.minutes);
  EXPECT_EQ(end.pause, StepPause::Budget) << "ended at " << end.time << " min";
  for (int j = 1; j < ms.NMax; ++j) ASSERT_GT(ms.DCell[j], 0) << "cell " << j;
}

INSTANTIATE_TEST_SUITE_P(
    ExampleDeposit, ImplicitHBFineMesh,
    ::testing::Values(SoundCase{161, 30, 10}, SoundCase{161, 10, 10}, SoundCase{161, 3, 3},
                      SoundCase{321, 30, 10}, SoundCase{321, 10, 3}, SoundCase{1001, 30, 2.5},
                      SoundCase{1001, 16, 2.5, 1, 20}, SoundCase{1001, 30, 1.5, 0.5, 500, true},
                      SoundCase{1001, 0, 1.5, 0.3, 2000, true}, SoundCase{2001, 0, 1.4}),
    [](const ::testing::TestParamInfo<SoundCase>& info) {
      const SoundCase& c = info.param;
      return dorvtest::CaseName(c.nodes, "nodes_", c.factor, "xProposal_", c.minutes, "min_n",
                                c.HBExp, "_", c.TauY, "Pa", c.steep ? "_steep" : "");
    });

// On a uniform slope of 0.1 a Bingham deposit thins towards the thickness its yield strength
// holds there, and its middle never below it. After two hours it still creeps, driven just above
// the yield stress: at 10 1/s its kinetic energy has fallen to a millionth of its peak within
// them, which does not end a run the yield stress cannot hold (measured at two hours: 1.0135
// and 1.0358 times h_c at γr 5 1/s, 1.0066, 1.0114 and 1.0182 at 10 1/s; the quiet energy
// stopped the last three after 104, 74 and 64 min at 1.0074, 1.0170 and 1.0329 with the middle
// creeping at 0.4 to 8 mm/s).
TEST(ImplicitHBRun, DepositOnUniformSlopeThinsTowardsCriticalThickness) {
  const double hc = CriticalThickness(1000, 0.1);
  struct Row {
    double thickness;  // of the deposit at the start, in h_c
    double GammaR;
    double measured;  // the middle's thickness at the end, in h_c
  };
  const Row rows[] = {
      {1.5, 5, 1.0135}, {3, 5, 1.0358}, {1.5, 10, 1.0066}, {2, 10, 1.0114}, {3, 10, 1.0182}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.thickness << " h_c, γr " << r.GammaR);
    SchemeCase c;
    c.HBExp = 1;
    c.TauY = 1000;
    c.InitLen = 2000;
    c.Dmax = r.thickness * hc;
    c.GammaR = r.GammaR;
    c.slope = 0.1;
    c.nodes = 21;
    c.EndTime = 120;
    ModelState ms;
    LayCase(c, ms);
    const std::unique_ptr<Scheme> scheme = PrepareFor(SchemeVariant::Implicit, ms);
    double previous = c.Dmax;
    CaseEnd end;
    for (double t : {30.0, 60.0, 119.99}) {
      if (end.pause == StepPause::OutOfGas) break;
      end = StepFor(ms, *scheme, t);
      // Coming to rest the middle may thicken a little as the tail settles against it.
      EXPECT_LE(ms.DNode[11], previous * 1.001) << t;
      EXPECT_GE(ms.DNode[11], hc) << t;
      previous = ms.DNode[11];
    }
    EXPECT_EQ(end.pause, StepPause::Budget) << end.time;
    UpdateGeometry(ms);
    EXPECT_FALSE(YieldHoldsEveryNode(ms));
    EXPECT_NEAR(ms.DNode[11] / hc, r.measured, 0.003);
  }
}

// The static yield-stress mound of a volume V on a flat bed: thickness sqrt(2 tauY d / (drho g))
// at distance d from the nearer end, so V = (4/3) k (L/2)^(3/2) with k = sqrt(2 tauY / (drho g)).
double StaticMoundLength(double volume, double tauY) {
  const double k = std::sqrt(2 * tauY / (kDeltaRho * kGravity));
  return 2 * std::pow(3 * volume / (4 * k), 2.0 / 3);
}

// On a flat bed a Bingham deposit spreads and comes to rest no shorter than the static mound
// of its volume: inertia lengthens it, the more so the weaker and the less viscous the mud
// (measured at 21 nodes and 10 minutes: 1.37, 1.29, 1.21, 1.13 times the mound for 200 to 2000
// Pa at γr 5 1/s; 1.51, 1.40, 1.30, 1.19 at 10 1/s, the body at rest within 1.35 to 2.06
// minutes). The body stands still; the two end nodes, pushed by the end cells' pressure a
// little beyond what the yield stress holds, creep on (at 10 minutes at up to 41 µm/s), and
// the run goes on to its end time: its kinetic energy has died away, but the deposit is not at
// rest.
TEST(ImplicitHBRun, DepositOnFlatBedComesToRestLongerThanStaticMound) {
  struct Row {
    double tauY, GammaR, measured;
  };
  const Row rows[] = {{200, 5, 1.3697},  {500, 5, 1.2878},  {1000, 5, 1.2141},  {2000, 5, 1.1306},
                      {200, 10, 1.5117}, {500, 10, 1.4004}, {1000, 10, 1.3024}, {2000, 10, 1.1930}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.tauY << " Pa, γr " << r.GammaR);
    SchemeCase c;
    c.HBExp = 1;
    c.TauY = r.tauY;
    c.GammaR = r.GammaR;
    c.slope = 0;
    c.EndTime = 10;
    ModelState ms;
    LayCase(c, ms);
    double volume = 0;
    for (int j = 1; j < ms.NMax; ++j) volume += ms.VolCell[j];
    const std::unique_ptr<Scheme> scheme = PrepareFor(SchemeVariant::Implicit, ms);
    const CaseEnd end = StepFor(ms, *scheme, 10);
    EXPECT_EQ(end.pause, StepPause::EndTime);
    UpdateGeometry(ms);
    EXPECT_FALSE(YieldHoldsEveryNode(ms));
    for (int i = 2; i < ms.NMax; ++i) ASSERT_EQ(ms.Uavg[i], 0) << "node " << i;
    EXPECT_LT(std::fabs(ms.Uavg[1]), 3e-3);
    EXPECT_LT(std::fabs(ms.Uavg[ms.NMax]), 3e-3);
    const double ratio = (ms.XNode[ms.NMax] - ms.XNode[1]) / StaticMoundLength(volume, r.tauY);
    EXPECT_GT(ratio, 1.0);
    EXPECT_NEAR(ratio, r.measured, 0.01);
  }
}

// The example deposit on a bed falling at 0.1 for 500 m and flat beyond: the further out it
// is at two hours, the weaker the mud, with no jump between neighbouring yield strengths (no
// run may end on its quiet energy while the yield stress cannot hold it; each still creeps).
// Ten times the proposed step keeps the run short; it moves the runout by under 0.1 m
// (measured at 60 Pa: 1487.25 m against 1487.16 m at three times, when the quiet energy ended
// the runs; 1487.28 m at ten times at two hours).
TEST(ImplicitHBRun, RunoutFallsSteadilyWithYieldStrength) {
  SchemeCase c = dorvtest::ReadmeCase();
  c.bedFile.clear();
  c.slope = 0.1;
  c.flatFrom = 500;
  c.delt = 0;
  c.stepFactor = 10;
  c.EndTime = 120;
  double previous = HUGE_VAL;
  double drop = 0;
  for (double tauY = 60; tauY <= 140; tauY += 4) {
    c.TauY = tauY;
    ModelState ms;
    LayCase(c, ms);
    const std::unique_ptr<Scheme> scheme = PrepareFor(SchemeVariant::Implicit, ms);
    const CaseEnd end = StepFor(ms, *scheme, 120);
    EXPECT_LT(end.front, previous) << tauY << " Pa";
    // Each 4 Pa more takes a little less off the runout than the 4 Pa before (49 m at 64 Pa,
    // 15 m at 140 Pa, each drop 0.9 to 0.96 of the one before, measured).
    if (drop > 0) {
      EXPECT_GT((previous - end.front) / drop, 0.8) << tauY << " Pa";
      EXPECT_LT((previous - end.front) / drop, 1.02) << tauY << " Pa";
    }
    if (previous != HUGE_VAL) drop = previous - end.front;
    previous = end.front;
  }
}

// With the front drag and the added mass the layer's momentum changes by the outer forces alone,
// though the drag piles its head up (the front cell narrows from 5 m to a few decimetres): a
// layer sliding down a uniform slope under the Coulomb law keeps the momentum of a block of its
// mass under gravity, the friction, the drag of its front and the reaction of the fluid the
// front carries along, within 0.5 % after a minute. The smoothing of the velocities does not
// keep momentum where the head's thickness curves (docs/model.md): it is made negligible here.
TEST(ImplicitHBRun, FrontDragAndAddedMassTakeOnlyTheirOwnMomentum) {
  struct Row {
    double dragFront, addedMass, frictionDeg;
  };
  for (const Row& row : {Row{1, 0, 1e-9}, Row{1, 3, 1e-9}, Row{0.5, 0, 2}}) {
    SchemeCase c;
    c.InitLen = 200;
    c.Dmax = 5;
    c.nodes = 41;
    c.ArtVisc = 1e-9;
    c.slope = 0.1;
    ModelState ms;
    LayCase(c, ms);
    ms.physics.basal = BasalLaw::Coulomb;
    ms.physics.frictionDeg = row.frictionDeg;
    ms.physics.dragFront = row.dragFront;
    ms.physics.addedMass = row.addedMass;
    const std::unique_ptr<Scheme> scheme = PrepareFor(SchemeVariant::Implicit, ms);
    const int N = ms.NMax;
    double mass = 0;
    for (int j = 1; j < N; ++j) mass += ms.VolCell[j];
    const auto momentum = [&] {
      double sum = 0;
      for (int j = 1; j < N; ++j) sum += ms.VolCell[j] * (ms.Uavg[j] + ms.Uavg[j + 1]) / 2;
      return sum;
    };
    const double ratio = ms.Rhoambient / ms.RhoMud;
    const double driving =
        ms.gred * (c.slope - std::tan(row.frictionDeg * 3.14159265358979323846 / 180));
    double block = momentum();
    double free = block;
    double inert = block;  // the block without the added mass
    double thickest = 0;
    while (ms.TotalTime < 1) {
      const double uf = ms.Uavg[N];
      const double hf = ms.VolCell[N - 1] / (ms.XNode[N] - ms.XNode[N - 1]);
      ASSERT_EQ(scheme->Step(ms, 1), StepPause::Budget);
      const double drag = ratio * row.dragFront * (uf * uf) * hf / 2;
      const double reaction = row.addedMass * ratio * (hf * hf) * (ms.Uavg[N] - uf);
      block += (mass * driving - drag) * ms.delt - reaction;
      free += mass * driving * ms.delt;
      inert += (mass * driving - drag) * ms.delt;
      thickest = std::max(thickest, hf);
    }
    const double run = momentum();
    EXPECT_NEAR(run / block, 1, 5e-3) << row.dragFront << ", " << row.addedMass;
    // Without the options' terms the block would be off by more than the tolerance.
    EXPECT_GT(free / run - 1, 0.02) << row.dragFront << ", " << row.addedMass;
    if (row.addedMass > 0) EXPECT_GT(inert / run - 1, 0.02) << row.addedMass;
    if (row.dragFront > 0) EXPECT_GT(thickest, c.Dmax / 2);
  }
}


// The layer of a case with remoulding: the yield strength falls from TauY to tauR over the
// strain scale.
void Remoulding(ModelState& ms, double tauR, double strainScale) {
  ms.physics.tauYRemoulded = tauR;
  ms.physics.remouldStrain = strainScale;
  SetInitialStrength(ms);
}

// Plane flow of a mud whose yield strength has fallen to tauY from tauIntact while its
// consistency k = tauIntact / GammaR^n is kept: the law tau = tauY + k rate^n is that of
// PlaneFlowVelocity with the reference rate GammaR (tauY / tauIntact)^(1/n).
double SoftenedPlaneFlowVelocity(double h, double Sf, double tauY, double tauIntact, double GammaR,
                                 double n, double drho) {
  return PlaneFlowVelocity(h, Sf, tauY, GammaR * std::pow(tauY / tauIntact, 1 / n), n, drho);
}

struct RemouldingLayer {
  UniformLayer layer;  // its window: the first sample and the interval between samples (min)
  double strainScale;
};
void PrintTo(const RemouldingLayer& r, std::ostream* os) {
  PrintTo(r.layer, os);
  *os << ", strain scale " << r.strainScale;
}

class ImplicitHBRemoulding : public ::testing::TestWithParam<RemouldingLayer> {};

// However far the remoulded strength lies below it, a layer its intact yield strength holds never
// moves, so it never strains and never softens: every cell keeps a strain of exactly 0 and its
// intact strength, and the run ends at rest after two steps.
TEST_P(ImplicitHBRemoulding, HeldLayerNeverStrains) {
  UniformLayer r = GetParam().layer;
  r.thickness = 0.9;
  ModelState ms;
  LayCase(UniformLayerCase(r, 1000), ms);
  Remoulding(ms, 10, GetParam().strainScale);
  const std::unique_ptr<Scheme> scheme = PrepareFor(SchemeVariant::Implicit, ms);
  const CaseEnd end = StepFor(ms, *scheme, 10);
  EXPECT_EQ(end.pause, StepPause::OutOfGas);
  EXPECT_EQ(scheme->OutOfGasReason(), StopReason::AtRest);
  EXPECT_NEAR(ms.TotalTime, 2 * ms.dt, 1e-12);
  for (int j = 1; j < r.nodes; ++j) {
    ASSERT_EQ(ms.StrainCell[j], 0) << "cell " << j;
    ASSERT_EQ(ms.TauYCell[j], 1000) << "cell " << j;
  }
}

// A layer thicker than its intact strength holds starts, strains and softens: while it softens
// its middle moves at the plane-flow velocity of the strength its strain has left it, within
// 1 % (the softening is slow against the layer's response: it lags by about its response time
// over the softening's); once strained ten times the strain scale it moves at the plane-flow
// velocity of the remoulded strength, within 1 %, after running well below it at the start.
TEST_P(ImplicitHBRemoulding, SoftensToPlaneFlowOfTheRemouldedStrength) {
  const UniformLayer r = GetParam().layer;
  const double strainScale = GetParam().strainScale;
  const double tauY = 1000, tauR = 300;
  const SchemeCase c = UniformLayerCase(r, tauY);
  ModelState ms;
  LayCase(c, ms);
  Remoulding(ms, tauR, strainScale);
  const std::unique_ptr<Scheme> scheme = PrepareFor(SchemeVariant::Implicit, ms);
  const int m = (r.nodes + 1) / 2;
  const double drho = c.RhoMud - c.Rhoambient;
  bool softening = false;
  for (double t = r.from;; t += r.to) {
    const CaseEnd end = StepFor(ms, *scheme, t);
    ASSERT_EQ(end.pause, StepPause::Budget) << "ended at " << end.time << " min";
    UpdateGeometry(ms);
    const double Sf =
        r.slope - 2 * (ms.DCell[m] - ms.DCell[m - 1]) / (ms.XNode[m + 1] - ms.XNode[m - 1]);
    const double strain = (ms.StrainCell[m - 1] + ms.StrainCell[m]) / 2;
    const double tau = (ms.TauYCell[m - 1] + ms.TauYCell[m]) / 2;
    const double h = ms.DNode[m];
    const double now = SoftenedPlaneFlowVelocity(h, Sf, tau, tauY, r.GammaR, r.n, drho);
    const double remoulded = SoftenedPlaneFlowVelocity(h, Sf, tauR, tauY, r.GammaR, r.n, drho);
    EXPECT_NEAR(ms.Uavg[m] / now, 1, 0.01) << t << " min, strain " << strain;
    if (strain < strainScale) {
      EXPECT_LT(ms.Uavg[m] / remoulded, 0.9) << t << " min, strain " << strain;
      softening = true;
    }
    if (strain > 10 * strainScale) {
      EXPECT_NEAR(ms.Uavg[m] / remoulded, 1, 0.01) << t << " min, strain " << strain;
      break;
    }
  }
  EXPECT_TRUE(softening);
}

// A mound spreading both ways on a level bed shears on both sides of its middle: the cell that
// holds the middle, whose plug moves back at one node and forward at the other, strains as its
// speeds say, about half as much as its neighbour whose nodes move about twice as fast, rather
// than not at all.
TEST(ImplicitHBRemouldingRun, CellWhereThePlugTurnsStrainsToo) {
  SchemeCase c;
  c.slope = 0;
  c.nodes = 20;
  c.TauY = 100;
  c.Dmax = 10;
  ModelState ms;
  LayCase(c, ms);
  Remoulding(ms, 10, 1);
  const std::unique_ptr<Scheme> scheme = PrepareFor(SchemeVariant::Implicit, ms);
  ASSERT_EQ(StepFor(ms, *scheme, 0.2).pause, StepPause::Budget);
  const int middle = c.nodes / 2;  // cell 10 of 19 lies across the middle
  ASSERT_LT(ms.Uplug[middle], 0);
  ASSERT_GT(ms.Uplug[middle + 1], 0);
  EXPECT_GT(ms.StrainCell[middle], 0.4 * ms.StrainCell[middle - 1]);
  EXPECT_GT(ms.StrainCell[middle - 1], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImplicitHBRemoulding,
    ::testing::Values(
        // h/h_c, S, γr, n, ρa, nodes, step, plateau, from rest, L, first sample, interval (min);
        // strain scale
        RemouldingLayer{{1.5, 0.1, 0.1, 1, 1000, 41, 1, true, false, 2000, 0.5, 0.25}, 2},
        RemouldingLayer{{2, 0.1, 0.1, 0.5, 1030, 41, 3, true, true, 4000, 0.5, 0.25}, 6},
        RemouldingLayer{{1.2, 0.2, 0.1, 1, 1.2, 21, 1, true, false, 2000, 0.5, 0.25}, 1}));

// Once prepared, the scheme steps without a single allocation, also across stops and pauses,
// and with the front's options and remoulding.
TEST(ImplicitHBRun, StepsWithoutAllocating) {
  for (double n : {1.0, 0.5, 0.4}) {
    SchemeCase c = dorvtest::ReadmeCase();
    c.HBExp = n;
    ModelState ms;
    LayCase(c, ms);
    if (n == 0.4) {
      ms.physics.dragFront = 1;
      ms.physics.addedMass = 1;
      // The remoulding cells' strain and strength were sized with the deposit.
      Remoulding(ms, 20, 1);
    }
    ms.fwf = 0.01;
    ms.fwt = ms.fwf;
    const std::unique_ptr<Scheme> scheme = PrepareFor(SchemeVariant::Implicit, ms);
    const long before = dorvtest::gAllocations.load();
    for (int k = 0; k < 50; ++k) {
      ASSERT_EQ(scheme->Step(ms, 1000000), StepPause::RowDue);
      ms.fwt = ms.fwf + ms.fwt;
    }
    EXPECT_EQ(dorvtest::gAllocations.load(), before) << "n = " << n;
  }
}

}  // namespace
}  // namespace dorv
