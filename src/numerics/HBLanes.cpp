// The Herschel-Bulkley sweep of SweepHB (HBScheme.cpp) for several runs at once: at each node the
// same body for every lane, so that the lanes' chains from node to node overlap. Every formula
// keeps SweepHB's operation order; a lane's results are its run's alone, bit for bit.
#include <cmath>
#include <cstdint>

#include "numerics/BedSlope.h"
#include "numerics/LaneSweeps.h"
#include "numerics/PairOps.h"
#include "numerics/Stepping.h"

namespace dorv {

// The shape coefficients are worked out once from HBExp, while each sweep reads HBExp afresh for
// the powers; the exponent must therefore stay unchanged for the life of the run.
HBLaneRun::HBLaneRun(ModelState& ms, LaneKind kind)
    : LaneRun(ms, kind), k(HBShape(ms.HBExp)), scratch(ms.NMax), nan0(QuotientNaN()) {}

namespace {

// One lane's arrays and constants, read once per sweep.
struct HBLane {
  View1 X, Ua, Up, UaO, UpO, DN, DC, UaC, UpC, SH;
  const ModelState* ms;
  double gred, K, GammaR, n, delt, ArtVisc, ShapeU, Cbed, Cpp, Cap, lowRatio, nan0;
  bool tailGuard;
  std::int32_t segment;
  int raised;  // SH[1..raised] hold their powers
};

// Terms of a node that need only start-of-step values. The flux from node i-1 is left out because
// it needs that node's new velocities, which Advance supplies.
template <class T>
struct StartTerms {
  T dxNode, GP, SA, Yp, M1, smoothing, slip, ua1, up1;
};

// With ua equal to up the bracket vanishes apart from rounding, since Cap - Cpp = 1. For n = 1,
// Cpp is 0.4 and Cap is 1.4, giving 1 + 0.4 - 1.4 = 0.
template <class T>
T Flux(const HBLane& L, T d, T ua, T up) {
  return d * ((ua * ua + L.Cpp * (up * up)) - (L.Cap * ua) * up);
}

// Plug thickness from the velocity ratio q, linear from 0 at q = ShapeU to D at q = 1. For n = 1,
// ShapeU is 2/3 and q = 0.8 gives 0.4 * D.
template <class T>
T Plug(const HBLane& L, T q, T D) {
  return ((q - L.ShapeU) * D) / (1 - L.ShapeU);
}

// Divides by the thickness of the sheared layer, so the plug must not fill the whole depth;
// Limited keeps node ratios below 1 for this reason.
double Shear(const HBLane& L, double w, double D, double Dplug) {
  return std::fabs(w / L.GammaR / (D - Dplug));
}

// Returns a mean velocity whose ratio to up lies between ShapeU and 1. For n = 1 and up = 1, ua =
// 0.5 becomes about 0.668, 1.2 becomes 0.999 and 0.8 stays. The negated first test also catches a
// NaN ratio.
double Limited(const HBLane& L, double ua, double up) {
  const double q = ua / up;
  if (__builtin_expect(!(q > L.ShapeU), 0)) return L.lowRatio * up;
  if (__builtin_expect(q >= 1, 0)) return up * 0.999;
  return ua;
}

// With a unit exponent SH is never filled, so the rate is computed here; otherwise SH[end] must
// already hold its power.
template <bool kUnitExp>
double Viscous(const HBLane& L, int end, double w, double D, double Dplug, double sgnP) {
  const double shear = kUnitExp ? Shear(L, w, D, Dplug) : L.SH[end];
  return ((shear * (-sgnP * L.Cbed)) * L.K) / D;
}

// Keeps the segment found as the guess for the next call, so it suits calls in node order.
double GravityAt(HBLane& L, int i) {
  L.segment = BedSegmentNear(*L.ms, L.X[i], L.segment);
  return L.gred * L.ms->BedSlope[L.segment];
}

// Node i's start terms, of one node (T double) or of nodes i and i+1 (T Pair), from the arrays as
// `load` reads them: the same operations for either.
template <bool kUnitExp, class T, class Load>
StartTerms<T> Terms(const HBLane& L, int i, Load load, T G, T shear) {
  StartTerms<T> t;
  const double K = L.K;
  const T D = load(L.DN, i);
  const T ua = load(L.Ua, i);
  const T up = load(L.Up, i);
  const T sgnA = SignOf(ua, L.nan0);
  const T sgnP = SignOf(up, L.nan0);
  const T DNm = load(L.DN, i - 1);
  const T DNp = load(L.DN, i + 1);
  t.ua1 = load(L.Ua, i + 1);
  t.up1 = load(L.Up, i + 1);
  t.dxNode = load(L.X, i + 1) - load(L.X, i - 1);
  // Cell midpoints lie half of dxNode apart, hence the factor 2: the thickness difference is
  // divided by the distance between the two midpoints.
  const T P = ((load(L.DC, i) - load(L.DC, i - 1)) * (L.gred * -2)) / t.dxNode;
  t.GP = G + P;
  const T Dplug = Plug(L, ua / up, D);
  T V;
  if constexpr (kUnitExp) {
    V = ((Abs(up / L.GammaR / (D - Dplug)) * (-sgnP * L.Cbed)) * K) / D;
  } else {
    V = ((shear * (-sgnP * L.Cbed)) * K) / D;
  }
  const T Y = (-K / D) * sgnA;
  t.SA = (t.GP + V) + Y;
  t.Yp = (-K / Dplug) * sgnA;
  t.M1 = Flux(L, DNp, t.ua1, t.up1) / D / t.dxNode;
  t.slip = ua - up;
  // Relative curvature of the thickness, zero where it varies linearly. Thicknesses 1, 1, 3 give 2
  // / 6, a third of ArtVisc.
  t.smoothing = Abs((DNp - 2 * D) + DNm) * L.ArtVisc / ((Abs(DNp) + 2 * Abs(D)) + Abs(DNm));
  return t;
}

constexpr auto kPair = [](const View1& a, int i) { return LoadPair(a.p, i); };
constexpr auto kOne = [](const View1& a, int i) { return a[i]; };

// Node i's new velocities from its start terms and node i-1's new ones (uam, upm), which then
// hold node i's.
inline void Advance(const HBLane& L, int i, double dxNode, double GP, double SA, double Yp,
                    double M1, double smoothing, double slip, double ua1, double up1, double& uam,
                    double& upm) {
  // The upstream flux uses node i-1's new velocities while M1 holds node i+1's old ones, so nodes
  // must be advanced in rising order.
  const double M = M1 - Flux(L, L.DN[i - 1], uam, upm) / L.DN[i] / dxNode;
  double ua = (SA + M) * L.delt + L.UaO[i];
  const double PlugAdv = (slip * (up1 - upm)) / dxNode;
  double up = ((GP + PlugAdv) + Yp) * L.delt + L.UpO[i];
  ua = ua + smoothing * ((ua1 - 2 * ua) + uam);
  up = up + smoothing * ((up1 - 2 * up) + upm);
  // Limiting comes after smoothing, which could push the ratio out of range again, and the limited
  // value is what the next node receives.
  ua = Limited(L, ua, up);
  L.Ua[i] = ua;
  L.Up[i] = up;
  uam = ua;
  upm = up;
}

template <bool kUnitExp>
void Tail(const HBLane& L) {
  const View1 X = L.X, Ua = L.Ua, Up = L.Up, UaO = L.UaO, UpO = L.UpO, DN = L.DN, DC = L.DC,
              UaC = L.UaC, UpC = L.UpC;
  const double gred = L.gred;
  const double K = L.K;
  const double G = gred * BedSlopeAt(*L.ms, X[1]);
  const double sgnA = SignOf(Ua[1], L.nan0);
  const double sgnP = SignOf(Up[1], L.nan0);
  const double dxNode = X[2] - X[1];
  const double D = DC[1];
  const double q = UaC[1] / UpC[1];
  const double w = Up[1];
  const double P = ((gred * -2) * DC[1]) / dxNode;
  const double M = Flux(L, DN[2], Ua[2], Up[2]) / DC[1] / dxNode;
  // Taken before Up[1] is overwritten below, so both plug velocities are start-of-step values.
  const double PlugAdv = ((UaC[1] - UpC[1]) * (Up[2] - Up[1])) / dxNode;
  const double Dplug = PlugThickness(q, D, L.ShapeU);
  const double V = Viscous<kUnitExp>(L, 1, w, D, Dplug, sgnP);
  const double Y = (-K / D) * sgnA;
  const double Yp = (-K / Dplug) * sgnA;
  Ua[1] = ((((G + P) + V) + Y) + M) * L.delt + UaO[1];
  Up[1] = (((G + P) + PlugAdv) + Yp) * L.delt + UpO[1];
  // Late in the run a plug that changes sign is reset: old 0.2 and new -0.1 give -2, so Up[1]
  // becomes 1e-6. A NaN quotient is caught too. The limit on Ua[1] must follow, as it depends on
  // this value.
  if (L.tailGuard && !(UpO[1] / Up[1] >= 0)) Up[1] = 1e-6;
  Ua[1] = Limited(L, Ua[1], Up[1]);
}

// Runs last in a lane: Ua[c] and Up[c] are already new here, whereas the cell velocities and Up[N]
// on the right-hand sides are still those of the start.
template <bool kUnitExp>
void Front(const HBLane& L, int N) {
  const int c = N - 1;
  const View1 X = L.X, Ua = L.Ua, Up = L.Up, UaO = L.UaO, UpO = L.UpO, DN = L.DN, DC = L.DC,
              UaC = L.UaC, UpC = L.UpC;
  const double gred = L.gred;
  const double K = L.K;
  const double G = gred * BedSlopeAt(*L.ms, X[N]);
  const double sgnA = SignOf(Ua[N], L.nan0);
  const double sgnP = SignOf(Up[N], L.nan0);
  const double dxNode = X[N] - X[c];
  const double D = DC[c];
  const double q = UaC[c] / UpC[c];
  const double w = UpC[c];
  const double P = ((gred * 2) * DC[c]) / dxNode;
  const double M = (-Flux(L, DN[c], Ua[c], Up[c])) / DC[c] / dxNode;
  const double PlugAdv = ((UaC[c] - UpC[c]) * (Up[N] - Up[c])) / dxNode;
  const double Dplug = PlugThickness(q, D, L.ShapeU);
  const double V = Viscous<kUnitExp>(L, N, w, D, Dplug, sgnP);
  const double Y = (-K / D) * sgnA;
  const double Yp = (-K / Dplug) * SignOf(Ua[c], L.nan0);
  Ua[N] = ((((G + P) + V) + Y) + M) * L.delt + UaO[N];
  Up[N] = (((G + P) + PlugAdv) + Yp) * L.delt + UpO[N];
  Ua[N] = Limited(L, Ua[N], Up[N]);
}

// The shear rates of every node, as SweepHB takes them; their powers are taken in the sweep.
void Rates(const HBLane& L, int N) {
  const int c = N - 1;
  const View1 Ua = L.Ua, Up = L.Up, DN = L.DN, DC = L.DC, UaC = L.UaC, UpC = L.UpC, SH = L.SH;
  SH[1] = Shear(L, Up[1], DC[1], PlugThickness(UaC[1] / UpC[1], DC[1], L.ShapeU));
#pragma GCC ivdep
  for (int i = 2; i <= c; ++i) {
    const double D = DN[i];
    const double Dplug = Plug(L, Ua[i] / Up[i], D);
    SH[i] = Shear(L, Up[i], D, Dplug);
  }
  SH[N] = Shear(L, UpC[c], DC[c], PlugThickness(UaC[c] / UpC[c], DC[c], L.ShapeU));
}

// How many nodes ahead of the one being updated the powers are taken, as in SweepHB: their work
// fills the waits of the chains without a node waiting for its own power.
constexpr int kPowersAhead = 6;

// SH[1..last] raised, of which SH[1..raised] were already.
void RaiseUpTo(HBLane& L, int last, int N) {
  if (last > N) last = N;
  if (last > L.raised) {
    // Powers are taken in place, so raising an entry twice would corrupt it; the counter prevents
    // that. With raised = 7 and last = 9, only SH[8] and SH[9] are raised.
    RaiseToPower(L.SH.p + L.raised, last - L.raised, L.n);
    L.raised = last;
  }
}

// Sweeps K runs in step. N comes from the first run, so all K must have the same NMax, and
// kUnitExp must fit every run's exponent.
template <int K, bool kUnitExp>
void SweepLanes(HBLaneRun* const* runs) {
  HBLane L[K];
  const int N = runs[0]->ms.NMax;
  const int c = N - 1;
  for (int l = 0; l < K; ++l) {
    ModelState& ms = runs[l]->ms;
    HBLane& a = L[l];
    a.X = ViewOf(ms.XNode);
    a.Ua = ViewOf(ms.Uavg);
    a.Up = ViewOf(ms.Uplug);
    a.UaO = ViewOf(ms.UavgOld);
    a.UpO = ViewOf(ms.UplugOld);
    a.DN = ViewOf(ms.DNode);
    a.DC = ViewOf(ms.DCell);
    a.UaC = ViewOf(ms.UavgCell);
    a.UpC = ViewOf(ms.UplugCell);
    a.SH = ViewOf(runs[l]->scratch.shear);
    a.ms = &ms;
    a.gred = ms.gred;
    a.K = ms.TauYRho;
    a.GammaR = ms.GammaR;
    a.n = ms.HBExp;
    a.delt = ms.delt;
    a.ArtVisc = ms.ArtVisc;
    const HBCoefficients& k = runs[l]->k;
    a.ShapeU = k.ShapeU;
    a.Cbed = k.Cbed;
    a.Cpp = k.Cpp;
    a.Cap = k.Cap;
    a.lowRatio = k.ShapeU + 0.001;
    a.nan0 = runs[l]->nan0;
    a.tailGuard = ms.TotalTime / ms.tscale >= 50;
    a.segment = runs[l]->scratch.segment;
    a.raised = 0;
    if constexpr (!kUnitExp) {
      Rates(a, N);
      // Raises SH[1] to SH[7]; the first pair, nodes 2 and 3, then extends this to SH[9].
      RaiseUpTo(a, 1 + kPowersAhead, N);
    }
    Tail<kUnitExp>(a);
  }

  double uam[K], upm[K];
  for (int l = 0; l < K; ++l) {
    uam[l] = L[l].Ua[1];
    upm[l] = L[l].Up[1];
  }
  int i = 2;
  if (i + 1 <= c) {
    StartTerms<Pair> t[K];
    // Interior nodes go in pairs. N = 6 gives (2, 3) and (4, 5); N = 5 gives (2, 3) and leaves
    // node 4 to the single-node block below.
    for (; i + 1 <= c; i += 2) {
#pragma GCC unroll 8
      // Start terms of both nodes are read for every lane before either node is advanced. The two
      // loops after it then advance node i in all lanes, then node i+1, so each lane's order holds
      // while independent lanes interleave.
      for (int l = 0; l < K; ++l) {
        if constexpr (!kUnitExp) RaiseUpTo(L[l], i + 1 + kPowersAhead, N);
        const double G0 = GravityAt(L[l], i);
        // Saves node 2's segment as the next sweep's starting guess; the call for node i+1 may
        // already move it on.
        if (i == 2) runs[l]->scratch.segment = L[l].segment;
        const double G1 = GravityAt(L[l], i + 1);
        const Pair shear = kUnitExp ? Splat(0) : LoadPair(L[l].SH.p, i);
        t[l] = Terms<kUnitExp>(L[l], i, kPair, Pair{G0, G1}, shear);
      }
#pragma GCC unroll 8
      for (int l = 0; l < K; ++l) {
        const StartTerms<Pair>& s = t[l];
        Advance(L[l], i, s.dxNode[0], s.GP[0], s.SA[0], s.Yp[0], s.M1[0], s.smoothing[0], s.slip[0],
                s.ua1[0], s.up1[0], uam[l], upm[l]);
      }
#pragma GCC unroll 8
      for (int l = 0; l < K; ++l) {
        const StartTerms<Pair>& s = t[l];
        Advance(L[l], i + 1, s.dxNode[1], s.GP[1], s.SA[1], s.Yp[1], s.M1[1], s.smoothing[1],
                s.slip[1], s.ua1[1], s.up1[1], uam[l], upm[l]);
      }
    }
  }
  if (i <= c) {
    for (int l = 0; l < K; ++l) {
      if constexpr (!kUnitExp) RaiseUpTo(L[l], i, N);
      const double G = GravityAt(L[l], i);
      if (i == 2) runs[l]->scratch.segment = L[l].segment;
      const StartTerms<double> s = Terms<kUnitExp>(L[l], i, kOne, G, kUnitExp ? 0.0 : L[l].SH[i]);
      Advance(L[l], i, s.dxNode, s.GP, s.SA, s.Yp, s.M1, s.smoothing, s.slip, s.ua1, s.up1, uam[l],
              upm[l]);
    }
  }
  for (int l = 0; l < K; ++l) {
    if constexpr (!kUnitExp) RaiseUpTo(L[l], N, N);
    Front<kUnitExp>(L[l], N);
  }
}

// Turns the run count into a compile-time K so that the lane loops can be unrolled. A count
// outside 1 to 8 sweeps nothing.
template <bool kUnitExp>
void SweepCount(HBLaneRun* const* runs, int count) {
  switch (count) {
    case 1: SweepLanes<1, kUnitExp>(runs); break;
    case 2: SweepLanes<2, kUnitExp>(runs); break;
    case 3: SweepLanes<3, kUnitExp>(runs); break;
    case 4: SweepLanes<4, kUnitExp>(runs); break;
    case 5: SweepLanes<5, kUnitExp>(runs); break;
    case 6: SweepLanes<6, kUnitExp>(runs); break;
    case 7: SweepLanes<7, kUnitExp>(runs); break;
    case 8: SweepLanes<8, kUnitExp>(runs); break;
    default: break;
  }
}

}  // namespace

// One flag serves the whole group, so runs with HBExp equal to 1 cannot share a call with others.
void SweepHBLanes(HBLaneRun* const* runs, int count, bool unitExp) {
  if (unitExp) {
    SweepCount<true>(runs, count);
  } else {
    SweepCount<false>(runs, count);
  }
}

}  // namespace dorv
