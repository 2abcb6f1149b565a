// One sweep of the Herschel-Bulkley equations in which the bed resistance is taken off a trial
// velocity (a stiff viscous part of it in part at the new velocity), the plug follows by
// backward Euler in its yield term and a node leaving rest starts with the plug of plane flow,
// and the steps that end when the deposit rests or its energy dies away (docs/model.md). The
// operation order is fixed on purpose and is that of PlainImplicitSweep's arranged branch
// (tests/numerics/ImplicitHBSweepTest.cpp), bit for bit.
#include "numerics/ImplicitHBScheme.h"

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "numerics/BedSlope.h"
#include "numerics/HBScheme.h"
#include "numerics/ImplicitPhysics.h"
#include "numerics/PairOps.h"
#include "numerics/RunParams.h"
#include "numerics/Stepping.h"

namespace dorv {

ImplicitHBConstants ImplicitHBSetUp(const ModelState& ms) {
  ImplicitHBConstants ik;
  ik.lambda = ms.delt / ProposedTimeStep(ms.dx);
  const double av = ik.lambda * ms.ArtVisc;
  ik.scaledArtVisc = av > kMaxStepSmoothing ? kMaxStepSmoothing : av;
  return ik;
}

namespace {

double Lane(double x, int) { return x; }
double Lane(Pair x, int lane) { return x[lane]; }
double Max0(double x) { return x > 0 ? x : 0; }
Pair Max0(Pair x) { return x > Splat(0) ? x : Splat(0); }
double Root(double x) { return std::sqrt(x); }
// Both lanes exactly rounded, as std::sqrt is.
Pair Root(Pair x) {
#if defined(__SSE2__)
  return (Pair)_mm_sqrt_pd((__m128d)x);
#else
  return Pair{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}

// How a run raises the bed shear rate to its exponent n, decided once: not at all for n = 1
// (the identity, bit for bit), by the exactly rounded root for n = 0.5 (pow may miss it by a
// last bit), and otherwise by pow, all calls of it in one loop ahead of the sweep.
enum class ShearPower { Unit, Root, General };

// An interior node's terms that need nothing but start-of-step values (a double for one node,
// a Pair for two). The trial velocities are arranged so that node i-1's new velocities enter
// them last, through one product each: only that part waits for the node before.
template <class T>
struct ImplicitStartTerms {
  T cU;         // the trial Uavg but for node i-1's terms
  T wFlux;      // weight of node i-1's momentum flux in the trial Uavg
  T cP;         // the trial Uplug but for node i-1's terms
  T wPlugAdv;   // weight of Uplug[i+1] - Uplug[i-1] in the trial Uplug
  T left;       // weight of node i-1's new velocities: the smoothing and the squeeze behind
  T R;          // the bed resistance one step takes off the trial speed as it stands
  T excess;     // the viscous resistance beyond R where it is stiff (positive only there)
  T speed;      // |Uavg[i]| at the start of the step
  T plugYield;  // the plug's yield term as backward Euler weighs it
  T restYield;  // R where the node starts the step at rest (all of it is yield there), else -1
  T up1;        // Uplug[i+1]
};

// New velocities at every node; true when some node is not at rest afterwards. With kOptions
// the physics options (`phys`) tilt gravity and the pressure gradient and may put a basal law
// in the rheology's place; without, `phys` is not read.
template <ShearPower kPower, bool kOptions>
bool SweepImplicitHB(ModelState& ms, const HBCoefficients& k, const ImplicitHBConstants& ik,
                     HBScratch& scratch, ImplicitPhysics* phys) {
  const int N = ms.NMax;
  const int c = N - 1;
  const View1 X = ViewOf(ms.XNode), Ua = ViewOf(ms.Uavg), Up = ViewOf(ms.Uplug);
  const View1 UaO = ViewOf(ms.UavgOld), UpO = ViewOf(ms.UplugOld);
  const View1 DN = ViewOf(ms.DNode), DC = ViewOf(ms.DCell), Vol = ViewOf(ms.VolCell);
  const View1 UaC = ViewOf(ms.UavgCell), UpC = ViewOf(ms.UplugCell);
  const View1 SH = ViewOf(scratch.shear);
  const double gred = ms.gred;
  const double K = ms.TauYRho;
  const double GammaR = ms.GammaR;
  const double n = ms.HBExp;
  const double delt = ms.delt;
  const double scaledArtVisc = ik.scaledArtVisc;
  const double ShapeU = k.ShapeU;
  const double Cbed = k.Cbed;
  const double Cpp = k.Cpp;
  const double Cap = k.Cap;
  const double qLo = ShapeU + kLowRatioMargin;
  const double qHi = kHighRatio;
  const double yieldStep = (delt * K) * (1 - ShapeU);  // plugYield times D
  const double fourSU = 4 * ShapeU;
  const double halfOverSU = 1 / (2 * ShapeU);
  const double overQLo = 1 / qLo;
  const double overQHi = 1 / qHi;
  const double explicitOverN = kExplicitViscous / n;
  const double squeezeStep = (2 * kSqueezeViscosity) * delt;

  const auto Flux = [Cpp, Cap](auto d, auto ua, auto up) {
    return d * ((ua * ua + Cpp * (up * up)) - (Cap * ua) * up);
  };
  const auto NodeFlux = [&](int j) { return Flux(DN[j], Ua[j], Up[j]); };
  const auto Plug = [ShapeU](auto q, auto D) { return ((q - ShapeU) * D) / (1 - ShapeU); };
  // A node at rest, or one whose velocities disagree in sign, counts as all plug but a sliver.
  const auto NodeRatio = [qHi](auto ua, auto up) {
    using T = decltype(ua);
    const T q = ua / up;
    if constexpr (sizeof(T) == sizeof(double)) {
      return q > 0 ? q : qHi;
    } else {
      return q > Splat(0) ? q : Splat(qHi);
    }
  };
  // The cell means of the end cells come from two nodes and may hold any ratio.
  const auto EndRatio = [&](double ua, double up) {
    const double q = NodeRatio(ua, up);
    return q < qLo ? qLo : (q > qHi ? qHi : q);
  };
  const auto Shear = [GammaR](auto w, auto D, auto Dplug) { return Abs(w / GammaR / (D - Dplug)); };
  // The power of a shear rate where no pow call is needed.
  const auto Power = [](auto shear) {
    if constexpr (kPower == ShearPower::Root) {
      return Root(shear);
    } else {
      return shear;
    }
  };
  // The size of an end node's viscous term; the resistance acts against the motion.
  const auto Viscous = [&](int end, double w, double D, double Dplug) {
    const double shear = kPower == ShearPower::General ? SH[end] : Power(Shear(w, D, Dplug));
    return ((shear * Cbed) * K) / D;
  };
  bool moving = false;
  // The yield part of the bed stress at node i, per unit density: the run's, or with remoulding
  // the node's current one. K stays the viscous term's consistency: remoulding takes the yield
  // strength only.
  const auto YieldAt = [&](int i) {
    if constexpr (kOptions) {
      if (phys->remould) return phys->NodeYield(i);
    }
    return K;
  };
  // The cosine of the bed's angle at the node being updated: the pressure gradient's factor.
  double nodeCos = 1;
  const auto Tilt = [&](auto P) {
    if constexpr (kOptions && sizeof(P) == sizeof(double)) {
      return P * nodeCos;
    } else {
      return P;
    }
  };
  // The plug's velocity, along the motion, for a sheared-layer velocity u > 0 and a trial
  // plug velocity ps. The root's argument is nearly always positive and the plug nearly always
  // inside its bounds: predicted branches, so that the next node need not wait for the tests.
  const auto PlugSolve = [&](double u, double ps, double plugYield) {
    const double b = u + (ShapeU * ps + plugYield);
    const double disc = b * b - (fourSU * ps) * u;
    double p;
    if (__builtin_expect(disc > 0, 1)) {
      p = (b - std::sqrt(disc)) * halfOverSU;
    } else {
      p = b * halfOverSU;  // the root of the argument bounded at zero
    }
    const double lo = u * overQHi;
    const double hi = u * overQLo;
    if (__builtin_expect(p < lo, 0)) {
      p = lo;
    } else if (__builtin_expect(p > hi, 0)) {
      p = hi;
    }
    return p;
  };
  // A node leaving rest has no ratio of its own to carry: it starts with the plug of steady
  // plane flow under its driving stress, whose share of the layer is the share of the trial
  // speed that the yield resistance takes, not as a plug over a vanishing sheared layer, whose
  // viscous resistance would stop it again in the next step.
  const auto StartPlug = [&](double u, double speed, double restYield) {
    const double q = ShapeU + (1 - ShapeU) * (restYield / speed);
    return u / (q < qLo ? qLo : (q > qHi ? qHi : q));
  };
  // Resistance R takes |ut| towards zero and no further; where the viscous term is stiff, its
  // excess follows (Stiffness). The plug follows by backward Euler in its yield term, which
  // cannot overshoot however thin the plug.
  const auto Resolve = [&](double ut, double pt, double R, double excess, double speed0,
                           double plugYield, double restYield, double& ua, double& up) {
    if constexpr (kOptions) {
      // A basal law: R its friction, excess its velocity-squared factor; the layer slides whole.
      if (phys->basal) {
        const double u = ImplicitPhysics::Slide(std::fabs(ut), R, excess);
        if (u > 0) moving = true;
        ua = std::copysign(u, ut);
        up = ua;
        return;
      }
    }
    const auto TakeExcess = [excess, speed0](double u) {
      const double implicitly = u * (speed0 / (speed0 + excess));
      const double capped = u - 2 * excess;
      return implicitly > capped ? implicitly : capped;
    };
    // Most nodes move forward and keep moving, neither stiff nor leaving rest: there |ut| is ut
    // and every product with the sign is exact, so the sign stays off the chain from node to
    // node, and one predicted branch decides.
    const bool plain = (excess <= 0) & (restYield < 0);
    if (__builtin_expect((ut > R) & (ut > 0) & plain, 1)) {
      moving = true;
      const double u = ut - R;
      ua = u;
      up = PlugSolve(u, pt, plugYield);
      return;
    }
    const double speed = std::fabs(ut);
    if (speed <= R) {
      ua = 0;
      up = 0;
      return;
    }
    moving = true;
    const double s = std::copysign(1.0, ut);
    double u = speed - R;
    if (excess > 0) u = TakeExcess(u);
    ua = s * u;
    up = s * (restYield < 0 ? PlugSolve(u, s * pt, plugYield) : StartPlug(u, speed, restYield));
  };
  // The viscous resistance Rv of a node whose plug moves `slip` faster than its mean. The
  // viscous term grows steeply as the sheared layer thins, as the slip shrinks: taken as it
  // stands it may change the slip by no more than kExplicitViscous of itself (over the
  // exponent) in a step, or it would overshoot the layer's steady structure and set it
  // oscillating. Past that it is stiff: R is the yield resistance and that much of Rv, and the
  // excess e over it is taken at the new speed u, with the resistance per unit speed the
  // node had, e u / speed, but no more than 2 e, so that a node speeding up from near rest is
  // not held back by the viscosity of its tiny old speed. A thin or slow sheared layer that
  // relaxes within a step then relaxes towards its steady speed instead of being stopped.
  const auto Stiffness = [&](auto Rfull, auto Rv, auto slip, auto& R, auto& excess) {
    excess = Rv - slip * explicitOverN;
    R = Rfull - Max0(excess);
  };
  SweepGravity gravity(ms, scratch.segment);

  // Every node's power needs only start-of-step values: all pow calls are made here, the ends'
  // too, so that none stands in the chain from node to node or before its start.
  if constexpr (kPower == ShearPower::General) {
    SH[1] = Shear(Up[1], DC[1], PlugThickness(EndRatio(UaC[1], UpC[1]), DC[1], ShapeU));
#pragma GCC ivdep
    for (int i = 2; i <= c; ++i) {
      const double D = DN[i];
      const double Dplug = Plug(NodeRatio(Ua[i], Up[i]), D);
      SH[i] = Shear(Up[i], D, Dplug);
    }
    SH[N] = Shear(UpC[c], DC[c], PlugThickness(EndRatio(UaC[c], UpC[c]), DC[c], ShapeU));
    RaiseToPower(SH.p, N, n);
  }

  // In exact arithmetic, with M = M1 - NodeFlux(i-1)/D/dxNode, PlugAdv = (Uavg[i] - Uplug[i])
  // * (Uplug[i+1] - Uplug[i-1])/dxNode and s the smoothing coefficient,
  //   ut = ((G+P)+M)*delt + UavgOld[i], then ut += s*((Uavg[i+1] - 2*ut) + Uavg[i-1]),
  // is (((G+P)+M1)*delt + UavgOld[i])*(1-2s) + s*Uavg[i+1] - NodeFlux(i-1)/DNode[i-1]*wFlux
  // + s*Uavg[i-1], and the same for the plug: the quotients move off the chain from node to node.
  const auto StartTerms = [&](int i, auto load, auto G, auto shear) {
    using T = decltype(G);
    ImplicitStartTerms<T> t;
    double Ky = K;
    if constexpr (sizeof(T) == sizeof(double)) Ky = YieldAt(i);
    const T D = load(DN, i);
    const T ua = load(Ua, i);
    const T up = load(Up, i);
    const T DNm = load(DN, i - 1);
    const T DNp = load(DN, i + 1);
    const T ua1 = load(Ua, i + 1);
    t.up1 = load(Up, i + 1);
    const T dxNode = load(X, i + 1) - load(X, i - 1);
    // Twice the node's mass over the density: its thickness times its spacing, or with the front
    // options its two half cells, whose forces then balance (ImplicitPhysics::NodeBalance).
    T mass2 = D * dxNode;
    T P = ((load(DC, i) - load(DC, i - 1)) * (gred * -2)) / dxNode;
    if constexpr (kOptions && sizeof(T) == sizeof(double)) {
      if (phys->front) phys->NodeBalance(DC[i - 1], DC[i], Vol[i - 1] + Vol[i], gred, P, mass2);
    }
    P = Tilt(P);
    const T GP = G + P;
    // The squeeze of the closing cells behind and ahead, at the new velocities (Squeeze).
    const T uo = load(UaO, i);
    const T aL = (load(DC, i - 1) * Max0(load(UaO, i - 1) - uo)) * squeezeStep / mass2;
    const T aR = (load(DC, i) * Max0(uo - load(UaO, i + 1))) * squeezeStep / mass2;
    const T w = 1 / ((1 + aL) + aR);
    const T Dplug = Plug(NodeRatio(ua, up), D);
    T Vmag;
    if constexpr (kPower == ShearPower::General) {
      Vmag = ((shear * Cbed) * K) / D;
    } else {
      Vmag = ((Power(Shear(up, D, Dplug)) * Cbed) * K) / D;
    }
    const T smoothing =
        Abs((DNp - 2 * D) + DNm) * scaledArtVisc / ((Abs(DNp) + 2 * Abs(D)) + Abs(DNm));
    // What the smoothing and the squeeze leave of the node's own trial velocity.
    const T keep = (1 - 2 * smoothing) * w;
    t.left = (smoothing + aL) * w;
    const T right = (smoothing + aR) * w;
    T Rfull = ((Vmag + Ky / D) * delt) * keep;
    t.plugYield = yieldStep / D;
    if constexpr (kOptions && sizeof(T) == sizeof(double)) {
      if (phys->remould) t.plugYield = ((delt * Ky) * (1 - ShapeU)) / D;
      if (phys->surface) {
        const double Ts = phys->SurfaceStress(up);
        Rfull = Rfull + ((Ts / D) * delt) * keep;
        t.plugYield = (delt * (Ky + Ts)) * (1 - ShapeU) / D;
      }
    }
    t.speed = Abs(ua);
    Stiffness(Rfull, (Vmag * delt) * keep, Abs(up) - t.speed, t.R, t.excess);
    if constexpr (sizeof(T) == sizeof(double)) {
      t.restYield = (ua == 0) & (up == 0) ? Rfull : -1.0;
    } else {
      const PairBits rest = (PairBits)(ua == Splat(0)) & (PairBits)(up == Splat(0));
      t.restYield = rest ? Rfull : Splat(-1);
    }
    if constexpr (kOptions && sizeof(T) == sizeof(double)) {
      if (phys->basal) {
        phys->Basal(D, t.speed, nodeCos, delt, keep, t.R, t.excess);
        if (phys->surface) t.R = t.R + ((phys->SurfaceStress(up) / D) * delt) * keep;
      }
    }
    T M1 = Flux(DNp, ua1, t.up1) / D / dxNode;
    if constexpr (kOptions && sizeof(T) == sizeof(double)) {
      if (phys->front) M1 = Flux(DNp, ua1, t.up1) / mass2;
    }
    t.cU = (((GP + M1) * delt) + uo) * keep + right * ua1;
    t.wFlux = ((DNm * delt) * keep) / mass2;
    t.cP = ((GP * delt) + load(UpO, i)) * keep + right * t.up1;
    t.wPlugAdv = (((ua - up) * delt) * keep) / dxNode;
    return t;
  };
  const auto One = [](const View1& a, int i) { return a[i]; };
  const auto Two = [](const View1& a, int i) { return LoadPair(a.p, i); };

  {  // the tail
    const double G = kOptions ? phys->GravityAt(ms, X[1], nodeCos) : gred * BedSlopeAt(ms, X[1]);
    const double dxNode = X[2] - X[1];
    const double D = DC[1];
    const double q = EndRatio(UaC[1], UpC[1]);
    double P = ((gred * -2) * DC[1]) / dxNode;
    if constexpr (kOptions) {
      if (phys->front) P = ImplicitPhysics::EndPush(P);
    }
    P = Tilt(P);
    const double M = NodeFlux(2) / DC[1] / dxNode;
    const double PlugAdv = ((UaC[1] - UpC[1]) * (Up[2] - Up[1])) / dxNode;
    const double Dplug = PlugThickness(q, D, ShapeU);
    const double Vmag = Viscous(1, Up[1], D, Dplug);
    const double aR = Max0(UaO[1] - UaO[2]) * squeezeStep / dxNode;
    const double w = 1 / (1 + aR);
    const double ut = ((((G + P) + M) * delt + UaO[1]) + aR * Ua[2]) * w;
    const double pt = ((((G + P) + PlugAdv) * delt + UpO[1]) + aR * Up[2]) * w;
    const double Ky = YieldAt(1);
    double Rfull = ((Vmag + Ky / D) * delt) * w;
    double plugYield = yieldStep / D;
    double Ts = 0;
    if constexpr (kOptions) {
      if (phys->remould) plugYield = ((delt * Ky) * (1 - ShapeU)) / D;
      if (phys->surface) {
        Ts = phys->SurfaceStress(Up[1]);
        Rfull = Rfull + ((Ts / D) * delt) * w;
        plugYield = (delt * (Ky + Ts)) * (1 - ShapeU) / D;
      }
    }
    // The end's sheared layer is that of the end cell's ratio.
    const double speed = std::fabs(Ua[1]);
    double R, excess;
    Stiffness(Rfull, (Vmag * delt) * w, (speed * (1 - q)) / q, R, excess);
    const bool rest = (Ua[1] == 0) & (Up[1] == 0);  // Vmag is 0 there: R is all yield
    if constexpr (kOptions) {
      if (phys->basal) {
        phys->Basal(D, speed, nodeCos, delt, phys->front ? w : 1, R, excess);
        R = R + ((Ts / D) * delt) * w;
      }
    }
    Resolve(ut, pt, R, excess, speed, plugYield, rest ? Rfull : -1.0, Ua[1], Up[1]);
  }

  {
    // Node i-1's new velocities, carried from node to node: the chain of the sweep.
    double uam = Ua[1];
    double upm = Up[1];
    const auto Advance = [&](int i, const auto& t, int lane) {
      // NodeFlux(i-1) / DNode[i-1]
      const double flux = (uam * uam + Cpp * (upm * upm)) - (Cap * uam) * upm;
      const double left = Lane(t.left, lane);
      const double ut = (Lane(t.cU, lane) + left * uam) - flux * Lane(t.wFlux, lane);
      const double pt =
          (Lane(t.cP, lane) + (Lane(t.up1, lane) - upm) * Lane(t.wPlugAdv, lane)) + left * upm;
      Resolve(ut, pt, Lane(t.R, lane), Lane(t.excess, lane), Lane(t.speed, lane),
              Lane(t.plugYield, lane), Lane(t.restYield, lane), uam, upm);
      Ua[i] = uam;
      Up[i] = upm;
    };
    int i = 2;
    // The options take the nodes one at a time.
    for (; !kOptions && i + 1 <= c; i += 2) {
      const double G0 = gravity.At(i);
      const double G1 = gravity.At(i + 1);
      const Pair shear = kPower == ShearPower::General ? LoadPair(SH.p, i) : Splat(0);
      const ImplicitStartTerms<Pair> t = StartTerms(i, Two, Pair{G0, G1}, shear);
      Advance(i, t, 0);
      Advance(i + 1, t, 1);
    }
    for (; i <= c; ++i) {
      const double G = kOptions ? phys->GravityAt(ms, X[i], nodeCos) : gravity.At(i);
      const ImplicitStartTerms<double> t =
          StartTerms(i, One, G, kPower == ShearPower::General ? SH[i] : 0.0);
      Advance(i, t, 0);
    }
  }

  {  // the front
    const double G = kOptions ? phys->GravityAt(ms, X[N], nodeCos) : gred * BedSlopeAt(ms, X[N]);
    const double dxNode = X[N] - X[c];
    const double D = DC[c];
    const double q = EndRatio(UaC[c], UpC[c]);
    double P = ((gred * 2) * DC[c]) / dxNode;
    // The step's forces act on the front node's inertia: with the front options, its own and the
    // ambient fluid's it carries along (every product below is today's where dt is delt).
    double dt = delt;
    if constexpr (kOptions) {
      if (phys->front) {
        P = ImplicitPhysics::EndPush(P);
        dt = dt / phys->FrontInertia(D, dxNode);
      }
    }
    P = Tilt(P);
    const double M = (-NodeFlux(c)) / DC[c] / dxNode;
    const double PlugAdv = ((UaC[c] - UpC[c]) * (Up[N] - Up[c])) / dxNode;
    const double Dplug = PlugThickness(q, D, ShapeU);
    const double Vmag = Viscous(N, UpC[c], D, Dplug);
    // Ua[c], Up[c] are new already.
    const double aL = Max0(UaO[c] - UaO[N]) * ((2 * kSqueezeViscosity) * dt) / dxNode;
    const double w = 1 / (1 + aL);
    const double ut = ((((G + P) + M) * dt + UaO[N]) + aL * Ua[c]) * w;
    double pt = ((((G + P) + PlugAdv) * dt + UpO[N]) + aL * Up[c]) * w;
    // Its viscous term, and so its sheared layer, is the end cell's.
    const double speed = std::fabs(UaC[c]);
    const double Ky = YieldAt(N);
    double Rfull = ((Vmag + Ky / D) * dt) * w;
    double plugYield = ((dt * K) * (1 - ShapeU)) / D;
    double Ts = 0;
    if constexpr (kOptions) {
      if (phys->remould) plugYield = ((dt * Ky) * (1 - ShapeU)) / D;
      if (phys->surface) {
        Ts = phys->SurfaceStress(Up[N]);
        Rfull = Rfull + ((Ts / D) * dt) * w;
        plugYield = (dt * (Ky + Ts)) * (1 - ShapeU) / D;
      }
    }
    double R, excess;
    Stiffness(Rfull, (Vmag * dt) * w, (speed * (1 - q)) / q, R, excess);
    // The end cell need not be at rest with the front: only the yield part is sure to be there.
    const bool rest = (Ua[N] == 0) & (Up[N] == 0);
    if constexpr (kOptions) {
      if (phys->basal) {
        phys->Basal(D, std::fabs(Ua[N]), nodeCos, dt, phys->front ? w : 1, R, excess);
        R = R + ((Ts / D) * dt) * w;
      }
      if (phys->front) {
        // The drag is taken like the yield stress, at its start-of-step size, on both velocities.
        const double Rd = (phys->FrontDrag(Ua[N], dxNode) * dt) * w;
        R = R + Rd;
        pt = ImplicitPhysics::Slowed(pt, Rd);
      }
    }
    Resolve(ut, pt, R, excess, speed, plugYield, rest ? ((Ky / D) * dt) * w : -1.0, Ua[N], Up[N]);
  }
  return moving;
}

}  // namespace

bool YieldHoldsEveryNode(const ModelState& ms, ImplicitPhysics* phys) {
  const int N = ms.NMax;
  const int c = N - 1;
  const Array1 &X = ms.XNode, &DN = ms.DNode, &DC = ms.DCell;
  const double gred = ms.gred;
  const double K = ms.TauYRho;
  // The driving force per unit mass of gravity and the thickness gradient, as the sweep forms
  // it for a node among nodes at rest, against the resistance that holds the thickness it acts
  // on: the yield stress's, or a basal law's friction.
  const auto Held = [&](int i, double P, double D) {
    double cosTheta = 1;
    const double x = X[i];
    const double G = phys ? phys->GravityAt(ms, x, cosTheta) : gred * BedSlopeAt(ms, x);
    const double Ky = phys && phys->remould ? phys->NodeYield(i) : K;
    const double holds = phys && phys->basal ? phys->Friction(cosTheta) : Ky / D;
    return std::fabs(G + P * cosTheta) <= holds;
  };
  if (!Held(1, ((gred * -2) * DC[1]) / (X[2] - X[1]), DC[1])) return false;
  for (int i = 2; i <= c; ++i) {
    const double P = ((DC[i] - DC[i - 1]) * (gred * -2)) / (X[i + 1] - X[i - 1]);
    if (!Held(i, P, DN[i])) return false;
  }
  return Held(N, ((gred * 2) * DC[c]) / (X[N] - X[c]), DC[c]);
}

namespace {

// Twice the kinetic energy per unit width of the cell means: the factor one half cancels in
// every comparison made with it.
double TwiceKineticEnergy(ModelState& ms) {
  const View1 Vol = ViewOf(ms.VolCell), UaC = ViewOf(ms.UavgCell);
  const int c = ms.NMaxless1;
  // Two partial sums, so that the sum need not wait for the one before at every cell.
  Pair sum = Splat(0);
  int j = 1;
  for (; j + 1 <= c; j += 2) {
    const Pair u = LoadPair(UaC.p, j);
    sum = sum + LoadPair(Vol.p, j) * (u * u);
  }
  double total = sum[0] + sum[1];
  for (; j <= c; ++j) total = total + Vol[j] * (UaC[j] * UaC[j]);
  return total;
}

template <ShearPower kPower, bool kOptions>
class ImplicitHBScheme final : public Scheme {
 public:
  explicit ImplicitHBScheme(const ModelState& ms)
      : k_(HBShape(ms.HBExp)), ik_(ImplicitHBSetUp(ms)), scratch_(ms.NMax), physics_(ms) {}

  void Sweep(ModelState& ms) override {
    SweepImplicitHB<kPower, kOptions>(ms, k_, ik_, scratch_, &physics_);
  }

  // The shared step, with a stop of its own: velocities may now be exactly zero, so the front
  // is not tested; the run ends once the deposit is provably static or its motion has died away.
  StepPause Step(ModelState& ms, std::int64_t budget) override {
    for (std::int64_t step = 0; step < budget; ++step) {
      ms.TotalTime = ms.TotalTime + ms.dt;
      UpdateGeometry(ms);
      const double energy = TwiceKineticEnergy(ms);
      if (energy > peakEnergy_) peakEnergy_ = energy;
      if (energy < kQuietEnergyFraction * peakEnergy_) {
        if (!quiet_) quietSince_ = ms.TotalTime;
        quiet_ = true;
      } else {
        quiet_ = false;
      }
      const bool moving = SweepImplicitHB<kPower, kOptions>(ms, k_, ik_, scratch_, &physics_);
      if constexpr (kOptions) {
        if (physics_.remould) physics_.Remould(ms);
      }
      if (!moving && restingLastStep_) {
        ms.OutOfGas = true;
        reason_ = StopReason::AtRest;
      } else if (quiet_ && ms.TotalTime - quietSince_ >= kQuietMinutes) {
        // Little energy is no rest while the yield stress cannot hold the deposit somewhere: it
        // creeps on, and is looked at again a quiet minute later.
        if (YieldHoldsEveryNode(ms, kOptions ? &physics_ : nullptr)) {
          ms.OutOfGas = true;
          reason_ = StopReason::EnergyQuiet;
        } else {
          quietSince_ = ms.TotalTime;
        }
      }
      restingLastStep_ = !moving;
      if (!MoveNodes(ms, checkSoundness)) return StepPause::Unsound;
      if (!((ms.fwt - ms.TotalTime) / ms.dt > 1)) return StepPause::RowDue;
      if (ms.OutOfGas) return StepPause::OutOfGas;
      if (ms.TotalTime >= ms.EndTime) return StepPause::EndTime;
    }
    return StepPause::Budget;
  }

  StopReason OutOfGasReason() const override { return reason_; }

 private:
  HBCoefficients k_;
  ImplicitHBConstants ik_;
  HBScratch scratch_;
  ImplicitPhysics physics_;
  double peakEnergy_ = 0;
  double quietSince_ = 0;  // min, when the energy last fell below its threshold
  bool quiet_ = false;
  bool restingLastStep_ = false;
  StopReason reason_ = StopReason::AtRest;
};

}  // namespace

namespace {

template <bool kOptions>
std::unique_ptr<Scheme> PrepareWith(ModelState& ms) {
  if (ms.HBExp == 1) return std::make_unique<ImplicitHBScheme<ShearPower::Unit, kOptions>>(ms);
  if (ms.HBExp == 0.5) return std::make_unique<ImplicitHBScheme<ShearPower::Root, kOptions>>(ms);
  return std::make_unique<ImplicitHBScheme<ShearPower::General, kOptions>>(ms);
}

}  // namespace

std::unique_ptr<Scheme> PrepareImplicitHBScheme(ModelState& ms) {
  // Without options the sweep is today's, instruction for instruction.
  return ms.physics.Any() ? PrepareWith<true>(ms) : PrepareWith<false>(ms);
}

}  // namespace dorv
