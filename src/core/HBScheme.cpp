/*
 * Advances two velocities per node, the average over the depth and that of the plug, each by its
 * own explicit momentum balance added to its old value. HBShape derives the coefficients from the
 * exponent once per run, and RunHBModel then hands the matching sweep to StepUntilDone. A sweep
 * works in place from tail to front, so upstream values are already moved when a node reads them.
 * Each node ends with LimitRatio, because the next sweep splits the depth into plug and sheared
 * layer by the ratio of the two velocities.
 */
#include "core/HBScheme.h"

#include <cmath>

#include "core/BedSlope.h"
#include "core/Stepping.h"

namespace dorv {

// The exponent must not be zero. For n = 1: a = 2, ShapeU = 2/3, ShapeUU = 1 - 2/3 + 1/5 = 8/15,
// Cbed = 2, Cpp = 0.4 and Cap = 1.4.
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

// S3 for every node. With a unit exponent the power is the identity, bit for bit, and is skipped.
template <bool kUnitExp>
void SweepHB(ModelState& ms, const HBCoefficients& k) {
  const int N = ms.NMax;
  // Both the node behind the front and the last cell, since cell i lies between nodes i and i + 1.
  const int c = N - 1;
  const View1 X = ViewOf(ms.XNode), Ua = ViewOf(ms.Uavg), Up = ViewOf(ms.Uplug);
  const View1 UaO = ViewOf(ms.UavgOld), UpO = ViewOf(ms.UplugOld);
  const View1 DN = ViewOf(ms.DNode), DC = ViewOf(ms.DCell);
  const View1 UaC = ViewOf(ms.UavgCell), UpC = ViewOf(ms.UplugCell);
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
  // The tail's plug may reverse freely until the deposit has had time to settle.
  const bool tailGuard = ms.TotalTime / ms.tscale >= 50;

  // Momentum flux at a node. As 1 + Cpp - Cap is zero, it vanishes when both velocities are equal,
  // so only the shear below the plug contributes.
  const auto F = [&](int j) {
    return DN[j] * ((Ua[j] * Ua[j] + Cpp * (Up[j] * Up[j])) - (Cap * Ua[j]) * Up[j]);
  };
  const auto Viscous = [&](double w, double D, double Dplug, double sgnP) {
    // The magnitude is taken before the power, since pow of a negative number with a fractional
    // exponent is not a number; the direction returns through sgnP. D and Dplug must differ.
    double shear = std::fabs(w / GammaR / (D - Dplug));
    if constexpr (!kUnitExp) shear = std::pow(shear, n);
    return ((shear * (-sgnP * Cbed)) * K) / D;
  };
  // Keeps Uavg strictly between the sheared layer's mean and the plug velocity, so that both
  // layers keep a positive thickness in the next step.
  const auto LimitRatio = [&](int i) {
    // With ShapeU = 2/3 and a plug velocity of 3, an average of 1.8 (q = 0.6) is raised to about
    // 2.003 and one of 3.2 is lowered to 2.997. A q that is not a number takes the first branch.
    const double q = Ua[i] / Up[i];
    if (!(q > ShapeU)) {
      Ua[i] = (ShapeU + 0.001) * Up[i];
    } else if (q >= 1) {
      Ua[i] = Up[i] * 0.999;
    }
  };

  double dxNode = 0;

  {  // the tail
    const double G = gred * BedSlopeAt(ms, X[1]);
    // Gives 1 or -1 and needs a velocity other than zero, for which the quotient is undefined.
    const double sgnA = Ua[1] / std::fabs(Ua[1]);
    const double sgnP = Up[1] / std::fabs(Up[1]);
    dxNode = X[2] - X[1];
    const double D = DC[1];
    const double q = UaC[1] / UpC[1];
    const double w = Up[1];
    const double P = ((gred * -2) * DC[1]) / dxNode;
    // No flux enters from behind the tail, so only the downstream half of the interior difference
    // is left.
    const double M = F(2) / DC[1] / dxNode;
    const double A = ((UaC[1] - UpC[1]) * (Up[2] - Up[1])) / dxNode;
    const double Dplug = PlugThickness(q, D, ShapeU);
    const double V = Viscous(w, D, Dplug, sgnP);
    const double Y = (-K / D) * sgnA;
    // The plug bears the yield stress over its own thickness, the average over the whole depth, so
    // a thin plug is slowed more strongly.
    const double Yp = (-K / Dplug) * sgnA;
    Ua[1] = ((((G + P) + V) + Y) + M) * delt + UaO[1];
    Up[1] = (((G + P) + A) + Yp) * delt + UpO[1];
    // Acts when the plug velocity changed sign in this step or the quotient is undefined. A small
    // positive value instead of zero keeps the ratio in LimitRatio and the next sweep's sign
    // quotient defined.
    if (tailGuard && !(UpO[1] / Up[1] >= 0)) Up[1] = 1e-6;
    LimitRatio(1);
  }

  for (int i = 2; i <= c; ++i) {
    const double G = gred * BedSlopeAt(ms, X[i]);
    const double sgnA = Ua[i] / std::fabs(Ua[i]);
    const double sgnP = Up[i] / std::fabs(Up[i]);
    dxNode = X[i + 1] - X[i - 1];
    const double D = DN[i];
    const double q = Ua[i] / Up[i];
    const double w = Up[i];
    const double P = ((DC[i] - DC[i - 1]) * (gred * -2)) / dxNode;
    const double M = F(i + 1) / DN[i] / dxNode - F(i - 1) / DN[i] / dxNode;
    const double A = ((Ua[i] - Up[i]) * (Up[i + 1] - Up[i - 1])) / dxNode;
    const double Dplug = PlugThickness(q, D, ShapeU);
    const double V = Viscous(w, D, Dplug, sgnP);
    const double Y = (-K / D) * sgnA;
    const double Yp = (-K / Dplug) * sgnA;
    Ua[i] = ((((G + P) + V) + Y) + M) * delt + UaO[i];
    Up[i] = (((G + P) + A) + Yp) * delt + UpO[i];

    // One weight for both velocities, from the curvature of the depth; it is zero where the depth
    // changes evenly.
    const double e = std::fabs((DN[i + 1] - 2 * DN[i]) + DN[i - 1]) * ArtVisc /
                     ((std::fabs(DN[i + 1]) + 2 * std::fabs(DN[i])) + std::fabs(DN[i - 1]));
    Ua[i] = Ua[i] + e * ((Ua[i + 1] - 2 * Ua[i]) + Ua[i - 1]);
    Up[i] = Up[i] + e * ((Up[i + 1] - 2 * Up[i]) + Up[i - 1]);
    // Has to follow the smoothing, which moves the two velocities separately and can carry their
    // ratio out of range.
    LimitRatio(i);
  }

  {  // the front
    const double G = gred * BedSlopeAt(ms, X[N]);
    const double sgnA = Ua[N] / std::fabs(Ua[N]);
    const double sgnP = Up[N] / std::fabs(Up[N]);
    dxNode = X[N] - X[c];
    const double D = DC[c];
    const double q = UaC[c] / UpC[c];
    const double w = UpC[c];
    const double P = ((gred * 2) * DC[c]) / dxNode;
    // Only the flux from the node behind remains, formed from velocities this sweep has already
    // moved and limited.
    const double M = (-F(c)) / DC[c] / dxNode;
    const double A = ((UaC[c] - UpC[c]) * (Up[N] - Up[c])) / dxNode;
    const double Dplug = PlugThickness(q, D, ShapeU);
    const double V = Viscous(w, D, Dplug, sgnP);
    const double Y = (-K / D) * sgnA;
    // The front's plug follows the node behind it, already moved on in this sweep.
    const double Yp = (-K / Dplug) * (Ua[c] / std::fabs(Ua[c]));
    Ua[N] = ((((G + P) + V) + Y) + M) * delt + UaO[N];
    Up[N] = (((G + P) + A) + Yp) * delt + UpO[N];
    LimitRatio(N);
  }

  ms.dxNode = dxNode;
}

}  // namespace

void RunHBModel(ModelState& ms, RunHost& host) {
  host.ShowStatus(kStatusRunningHB);
  ms.ProgStat = kStatusRunningHB;
  const HBCoefficients k = HBShape(ms.HBExp);
  // The choice is made once here, outside the stepping, so the unit-exponent sweep never calls
  // pow; any other exponent, however close to 1, takes the general one.
  if (ms.HBExp == 1) {
    StepUntilDone(ms, host, [&] { SweepHB<true>(ms, k); });
  } else {
    StepUntilDone(ms, host, [&] { SweepHB<false>(ms, k); });
  }
}

}  // namespace dorv
