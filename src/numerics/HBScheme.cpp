// One explicit sweep, tail to front, of the Herschel-Bulkley equations for Uavg and Uplug, with
// the artificial viscosity, the tail guard and the ratio limits (docs/model.md). Each formula
// keeps the operation order of PlainSweepHB (tests/numerics/PlainSweeps.cpp), which gives the
// reference model's results digit for digit; pairing and regrouping must keep that bit for bit.
#include "numerics/HBScheme.h"

#include <cmath>
#include <cstdint>

#include "numerics/BedSlope.h"
#include "numerics/PairOps.h"
#include "numerics/Stepping.h"

#if defined(__GLIBC__) && defined(__x86_64__)
// pow's own entry point tests its result to set errno, which the sweeps never read: about a tenth
// of a run's time at n = 0.5. Beneath it is the function glibc still exports as __pow_finite for
// programs once linked to it, so the values are the same bit for bit.
extern "C" double __pow_finite(double, double);
__asm__(".symver __pow_finite,__pow_finite@GLIBC_2.15");
#define DORV_POW_UNWRAPPED 1
#endif

namespace dorv {

void RaiseToPower(double* values, int count, double n) {
  for (int j = 0; j < count; ++j) {
#ifdef DORV_POW_UNWRAPPED
    values[j] = __pow_finite(values[j], n);
#else
    values[j] = std::pow(values[j], n);
#endif
  }
}

HBCoefficients HBShape(double n) {
  HBCoefficients k;
  k.a = 1 + 1 / n;
  k.ShapeU = (1 / n + 1) / (1 / n + 2);
  k.ShapeUU = (1 - 2 / (k.a + 1)) + 1 / (2 / n + 3);
  k.Cbed = std::pow(1 / n + 1, n);
  k.Cpp = (k.ShapeU - k.ShapeUU) / (1 - k.ShapeU);
  k.Cap = (1 - k.ShapeUU) / (1 - k.ShapeU);
  return k;
}

namespace {

// The terms of an interior node that need nothing but start-of-step values (a double for one
// node, a Pair for two). Node i+1 still holds its start-of-step values when node i is updated,
// so the downstream half of M is one of them.
template <class T>
struct HBStartTerms {
  T dxNode;     // XNode[i+1] - XNode[i-1]
  T GP;         // G + P
  T SA;         // ((G + P) + V) + Y
  T Yp;         // yield resistance of the plug
  T M1;         // NodeFlux(i+1) / DNode[i] / dxNode
  T smoothing;  // artificial-viscosity coefficient of the node
  T slip;       // Uavg[i] - Uplug[i], the first factor of PlugAdv
  T ua1;        // Uavg[i+1]
  T up1;        // Uplug[i+1]
};

// How many nodes ahead of the node being updated the classic sweep raises the shear rates to
// their power (docs/performance.md).
constexpr int kPowersAhead = 6;

// The node velocities of one step. With a unit exponent the power is the identity, bit for bit, and is skipped.
template <bool kUnitExp>
void SweepHB(ModelState& ms, const HBCoefficients& k, HBScratch& scratch, double nan0) {
  const int N = ms.NMax;
  const int c = N - 1;
  const View1 X = ViewOf(ms.XNode), Ua = ViewOf(ms.Uavg), Up = ViewOf(ms.Uplug);
  const View1 UaO = ViewOf(ms.UavgOld), UpO = ViewOf(ms.UplugOld);
  const View1 DN = ViewOf(ms.DNode), DC = ViewOf(ms.DCell);
  const View1 UaC = ViewOf(ms.UavgCell), UpC = ViewOf(ms.UplugCell);
  const View1 SH = ViewOf(scratch.shear);
  const double gred = ms.gred;
  const double K = ms.TauYRho;
  const double GammaR = ms.GammaR;
  const double n = ms.HBExp;
  const double delt = ms.delt;
  const double ArtVisc = ms.ArtVisc;
  const double ShapeU = k.ShapeU;
  const double Cbed = k.Cbed;
  const double Cpp = k.Cpp;
  const double Cap = k.Cap;
  const double lowRatio = ShapeU + 0.001;
  // The tail's plug may reverse freely until the deposit has had time to settle.
  const bool tailGuard = ms.TotalTime / ms.tscale >= 50;

  const auto Flux = [Cpp, Cap](auto d, auto ua, auto up) {
    return d * ((ua * ua + Cpp * (up * up)) - (Cap * ua) * up);
  };
  const auto NodeFlux = [&](int j) { return Flux(DN[j], Ua[j], Up[j]); };
  const auto Plug = [ShapeU](auto q, auto D) { return ((q - ShapeU) * D) / (1 - ShapeU); };
  const auto Shear = [GammaR](double w, double D, double Dplug) {
    return std::fabs(w / GammaR / (D - Dplug));
  };
  // The viscous term of an end node, whose power (for exponents other than 1) is SH[end].
  const auto Viscous = [&](int end, double w, double D, double Dplug, double sgnP) {
    const double shear = kUnitExp ? Shear(w, D, Dplug) : SH[end];
    return ((shear * (-sgnP * Cbed)) * K) / D;
  };
  // Keeps Uavg strictly between the sheared layer's mean and the plug velocity, so that both
  // layers keep a positive thickness in the next step. The ratio nearly always stays inside:
  // a branch, so that the next node need not wait for the quotient.
  const auto Limited = [ShapeU, lowRatio](double ua, double up) {
    const double q = ua / up;
    if (__builtin_expect(!(q > ShapeU), 0)) return lowRatio * up;
    if (__builtin_expect(q >= 1, 0)) return up * 0.999;
    return ua;
  };
  SweepGravity gravity(ms, scratch.segment);

  // Every node's shear rate and its power need only start-of-step values. The rates are taken
  // here, the ends' too; their powers a few nodes ahead of the chain from node to node, inside
  // its loop, where the power calls' work fills the chain's waits on its quotients without a
  // node waiting for its own power.
  if constexpr (!kUnitExp) {
    SH[1] = Shear(Up[1], DC[1], PlugThickness(UaC[1] / UpC[1], DC[1], ShapeU));
#pragma GCC ivdep
    for (int i = 2; i <= c; ++i) {
      const double D = DN[i];
      const double Dplug = Plug(Ua[i] / Up[i], D);
      SH[i] = Shear(Up[i], D, Dplug);
    }
    SH[N] = Shear(UpC[c], DC[c], PlugThickness(UaC[c] / UpC[c], DC[c], ShapeU));
  }
  int raised = 0;  // SH[1..raised] hold their powers
  const auto RaiseUpTo = [&](int last) {
    if constexpr (!kUnitExp) {
      if (last > N) last = N;
      if (last > raised) {
        RaiseToPower(SH.p + raised, last - raised, n);
        raised = last;
      }
    }
  };
  RaiseUpTo(1 + kPowersAhead);

  // Node i's start-of-step terms, for one node (load = element of a View1) or two (LoadPair).
  const auto StartTerms = [&](int i, auto load, auto G, auto shear) {
    using T = decltype(G);
    HBStartTerms<T> t;
    const T D = load(DN, i);
    const T ua = load(Ua, i);
    const T up = load(Up, i);
    const T sgnA = SignOf(ua, nan0);
    const T sgnP = SignOf(up, nan0);
    const T DNm = load(DN, i - 1);
    const T DNp = load(DN, i + 1);
    t.ua1 = load(Ua, i + 1);
    t.up1 = load(Up, i + 1);
    t.dxNode = load(X, i + 1) - load(X, i - 1);
    const T P = ((load(DC, i) - load(DC, i - 1)) * (gred * -2)) / t.dxNode;
    t.GP = G + P;
    const T Dplug = Plug(ua / up, D);
    T V;
    if constexpr (kUnitExp) {
      V = ((Abs(up / GammaR / (D - Dplug)) * (-sgnP * Cbed)) * K) / D;
    } else {
      V = ((shear * (-sgnP * Cbed)) * K) / D;
    }
    const T Y = (-K / D) * sgnA;
    t.SA = (t.GP + V) + Y;
    t.Yp = (-K / Dplug) * sgnA;
    t.M1 = Flux(DNp, t.ua1, t.up1) / D / t.dxNode;
    t.slip = ua - up;
    t.smoothing = Abs((DNp - 2 * D) + DNm) * ArtVisc / ((Abs(DNp) + 2 * Abs(D)) + Abs(DNm));
    return t;
  };
  const auto One = [](const View1& a, int i) { return a[i]; };
  const auto Two = [](const View1& a, int i) { return LoadPair(a.p, i); };

  {  // the tail
    const double G = gred * BedSlopeAt(ms, X[1]);
    const double sgnA = SignOf(Ua[1], nan0);
    const double sgnP = SignOf(Up[1], nan0);
    const double dxNode = X[2] - X[1];
    const double D = DC[1];
    const double q = UaC[1] / UpC[1];
    const double w = Up[1];
    const double P = ((gred * -2) * DC[1]) / dxNode;
    const double M = NodeFlux(2) / DC[1] / dxNode;
    const double PlugAdv = ((UaC[1] - UpC[1]) * (Up[2] - Up[1])) / dxNode;
    const double Dplug = PlugThickness(q, D, ShapeU);
    const double V = Viscous(1, w, D, Dplug, sgnP);
    const double Y = (-K / D) * sgnA;
    const double Yp = (-K / Dplug) * sgnA;
    Ua[1] = ((((G + P) + V) + Y) + M) * delt + UaO[1];
    Up[1] = (((G + P) + PlugAdv) + Yp) * delt + UpO[1];
    if (tailGuard && !(UpO[1] / Up[1] >= 0)) Up[1] = 1e-6;
    Ua[1] = Limited(Ua[1], Up[1]);
  }

  {
    // Node i-1's new velocities, carried from node to node: the chain of the sweep.
    double uam = Ua[1];
    double upm = Up[1];
    const auto Advance = [&](int i, double dxNode, double GP, double SA, double Yp, double M1,
                             double smoothing, double slip, double ua1, double up1) {
      const double M = M1 - Flux(DN[i - 1], uam, upm) / DN[i] / dxNode;
      double ua = (SA + M) * delt + UaO[i];
      const double PlugAdv = (slip * (up1 - upm)) / dxNode;
      double up = ((GP + PlugAdv) + Yp) * delt + UpO[i];
      ua = ua + smoothing * ((ua1 - 2 * ua) + uam);
      up = up + smoothing * ((up1 - 2 * up) + upm);
      ua = Limited(ua, up);
      Ua[i] = ua;
      Up[i] = up;
      uam = ua;
      upm = up;
    };
    int i = 2;
    for (; i + 1 <= c; i += 2) {
      RaiseUpTo(i + 1 + kPowersAhead);
      const double G0 = gravity.At(i);
      const double G1 = gravity.At(i + 1);
      const Pair shear = kUnitExp ? Splat(0) : LoadPair(SH.p, i);
      const HBStartTerms<Pair> t = StartTerms(i, Two, Pair{G0, G1}, shear);
      Advance(i, t.dxNode[0], t.GP[0], t.SA[0], t.Yp[0], t.M1[0], t.smoothing[0], t.slip[0],
              t.ua1[0], t.up1[0]);
      Advance(i + 1, t.dxNode[1], t.GP[1], t.SA[1], t.Yp[1], t.M1[1], t.smoothing[1], t.slip[1],
              t.ua1[1], t.up1[1]);
    }
    if (i <= c) {
      const double G = gravity.At(i);
      const HBStartTerms<double> t = StartTerms(i, One, G, kUnitExp ? 0.0 : SH[i]);
      Advance(i, t.dxNode, t.GP, t.SA, t.Yp, t.M1, t.smoothing, t.slip, t.ua1, t.up1);
    }
  }

  RaiseUpTo(N);
  {  // the front
    const double G = gred * BedSlopeAt(ms, X[N]);
    const double sgnA = SignOf(Ua[N], nan0);
    const double sgnP = SignOf(Up[N], nan0);
    const double dxNode = X[N] - X[c];
    const double D = DC[c];
    const double q = UaC[c] / UpC[c];
    const double w = UpC[c];
    const double P = ((gred * 2) * DC[c]) / dxNode;
    const double M = (-NodeFlux(c)) / DC[c] / dxNode;
    const double PlugAdv = ((UaC[c] - UpC[c]) * (Up[N] - Up[c])) / dxNode;
    const double Dplug = PlugThickness(q, D, ShapeU);
    const double V = Viscous(N, w, D, Dplug, sgnP);
    const double Y = (-K / D) * sgnA;
    // The front's plug follows the node behind it, already moved on in this sweep.
    const double Yp = (-K / Dplug) * SignOf(Ua[c], nan0);
    Ua[N] = ((((G + P) + V) + Y) + M) * delt + UaO[N];
    Up[N] = (((G + P) + PlugAdv) + Yp) * delt + UpO[N];
    Ua[N] = Limited(Ua[N], Up[N]);
  }
}

template <bool kUnitExp>
class HBScheme final : public Scheme {
 public:
  explicit HBScheme(const ModelState& ms)
      : k_(HBShape(ms.HBExp)), scratch_(ms.NMax), nan0_(QuotientNaN()) {}
  void Sweep(ModelState& ms) override { SweepHB<kUnitExp>(ms, k_, scratch_, nan0_); }
  StepPause Step(ModelState& ms, std::int64_t budget) override {
    return StepWith(ms, budget, checkSoundness,
                    [&] { SweepHB<kUnitExp>(ms, k_, scratch_, nan0_); });
  }

 private:
  HBCoefficients k_;
  HBScratch scratch_;
  double nan0_;
};

}  // namespace

std::unique_ptr<Scheme> PrepareHBScheme(ModelState& ms) {
  // With a unit exponent the power is the identity, bit for bit, and is left out.
  if (ms.HBExp == 1) return std::make_unique<HBScheme<true>>(ms);
  return std::make_unique<HBScheme<false>>(ms);
}

}  // namespace dorv
