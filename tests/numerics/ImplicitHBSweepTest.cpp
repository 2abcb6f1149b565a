// The implicit-yield sweep against a plain node-by-node twin, bit for bit, and against the classic
// sweep where neither the yield stop nor the classic ratio limit acts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "numerics/BedSlope.h"
#include "numerics/HBScheme.h"
#include "numerics/ImplicitHBScheme.h"
#include "numerics/SchemeRunSupport.h"
#include "numerics/Stepping.h"
#include "support/ParamNames.h"

namespace dorv {
namespace {

// How often a sweep took the rarer branches of the node update.
struct PlainBranches {
  int stiff = 0;     // nodes whose viscous term was stiff
  int started = 0;   // nodes that left rest
  int squeezed = 0;  // nodes with a closing cell behind or ahead
};

// The power n = 0.5 of a shear rate: the exactly rounded root the scheme takes, or pow's, which
// may miss it by a last bit.
enum class HalfPower { Root, Pow };

// The sweep written out one node at a time, from tail to front, each formula as derived, or
// (arranged) in the order of operations the scheme uses to keep its chain from node to node
// short: equal in exact arithmetic, and to the bit to the scheme.
PlainBranches PlainImplicitSweep(ModelState& ms, bool arranged, HalfPower half = HalfPower::Root) {
  PlainBranches branches;
  const HBCoefficients k = HBShape(ms.HBExp);
  const int N = ms.NMax;
  const int c = N - 1;
  const double K = ms.TauYRho;
  const double n = ms.HBExp;
  const double delt = ms.delt;
  const double SU = k.ShapeU;
  const double qLo = SU + 0.001;
  const double qHi = 0.999;
  const double lambda = delt / (0.0006 * std::sqrt(ms.dx / 9.81));
  double scaledArtVisc = lambda * ms.ArtVisc;
  if (scaledArtVisc > 0.25) scaledArtVisc = 0.25;
  const double squeezeStep = (2 * kSqueezeViscosity) * delt;
  const auto Closing = [](double behind, double ahead) {
    return behind > ahead ? behind - ahead : 0;
  };
  const auto NodeFlux = [&](int j) {
    return ms.DNode[j] * ((ms.Uavg[j] * ms.Uavg[j] + k.Cpp * (ms.Uplug[j] * ms.Uplug[j])) -
                          (k.Cap * ms.Uavg[j]) * ms.Uplug[j]);
  };
  const auto Ratio = [&](double ua, double up, bool clamp) {
    double q = ua / up;
    if (!(q > 0)) q = qHi;  // at rest, or the two velocities disagree in sign
    if (clamp) {
      if (q < qLo) q = qLo;
      if (q > qHi) q = qHi;
    }
    return q;
  };
  for (int i = 1; i <= N; ++i) {
    const double G = ms.gred * BedSlopeAt(ms, ms.XNode[i]);
    double dxNode, D, q, w, P, M, PlugAdv, smoothing = 0;
    // The squeeze of the closing cells behind (aL) and ahead (aR), at the new velocities.
    double aL = 0, aR = 0;
    if (i == 1) {
      dxNode = ms.XNode[2] - ms.XNode[1];
      D = ms.DCell[1];
      q = Ratio(ms.UavgCell[1], ms.UplugCell[1], true);
      w = ms.Uplug[1];
      P = ((ms.gred * -2) * ms.DCell[1]) / dxNode;
      M = NodeFlux(2) / ms.DCell[1] / dxNode;
      PlugAdv = ((ms.UavgCell[1] - ms.UplugCell[1]) * (ms.Uplug[2] - ms.Uplug[1])) / dxNode;
      aR = Closing(ms.UavgOld[1], ms.UavgOld[2]) * squeezeStep / dxNode;
    } else if (i < N) {
      dxNode = ms.XNode[i + 1] - ms.XNode[i - 1];
      D = ms.DNode[i];
      q = Ratio(ms.Uavg[i], ms.Uplug[i], false);
      w = ms.Uplug[i];
      P = ((ms.DCell[i] - ms.DCell[i - 1]) * (ms.gred * -2)) / dxNode;
      M = NodeFlux(i + 1) / D / dxNode - NodeFlux(i - 1) / D / dxNode;
      PlugAdv = ((ms.Uavg[i] - ms.Uplug[i]) * (ms.Uplug[i + 1] - ms.Uplug[i - 1])) / dxNode;
      const double d1 = ms.DNode[i + 1], d0 = ms.DNode[i], dm = ms.DNode[i - 1];
      smoothing = std::fabs((d1 - 2 * d0) + dm) * scaledArtVisc /
                  ((std::fabs(d1) + 2 * std::fabs(d0)) + std::fabs(dm));
      aL = (ms.DCell[i - 1] * Closing(ms.UavgOld[i - 1], ms.UavgOld[i])) * squeezeStep /
           (D * dxNode);
      aR = (ms.DCell[i] * Closing(ms.UavgOld[i], ms.UavgOld[i + 1])) * squeezeStep / (D * dxNode);
    } else {
      dxNode = ms.XNode[N] - ms.XNode[c];
      D = ms.DCell[c];
      q = Ratio(ms.UavgCell[c], ms.UplugCell[c], true);
      w = ms.UplugCell[c];
      P = ((ms.gred * 2) * ms.DCell[c]) / dxNode;
      M = (-NodeFlux(c)) / ms.DCell[c] / dxNode;
      PlugAdv = ((ms.UavgCell[c] - ms.UplugCell[c]) * (ms.Uplug[N] - ms.Uplug[c])) / dxNode;
      aL = Closing(ms.UavgOld[c], ms.UavgOld[N]) * squeezeStep / dxNode;
    }
    const double sw = 1 / ((1 + aL) + aR);
    if (aL > 0 || aR > 0) ++branches.squeezed;
    const double Dplug = ((q - SU) * D) / (1 - SU);
    const double shear = std::fabs(w / ms.GammaR / (D - Dplug));
    const double power =
        n == 0.5 && half == HalfPower::Root ? std::sqrt(shear) : std::pow(shear, n);
    const double Vmag = ((power * k.Cbed) * K) / D;
    double ut = ((G + P) + M) * delt + ms.UavgOld[i];
    double pt = ((G + P) + PlugAdv) * delt + ms.UplugOld[i];
    if (i > 1 && i < N) {
      ut = ut + smoothing * ((ms.Uavg[i + 1] - 2 * ut) + ms.Uavg[i - 1]);
      pt = pt + smoothing * ((ms.Uplug[i + 1] - 2 * pt) + ms.Uplug[i - 1]);
      ut = ((ut + aL * ms.Uavg[i - 1]) + aR * ms.Uavg[i + 1]) * sw;
      pt = ((pt + aL * ms.Uplug[i - 1]) + aR * ms.Uplug[i + 1]) * sw;
    } else if (i == 1) {
      ut = (ut + aR * ms.Uavg[2]) * sw;
      pt = (pt + aR * ms.Uplug[2]) * sw;
    } else {
      ut = (ut + aL * ms.Uavg[c]) * sw;
      pt = (pt + aL * ms.Uplug[c]) * sw;
    }
    if (arranged && i > 1 && i < N) {
      const double keep = (1 - 2 * smoothing) * sw;
      const double left = (smoothing + aL) * sw;
      const double right = (smoothing + aR) * sw;
      const double M1 = NodeFlux(i + 1) / D / dxNode;
      const double cU = (((G + P) + M1) * delt + ms.UavgOld[i]) * keep + right * ms.Uavg[i + 1];
      const double wFlux = ((ms.DNode[i - 1] * delt) * keep) / (D * dxNode);
      const double cP = (((G + P) * delt) + ms.UplugOld[i]) * keep + right * ms.Uplug[i + 1];
      const double wPlugAdv = (((ms.Uavg[i] - ms.Uplug[i]) * delt) * keep) / dxNode;
      const double uam = ms.Uavg[i - 1], upm = ms.Uplug[i - 1];
      const double flux = (uam * uam + k.Cpp * (upm * upm)) - (k.Cap * uam) * upm;
      ut = (cU + left * uam) - flux * wFlux;
      pt = (cP + (ms.Uplug[i + 1] - upm) * wPlugAdv) + left * upm;
    }
    const double keep = (1 - 2 * smoothing) * sw;
    const double Rfull = ((Vmag + K / D) * delt) * keep;
    // The viscous resistance is stiff where it would change the slip between plug and mean
    // velocity by more than half of it over n in the step; then the part beyond that is taken
    // at the new speed, with the old resistance per unit speed, but no more than twice over.
    const double speed = std::fabs(i == N ? ms.UavgCell[c] : ms.Uavg[i]);
    const double slip =
        (i == 1 || i == N) ? (speed * (1 - q)) / q : std::fabs(ms.Uplug[i]) - std::fabs(ms.Uavg[i]);
    const double explicitPart = slip * (0.5 / n);
    const double excess = (Vmag * delt) * keep - explicitPart;
    const bool stiff = excess > 0;
    const double R = stiff ? Rfull - excess : Rfull;
    // A node at rest leaves it with the plug of steady plane flow under its trial speed: the
    // yield resistance's share of that speed is the plug's share of the layer.
    const bool atRest = ms.Uavg[i] == 0 && ms.Uplug[i] == 0;
    const double restYield = i == N ? ((K / D) * delt) * sw : Rfull;
    if (std::fabs(ut) <= R) {
      ms.Uavg[i] = 0;
      ms.Uplug[i] = 0;
      continue;
    }
    const double s = ut > 0 ? 1 : -1;
    double u = std::fabs(ut) - R;
    if (stiff) {
      ++branches.stiff;
      const double implicitly = u * (speed / (speed + excess));
      const double capped = u - 2 * excess;
      u = implicitly > capped ? implicitly : capped;
    }
    const double ps = s * pt;
    const double plugYield = ((delt * K) * (1 - SU)) / D;
    double p;
    if (atRest) {
      ++branches.started;
      double q0 = SU + (1 - SU) * (restYield / std::fabs(ut));
      if (q0 < qLo) q0 = qLo;
      if (q0 > qHi) q0 = qHi;
      p = u / q0;
    } else if (arranged) {
      const double b = u + (SU * ps + plugYield);
      double disc = b * b - ((4 * SU) * ps) * u;
      if (disc < 0) disc = 0;
      p = (b - std::sqrt(disc)) * (1 / (2 * SU));
      if (p < u * (1 / qHi)) p = u * (1 / qHi);
      if (p > u * (1 / qLo)) p = u * (1 / qLo);
    } else {
      const double b = (u + SU * ps) + plugYield;
      double disc = b * b - ((4 * SU) * ps) * u;
      if (disc < 0) disc = 0;
      p = (b - std::sqrt(disc)) / (2 * SU);
      if (p < u / qHi) p = u / qHi;
      if (p > u / qLo) p = u / qLo;
    }
    ms.Uavg[i] = s * u;
    ms.Uplug[i] = s * p;
  }
  return branches;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A sound start of a step: nodes in order, positive thicknesses, a bed of several segments,
// velocities of either sign and size, some nodes at rest and some whose two velocities disagree.
void RandomState(std::mt19937_64& rng, int nodes, double n, ModelState& ms) {
  std::uniform_real_distribution<double> unit(0, 1);
  dorvtest::SchemeCase c;
  c.nodes = nodes;
  c.HBExp = n;
  c.TauY = 20 + 400 * unit(rng);
  c.GammaR = 0.5 + 10 * unit(rng);
  c.ArtVisc = 0.1 * unit(rng);
  c.stepFactor = 0.2 + 40 * unit(rng);  // past the cap of the smoothing too
  c.bedFile = std::string(DORV_SOURCE_DIR) + "/examples/slope.bed";
  dorvtest::LayCase(c, ms);
  const double SU = HBShape(n).ShapeU;
  double x = -150 + 100 * unit(rng);
  for (int i = 1; i <= nodes; ++i) {
    ms.XNode[i] = x;
    x += 0.5 + 300 * unit(rng) / nodes;  // some nodes across bed points
  }
  for (int j = 1; j < nodes; ++j) {
    ms.DCell[j] = 0.01 + 10 * unit(rng);
  }
  for (int i = 1; i <= nodes; ++i) {
    const double kind = unit(rng);
    const double speed = std::pow(10.0, -3 + 4 * unit(rng)) * (unit(rng) < 0.3 ? -1 : 1);
    double up = speed;
    double ua = (SU + 0.001 + (0.998 - SU) * unit(rng)) * up;
    if (kind < 0.15) {
      ua = up = 0;
    } else if (kind < 0.25) {
      ua = -ua;
    }
    ms.Uavg[i] = ua;
    ms.Uplug[i] = up;
    ms.UavgOld[i] = ua;
    ms.UplugOld[i] = up;
  }
  UpdateGeometry(ms);
}

struct SweepCase {
  double exponent;
  int nodes;
};
void PrintTo(const SweepCase& c, std::ostream* os) {
  *os << "n = " << c.exponent << ", " << c.nodes << " nodes";
}

class ImplicitSweepTwin : public ::testing::TestWithParam<SweepCase> {};

TEST_P(ImplicitSweepTwin, PairedSweepMatchesPlainTwinBitForBit) {
  const SweepCase sc = GetParam();
  std::mt19937_64 rng(0x5eed + sc.nodes * 7 + static_cast<int>(sc.exponent * 100));
  int rested = 0, moved = 0, stiff = 0, started = 0, squeezed = 0;
  for (int trial = 0; trial < 60; ++trial) {
    ModelState fast;
    RandomState(rng, sc.nodes, sc.exponent, fast);
    ModelState plain = fast;
    const std::unique_ptr<Scheme> scheme = PrepareImplicitHBScheme(fast);
    scheme->Sweep(fast);
    const PlainBranches branches = PlainImplicitSweep(plain, true);
    stiff += branches.stiff;
    started += branches.started;
    squeezed += branches.squeezed;
    for (int i = 1; i <= sc.nodes; ++i) {
      ASSERT_TRUE(SameBits(fast.Uavg[i], plain.Uavg[i]))
          << "trial " << trial << " node " << i << ": " << fast.Uavg[i] << " vs " << plain.Uavg[i];
      ASSERT_TRUE(SameBits(fast.Uplug[i], plain.Uplug[i]))
          << "trial " << trial << " node " << i << ": " << fast.Uplug[i] << " vs "
          << plain.Uplug[i];
      (fast.Uavg[i] == 0 ? rested : moved) += 1;
    }
  }
  // Both branches of the node update were taken, and the stiff viscous term and the start
  // from rest and closing cells were met.
  EXPECT_GT(rested, 0);
  EXPECT_GT(squeezed, 0);
  EXPECT_GT(moved, 0);
  EXPECT_GT(stiff, 0);
  EXPECT_GT(started, 0);
}

// A last bit of the viscous term seldom shows in one sweep's velocities, but a run carries it on:
// stepped through the example, the scheme stays the twin of the exact root to the bit and parts
// from pow's.
TEST(ImplicitSweep, HalfExponentTakesTheExactRootStepAfterStep) {
  dorvtest::SchemeCase c = dorvtest::ReadmeCase();
  ASSERT_EQ(c.HBExp, 0.5);
  c.delt = 0;
  c.stepFactor = 30;
  c.nodes = 101;
  ModelState fast;
  dorvtest::LayCase(c, fast);
  ModelState root = fast;
  ModelState powed = fast;
  const std::unique_ptr<Scheme> scheme = PrepareImplicitHBScheme(fast);
  int partedAt = 0;
  for (int step = 1; step <= 20000 && partedAt == 0; ++step) {
    for (ModelState* ms : {&fast, &root, &powed}) {
      ms->TotalTime = ms->TotalTime + ms->dt;
      UpdateGeometry(*ms);
    }
    scheme->Sweep(fast);
    PlainImplicitSweep(root, true);
    PlainImplicitSweep(powed, true, HalfPower::Pow);
    for (int i = 1; i <= c.nodes; ++i) {
      ASSERT_TRUE(SameBits(fast.Uavg[i], root.Uavg[i]) && SameBits(fast.Uplug[i], root.Uplug[i]))
          << "step " << step << " node " << i;
      if (!SameBits(powed.Uavg[i], root.Uavg[i]) || !SameBits(powed.Uplug[i], root.Uplug[i])) {
        partedAt = step;
      }
    }
    for (ModelState* ms : {&fast, &root, &powed}) ASSERT_TRUE(MoveNodes(*ms)) << "step " << step;
  }
  EXPECT_GT(partedAt, 0);
}

// The arranged order of operations is the derivation's in exact arithmetic: in floating point
// the two differ by roundings, far below any fault of a formula.
TEST(ImplicitSweep, ArrangedOrderIsTheDerivedUpdateToRounding) {
  std::mt19937_64 rng(0xa77a);
  int compared = 0;
  for (const double n : {1.0, 0.5, 0.3}) {
    for (int trial = 0; trial < 60; ++trial) {
      ModelState arranged;
      RandomState(rng, 33, n, arranged);
      ModelState derived = arranged;
      PlainImplicitSweep(arranged, true);
      PlainImplicitSweep(derived, false);
      double scale = 1e-3;  // m/s, below which a velocity counts as at rest in this comparison
      for (int i = 1; i <= 33; ++i) {
        scale = std::fmax(scale, std::fabs(derived.Uplug[i]) + std::fabs(derived.UplugOld[i]));
      }
      for (int i = 1; i <= 33; ++i) {
        ASSERT_NEAR(arranged.Uavg[i], derived.Uavg[i], 1e-11 * scale)
            << "n " << n << " trial " << trial << " node " << i;
        ASSERT_NEAR(arranged.Uplug[i], derived.Uplug[i], 1e-11 * scale)
            << "n " << n << " trial " << trial << " node " << i;
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, 3 * 60 * 33);
}

// Odd and even node counts take the paired loop's remainder or not; exponents other than 1 and
// 0.5 take pow, 0.5 the square root.
INSTANTIATE_TEST_SUITE_P(Shapes, ImplicitSweepTwin,
                         ::testing::Values(SweepCase{1, 3}, SweepCase{1, 4}, SweepCase{1, 21},
                                           SweepCase{1, 64}, SweepCase{0.5, 5}, SweepCase{0.5, 22},
                                           SweepCase{0.3, 41}, SweepCase{1.7, 30}),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                           const SweepCase& c = info.param;
                           return dorvtest::CaseName("n", c.exponent, "_", c.nodes, "nodes");
                         });

// In exact arithmetic the averaged velocity is the classic update wherever the resistance does
// not stop a node and the velocities agree in sign; with a step at the proposal the smoothing is
// the classic one too. Checked on the example deposit in full flow, at nodes where the classic
// ratio limit did not act.
TEST(ImplicitSweep, AveragedVelocityIsClassicUpdateWhereNothingStops) {
  dorvtest::SchemeCase c = dorvtest::ReadmeCase();
  c.delt = 0;
  c.stepFactor = 1;
  ModelState ms;
  dorvtest::LayCase(c, ms);
  const std::unique_ptr<Scheme> classic = RheologyOf(Rheology::HerschelBulkley).prepare(ms);
  ASSERT_EQ(ImplicitHBSetUp(ms).lambda, 1.0);
  dorvtest::StepFor(ms, *classic, 0.3);
  ms.TotalTime = ms.TotalTime + ms.dt;
  UpdateGeometry(ms);
  ModelState implicitMs = ms;
  const std::unique_ptr<Scheme> implicit = PrepareImplicitHBScheme(implicitMs);
  classic->Sweep(ms);
  implicit->Sweep(implicitMs);
  const double SU = HBShape(ms.HBExp).ShapeU;
  int compared = 0;
  for (int i = 1; i <= ms.NMax; ++i) {
    const double q = ms.Uavg[i] / ms.Uplug[i];
    if (!(q > SU + 0.0011 && q < 0.9989)) continue;  // the classic limit may have acted
    ++compared;
    EXPECT_NEAR(implicitMs.Uavg[i], ms.Uavg[i], 1e-12 * 20) << "node " << i;
  }
  EXPECT_GE(compared, ms.NMax - 3);
}

TEST(ImplicitSweep, SmoothingGrowsWithTheStepUpToItsCap) {
  struct Row {
    double stepFactor, ArtVisc, lambda, applied;
  };
  const Row rows[] = {{1, 0.005, 1, 0.005},  {0.5, 0.005, 0.5, 0.0025}, {2, 0.1, 2, 0.2},
                      {30, 0.005, 30, 0.15}, {3, 0.1, 3, 0.25},         {40, 0.02, 40, 0.25}};
  for (const Row& r : rows) {
    dorvtest::SchemeCase c;
    c.stepFactor = r.stepFactor;
    c.ArtVisc = r.ArtVisc;
    ModelState ms;
    dorvtest::LayCase(c, ms);
    const ImplicitHBConstants ik = ImplicitHBSetUp(ms);
    EXPECT_NEAR(ik.lambda, r.lambda, 1e-12 * r.lambda) << r.stepFactor;
    EXPECT_NEAR(ik.scaledArtVisc, r.applied, 1e-14) << r.stepFactor << " " << r.ArtVisc;
  }
}

}  // namespace
}  // namespace dorv
