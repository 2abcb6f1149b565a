// The optimised sweeps against their plain twins (PlainSweeps.cpp), bit for bit, on random but
// sound states: increasing nodes, positive thicknesses, velocities of both signs down to zero,
// beds of one or many segments with nodes on and just beside the bed points, clocks on both sides
// of the tail guard time. Each state is also stepped on a few times, so that the guesses the
// optimised sweeps keep from sweep to sweep are tested both stale and fresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PlainSweeps.h"
#include "numerics/BilinearTables.h"
#include "numerics/Deposit.h"
#include "numerics/HBScheme.h"
#include "numerics/ModelState.h"
#include "numerics/Rheology.h"
#include "numerics/RunParams.h"
#include "numerics/Scheme.h"
#include "numerics/Stepping.h"

namespace dorv {
namespace {

using dorvtest::PlainPaths;

constexpr int kStatesPerGroup = 8;
constexpr int kStepsPerState = 3;
constexpr int kMaxReported = 12;

// What the random states covered, so that the test shows they reach what they claim to.
struct Coverage {
  long sweeps = 0;
  long onBedPoint = 0;
  long besideBedPoint = 0;
  long beyondBed = 0;
  long singleSegmentBeds = 0;
  long negativeVelocities = 0;
  long zeroVelocities = 0;
  long beforeGuard = 0;
  long afterGuard = 0;
  long sweepsWithNaN = 0;      // sweeps whose velocities include a NaN
  long nanInBoth = 0;          // a velocity that came out NaN in both sweeps, with equal bits
  long nanPayloadDiffers = 0;  // NaN in both, bits differing (tolerated, counted)
};

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : g_(seed) {}
  double Uniform(double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(g_); }
  double LogUniform(double lo, double hi) { return std::exp(Uniform(std::log(lo), std::log(hi))); }
  bool Chance(double p) { return Uniform(0, 1) < p; }
  int Int(int lo, int hi) { return std::uniform_int_distribution<>(lo, hi)(g_); }
  template <class T>
  T Pick(std::initializer_list<T> xs) {
    return *(xs.begin() + Int(0, static_cast<int>(xs.size()) - 1));
  }

 private:
  std::mt19937_64 g_;
};

// Inputs and arrays of one group of states: one exponent (or ratio) and node count.
ModelState BaseState(Rng& rng, double exponent, int nmax) {
  ModelState ms;
  ms.XTail = rng.Uniform(-200, 200);
  ms.InitLen = rng.LogUniform(3, 600);  // both sides of the 10 m that changes the late limits
  ms.Dmax = rng.Uniform(1, 20);
  ms.GammaR = rng.LogUniform(0.5, 20);
  ms.HBExp = exponent;
  ms.TauY = rng.LogUniform(1, 2000);
  ms.RhoMud = rng.Uniform(1200, 2200);
  ms.Rhoambient = 1000;
  ms.ArtVisc = rng.Chance(0.2) ? 0 : rng.Uniform(0, 0.05);
  ms.NMax = nmax;
  ms.delt = rng.LogUniform(0.001, 0.2);
  ms.EndTime = 10;
  ms.owf = 1;
  ms.fwf = ms.owf / 20;
  SetRunParams(ms);
  ms.dt = ms.delt / 60;
  SetInitialDeposit(ms);
  return ms;
}

// A bed around the deposit, sometimes shorter than it, of one to many segments.
void RandomBed(ModelState& ms, Rng& rng, Coverage& cov) {
  const int nb = rng.Pick({2, 2, 3, 4, 5, 8, 20, 60});
  cov.singleSegmentBeds += nb == 2;
  const double lo = ms.XTail + ms.InitLen * rng.Uniform(-0.5, 0.3);
  const double hi = ms.XTail + ms.InitLen * rng.Uniform(0.7, 1.5);
  std::vector<double> loc(static_cast<std::size_t>(nb));
  loc.front() = lo;
  loc.back() = hi;
  for (int k = 1; k < nb - 1; ++k) loc[static_cast<std::size_t>(k)] = rng.Uniform(lo, hi);
  std::sort(loc.begin(), loc.end());
  for (int k = 1; k < nb; ++k) {
    auto& x = loc[static_cast<std::size_t>(k)];
    x = std::max(x, std::nextafter(loc[static_cast<std::size_t>(k) - 1], HUGE_VAL));
  }
  ms.NB = nb;
  ms.BedLoc.Create(nb);
  ms.BedElev.Create(nb);
  ms.BedSlope.Create(nb - 1);
  double z = rng.Uniform(0, 100);
  for (int k = 1; k <= nb; ++k) {
    ms.BedLoc[k] = loc[static_cast<std::size_t>(k) - 1];
    ms.BedElev[k] = z;
    if (k < nb) z = z - rng.Uniform(-0.05, 0.3) * (loc[static_cast<std::size_t>(k)] - ms.BedLoc[k]);
  }
  for (int k = 1; k < nb; ++k) {
    ms.BedSlope[k] = -(ms.BedElev[k + 1] - ms.BedElev[k]) / (ms.BedLoc[k + 1] - ms.BedLoc[k]);
  }
}

// A velocity of either sign, mostly moderate, sometimes tiny, subnormal or zero. A node moves
// less than a fifth of its spacing in a step, as in a run that is not about to fail.
double RandomVelocity(Rng& rng, double top, bool zeros, Coverage& cov) {
  double v;
  const double kind = rng.Uniform(0, 1);
  if (zeros && kind < 0.04) {
    v = 0;
    ++cov.zeroVelocities;
  } else if (kind < 0.07) {
    v = rng.LogUniform(1e-310, 1e-300);
  } else if (kind < 0.2) {
    v = rng.LogUniform(1e-14, 1e-6);
  } else {
    v = rng.LogUniform(1e-6, top);
  }
  if (rng.Chance(0.25)) {
    v = -v;
    ++cov.negativeVelocities;
  }
  return v;
}

// Uavg / Uplug where the limit keeps it, often at the values the limit sets; in a state with
// `edges`, now and then a hair inside its bounds, where one layer is all but gone.
double RandomRatio(Rng& rng, double ShapeU, bool edges) {
  if (edges && rng.Chance(0.1)) {
    return rng.Pick({std::nextafter(ShapeU, 1.0), std::nextafter(1.0, 0.0)});
  }
  if (rng.Chance(0.85)) return rng.Uniform(ShapeU + 0.001, 0.999);
  return rng.Pick({ShapeU + 0.001, 0.999});
}

// Node positions, thicknesses, velocities, bed and clock of one state of the group.
void RandomState(ModelState& ms, Rng& rng, double ShapeU, bool bilinear, Coverage& cov) {
  const int N = ms.NMax;
  const int c = N - 1;
  // Strictly increasing nodes, now and then very close together.
  double x = ms.XTail;
  for (int i = 1; i <= N; ++i) {
    ms.XNode[i] = x;
    const double gap = rng.Chance(0.03) ? rng.LogUniform(1e-3, 0.1) : rng.Uniform(0.2, 1.8);
    x = x + ms.dx * gap;
  }
  RandomBed(ms, rng, cov);
  // Nodes moved onto a bed point or one step of the last bit to either side of it.
  for (int k = 1; k <= ms.NB; ++k) {
    if (!rng.Chance(0.4)) continue;
    const double b = ms.BedLoc[k];
    int near = 1;
    for (int i = 2; i <= N; ++i) {
      if (std::fabs(ms.XNode[i] - b) < std::fabs(ms.XNode[near] - b)) near = i;
    }
    const int side = rng.Int(-1, 1);
    const double to = side == 0 ? b : std::nextafter(b, side * HUGE_VAL);
    if ((near == 1 || ms.XNode[near - 1] < to) && (near == N || to < ms.XNode[near + 1])) {
      ms.XNode[near] = to;
      ++(side == 0 ? cov.onBedPoint : cov.besideBedPoint);
    }
  }
  for (int i = 1; i <= N; ++i) {
    cov.beyondBed += ms.XNode[i] < ms.BedLoc[1] || ms.XNode[i] > ms.BedLoc[ms.NB];
  }
  // Thicknesses of a smooth mound with some roughness on it, thin at the ends.
  const double top = rng.LogUniform(0.5, 10);
  for (int j = 1; j <= c; ++j) {
    const double xi = (j - 0.5) / c;
    ms.DCell[j] = top * (0.05 + 4 * xi * (1 - xi)) * rng.Uniform(0.8, 1.25);
    ms.VolCell[j] = ms.DCell[j] * (ms.XNode[j + 1] - ms.XNode[j]);
  }
  const bool zeros = rng.Chance(0.1);
  const bool edges = rng.Chance(0.1);
  for (int i = 1; i <= N; ++i) {
    ms.Uplug[i] = RandomVelocity(rng, std::min(5.0, 0.2 * ms.dx / ms.delt), zeros, cov);
    ms.Uavg[i] = RandomRatio(rng, ShapeU, edges) * ms.Uplug[i];
    if (rng.Chance(0.05)) ms.Uavg[i] = -ms.Uavg[i];
  }
  if (bilinear) {
    // Some surface velocities exactly at a row's key over the node's thickness.
    UpdateGeometry(ms);
    for (int i = 2; i <= c; ++i) {
      if (!rng.Chance(0.1)) continue;
      const double q = ms.Uavg[i] / ms.Uplug[i];
      ms.Uplug[i] = ms.BLKey[rng.Int(2, kBLRows - 1)] * (ms.DNode[i] * ms.GammaR);
      ms.Uavg[i] = std::isfinite(q) ? q * ms.Uplug[i] : ms.Uplug[i];
    }
  }
  for (int i = 1; i <= N; ++i) {
    ms.UavgOld[i] = ms.Uavg[i];
    ms.UplugOld[i] = ms.Uplug[i];
  }
  // The tail guard acts from TotalTime / tscale >= 50 on.
  const double guard = 50 * ms.tscale;
  switch (rng.Int(0, 2)) {
    case 0: ms.TotalTime = guard * rng.Uniform(0, 0.99); break;
    case 1: ms.TotalTime = guard; break;
    default: ms.TotalTime = guard * rng.Uniform(1.01, 3); break;
  }
  ++(ms.TotalTime / ms.tscale >= 50 ? cov.afterGuard : cov.beforeGuard);
}

std::string Bits(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v << " (0x" << std::hex << std::bit_cast<std::uint64_t>(v) << ")";
  return s.str();
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameArray(const Array1& a, const Array1& b) {
  return a.size() == b.size() &&
         std::memcmp(a.data(), b.data(), sizeof(double) * static_cast<std::size_t>(a.size())) == 0;
}

// Compares the two sweeps' results; reports up to kMaxReported differences in all.
bool SameSweep(const ModelState& fast, const ModelState& plain, const std::string& name,
               Coverage& cov, int& reported) {
  bool same = true;
  const auto report = [&](const std::string& what) {
    same = false;
    if (reported++ < kMaxReported) ADD_FAILURE() << name << ": " << what;
  };
  const auto compare = [&](int i, const char* label, double f, double p) {
    if (SameBits(f, p)) {
      cov.nanInBoth += std::isnan(f);
    } else if (std::isnan(f) && std::isnan(p)) {
      ++cov.nanPayloadDiffers;
    } else {
      report("node " + std::to_string(i) + " " + label + ": optimised " + Bits(f) + ", plain " +
             Bits(p));
    }
  };
  for (int i = 1; i <= fast.NMax; ++i) {
    compare(i, "Uavg", fast.Uavg[i], plain.Uavg[i]);
    compare(i, "Uplug", fast.Uplug[i], plain.Uplug[i]);
  }
  // The sweep writes the velocities and nothing else of the state.
  const std::pair<const char*, Array1 ModelState::*> untouched[] = {
      {"XNode", &ModelState::XNode},       {"UavgOld", &ModelState::UavgOld},
      {"UplugOld", &ModelState::UplugOld}, {"DNode", &ModelState::DNode},
      {"DCell", &ModelState::DCell},       {"VolCell", &ModelState::VolCell},
      {"UavgCell", &ModelState::UavgCell}, {"UplugCell", &ModelState::UplugCell}};
  for (const auto& [label, member] : untouched) {
    if (!SameArray(fast.*member, plain.*member)) {
      report(std::string("optimised sweep changed ") + label);
    }
  }
  return same;
}

using PlainSweep = void (*)(ModelState&, PlainPaths&);

// Every node count from 2 to 40 with each exponent (or ratio): a group of random states on one
// prepared scheme, each state swept and stepped on a few times by both sweeps.
void CompareOnRandomStates(Rheology rheology, std::initializer_list<double> exponents,
                           PlainSweep plainSweep, PlainPaths& paths, Coverage& cov) {
  Rng rng(rheology == Rheology::HerschelBulkley ? 20261222 : 19870611);
  int reported = 0;
  const bool bilinear = rheology == Rheology::Bilinear;
  for (int nmax = 2; nmax <= 40; ++nmax) {
    for (double exponent : exponents) {
      ModelState base = BaseState(rng, exponent, nmax);
      const std::unique_ptr<Scheme> scheme = RheologyOf(rheology).prepare(base);
      const double ShapeU = bilinear ? 2.0 / 3 : HBShape(exponent).ShapeU;
      for (int state = 1; state <= kStatesPerGroup; ++state) {
        ModelState ms = base;
        RandomState(ms, rng, ShapeU, bilinear, cov);
        for (int step = 1; step <= kStepsPerState; ++step) {
          UpdateGeometry(ms);
          ModelState fast = ms;
          ModelState plain = ms;
          scheme->Sweep(fast);
          plainSweep(plain, paths);
          ++cov.sweeps;
          for (int i = 1; i <= nmax; ++i) {
            if (std::isnan(fast.Uavg[i]) || std::isnan(fast.Uplug[i])) {
              ++cov.sweepsWithNaN;
              break;
            }
          }
          std::ostringstream name;
          name << RheologyOf(rheology).key << (bilinear ? " r " : " n ") << exponent << ", NMax "
               << nmax << ", state " << state << ", step " << step << " (NB " << ms.NB
               << ", TotalTime / tscale " << ms.TotalTime / ms.tscale << ")";
          if (!SameSweep(fast, plain, name.str(), cov, reported)) break;
          ms = fast;
          if (!MoveNodes(ms)) break;  // a random state may turn a cell inside out
          ms.TotalTime = ms.TotalTime + ms.dt;
        }
      }
    }
  }
  if (cov.nanPayloadDiffers > 0) {
    std::printf("%ld velocities were NaN in both sweeps with different bits\n",
                cov.nanPayloadDiffers);
  }
}

TEST(SweepTwins, HerschelBulkleySweepMatchesPlainSweepBitForBit) {
  PlainPaths paths;
  Coverage cov;
  CompareOnRandomStates(Rheology::HerschelBulkley, {1.0, 0.3, 0.5, 0.8}, &dorvtest::PlainSweepHB,
                        paths, cov);
  // The states reach every branch of the node update and of the bed lookup.
  EXPECT_GT(paths.tailGuard, 0);
  EXPECT_GT(paths.lowLimit, 0);
  EXPECT_GT(paths.highLimit, 0);
  EXPECT_GT(cov.onBedPoint, 0);
  EXPECT_GT(cov.besideBedPoint, 0);
  EXPECT_GT(cov.beyondBed, 0);
  EXPECT_GT(cov.singleSegmentBeds, 0);
  EXPECT_GT(cov.negativeVelocities, 0);
  EXPECT_GT(cov.zeroVelocities, 0);
  // Zero velocities make signs of 0 / 0: NaN velocities arise and are compared as well.
  EXPECT_GT(cov.nanInBoth, 0);
  EXPECT_LT(cov.sweepsWithNaN * 10, cov.sweeps) << "most sweeps must compare finite values";
  EXPECT_GT(cov.beforeGuard, 0);
  EXPECT_GT(cov.afterGuard, 0);
}

TEST(SweepTwins, BilinearSweepMatchesPlainSweepBitForBit) {
  PlainPaths paths;
  Coverage cov;
  CompareOnRandomStates(Rheology::Bilinear, {1.0, 3.0, 10.0, 50.0}, &dorvtest::PlainSweepBilinear,
                        paths, cov);
  // The keys reach below, inside and above the tables, and exactly onto rows.
  EXPECT_GT(paths.belowTable, 0);
  EXPECT_GT(paths.aboveTable, 0);
  EXPECT_GT(paths.insideTable, 0);
  EXPECT_GT(paths.onTableKey, 0);
  EXPECT_GT(cov.onBedPoint, 0);
  EXPECT_GT(cov.besideBedPoint, 0);
  EXPECT_GT(cov.beyondBed, 0);
  EXPECT_GT(cov.negativeVelocities, 0);
  EXPECT_LT(cov.sweepsWithNaN * 10, cov.sweeps) << "most sweeps must compare finite values";
}

}  // namespace
}  // namespace dorv
