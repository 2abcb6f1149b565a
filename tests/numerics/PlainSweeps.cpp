// The optimised sweeps take two nodes at a time, sign by select, skip the power of a unit exponent
// and start their bed and table searches from guesses; every one of those tricks has to give the
// formulas' result to the last bit. The sheets print a few digits and hide a slip below that;
// these plain versions, one node at a time with full searches and each formula in its written
// order, let a test compare every velocity bit for bit instead.
#include "PlainSweeps.h"

#include <cmath>

#include "numerics/BedSlope.h"
#include "numerics/BilinearTables.h"

namespace dorvtest {

using dorv::ModelState;

// Works in place from tail to front: at node i the velocities of i - 1 are already this sweep's
// results and those of i + 1 still the previous ones, so another node order would change the bits.
// NMax must be at least 2, since both ends read a neighbour.
void PlainSweepHB(ModelState& ms, PlainPaths& paths) {
  const int NMax = ms.NMax;
  const double n = ms.HBExp;
  const double a = 1 + 1 / n;
  const double ShapeU = (1 / n + 1) / (1 / n + 2);
  const double ShapeUU = (1 - 2 / (a + 1)) + 1 / (2 / n + 3);
  const double Cbed = std::pow(1 / n + 1, n);
  const double Cpp = (ShapeU - ShapeUU) / (1 - ShapeU);
  const double Cap = (1 - ShapeUU) / (1 - ShapeU);
  const double K = ms.TauYRho;
  const double gred = ms.gred;
  const double GammaR = ms.GammaR;
  const double delt = ms.delt;
  auto& XNode = ms.XNode;
  auto& Uavg = ms.Uavg;
  auto& Uplug = ms.Uplug;
  auto& DNode = ms.DNode;
  auto& DCell = ms.DCell;
  auto& UavgCell = ms.UavgCell;
  auto& UplugCell = ms.UplugCell;

  // Momentum flux of node k, with whatever velocities it holds at the moment.
  const auto NodeFlux = [&](int k) {
    // 1 + Cpp - Cap is 0 apart from rounding, so the flux vanishes where Uavg equals Uplug; for n
    // = 1 that is 1 + 0.4 - 1.4.
    return DNode[k] * (Uavg[k] * Uavg[k] + Cpp * (Uplug[k] * Uplug[k]) - Cap * Uavg[k] * Uplug[k]);
  };

  for (int i = 1; i <= NMax; ++i) {
    const double slope = dorv::BedSlopeAt(ms, XNode[i]);
    const double G = gred * slope;
    // A velocity of exactly zero gives 0 / 0, and the NaN sign carries into the terms built from
    // it.
    const double sgnA = Uavg[i] / std::fabs(Uavg[i]);
    const double sgnP = Uplug[i] / std::fabs(Uplug[i]);

    double dxNode, D, q, w, P, M, PlugAdv, sgnYp;
    if (i == 1) {
      dxNode = XNode[2] - XNode[1];
      D = DCell[1];
      q = UavgCell[1] / UplugCell[1];
      w = Uplug[1];
      P = (gred * -2) * DCell[1] / dxNode;
      M = NodeFlux(2) / DCell[1] / dxNode;
      PlugAdv = (UavgCell[1] - UplugCell[1]) * (Uplug[2] - Uplug[1]) / dxNode;
      sgnYp = sgnA;
    } else if (i < NMax) {
      dxNode = XNode[i + 1] - XNode[i - 1];
      D = DNode[i];
      q = Uavg[i] / Uplug[i];
      w = Uplug[i];
      // The centres of cells i - 1 and i lie half of dxNode apart, hence the factor 2: nodes at 0,
      // 5 and 10 put them at 2.5 and 7.5.
      P = (DCell[i] - DCell[i - 1]) * (gred * -2) / dxNode;
      M = NodeFlux(i + 1) / DNode[i] / dxNode - NodeFlux(i - 1) / DNode[i] / dxNode;
      PlugAdv = (Uavg[i] - Uplug[i]) * (Uplug[i + 1] - Uplug[i - 1]) / dxNode;
      sgnYp = sgnA;
    } else {
      const int c = NMax - 1;
      dxNode = XNode[NMax] - XNode[c];
      D = DCell[c];
      q = UavgCell[c] / UplugCell[c];
      w = UplugCell[c];
      P = (gred * 2) * DCell[c] / dxNode;
      M = -NodeFlux(c) / DCell[c] / dxNode;
      PlugAdv = (UavgCell[c] - UplugCell[c]) * (Uplug[NMax] - Uplug[c]) / dxNode;
      // Node c was updated just before, so this sign follows its new velocity, while sgnA still
      // follows the front node's old one.
      sgnYp = Uavg[c] / std::fabs(Uavg[c]);
    }

    // Dplug runs from 0 at q = ShapeU to D at q = 1; for n = 1, q = 0.8 gives 0.4 D. Either end
    // would make a divisor below zero: Dplug in Yp, D - Dplug in V.
    const double Dplug = (q - ShapeU) * D / (1 - ShapeU);
    const double V = std::pow(std::fabs(w / GammaR / (D - Dplug)), n) * (-sgnP * Cbed) * K / D;
    const double Y = (-K / D) * sgnA;
    const double Yp = (-K / Dplug) * sgnYp;

    Uavg[i] = ((((G + P) + V) + Y) + M) * delt + ms.UavgOld[i];
    Uplug[i] = (((G + P) + PlugAdv) + Yp) * delt + ms.UplugOld[i];

    if (1 < i && i < NMax) {
      // The weight follows the relative kink in thickness: 1, 2, 1 gives 2 / 6 of ArtVisc, an even
      // layer gives none.
      const double smoothing =
          std::fabs(DNode[i + 1] - 2 * DNode[i] + DNode[i - 1]) * ms.ArtVisc /
          (std::fabs(DNode[i + 1]) + 2 * std::fabs(DNode[i]) + std::fabs(DNode[i - 1]));
      Uavg[i] = Uavg[i] + smoothing * (Uavg[i + 1] - 2 * Uavg[i] + Uavg[i - 1]);
      Uplug[i] = Uplug[i] + smoothing * (Uplug[i + 1] - 2 * Uplug[i] + Uplug[i - 1]);
    }

    // The negated comparison also catches a NaN quotient, not just opposite signs such as 0.2 /
    // -0.1. It comes before the ratio limit so that Uavg[1] is then limited against the reset plug
    // velocity.
    if (i == 1 && ms.TotalTime / ms.tscale >= 50 && !(ms.UplugOld[1] / Uplug[1] >= 0)) {
      Uplug[1] = 1e-6;
      ++paths.tailGuard;
    }

    const double ratio = Uavg[i] / Uplug[i];
    // Written as a negation so that a NaN ratio takes this branch too. For n = 1 a ratio of 0.5
    // becomes about 0.6677. If Uplug itself is NaN, both velocities stay NaN.
    if (!(ratio > ShapeU)) {
      Uavg[i] = (ShapeU + 0.001) * Uplug[i];
      ++paths.lowLimit;
    } else if (ratio >= 1) {
      Uavg[i] = Uplug[i] * 0.999;
      ++paths.highLimit;
    }
  }
}

// Only Uavg is stepped by the momentum terms; Uplug then follows from it through the ratio looked
// up before the update. As in the other sweep, node i sees new velocities behind it and old ones
// ahead, and the old-step arrays and cell means are only read.
void PlainSweepBilinear(ModelState& ms, PlainPaths& paths) {
  const int NMax = ms.NMax;
  const int NMaxless1 = NMax - 1;
  const double r = ms.HBExp;
  const double gred = ms.gred;
  const double GammaR = ms.GammaR;
  const double delt = ms.delt;
  auto& XNode = ms.XNode;
  auto& Uavg = ms.Uavg;
  auto& Uplug = ms.Uplug;
  auto& DNode = ms.DNode;
  auto& DCell = ms.DCell;
  auto& UplugCell = ms.UplugCell;

  const auto key = [GammaR](double v, double d) { return v / (d * GammaR); };
  const auto FluxShape = [](double uavgRatio, double usqRatio) {
    return 1 - usqRatio / (uavgRatio * uavgRatio);
  };
  const auto lookup = [&](double x, double& uavgRatio, double& usqRatio, double& bedRatio) {
    // The negation sends a NaN key here. The first and last rows' own keys count as below and
    // above, which is why the loop further down compares rows 2 to kBLRows - 1 only. The counting
    // does not affect the values looked up.
    if (!(x > ms.BLKey[1])) {
      ++paths.belowTable;
    } else if (!(x < ms.BLKey[dorv::kBLRows])) {
      ++paths.aboveTable;
    } else {
      ++paths.insideTable;
      for (int k = 2; k < dorv::kBLRows; ++k) paths.onTableKey += x == ms.BLKey[k];
    }
    dorv::LookupBilinear(ms, x, uavgRatio, usqRatio, bedRatio);
  };

  for (int i = 1; i <= NMax; ++i) {
    const double slope = dorv::BedSlopeAt(ms, XNode[i]);
    const double G = gred * slope;

    double dxNode, uavgRatio0, usqRatio0, bedRatio0, kf, D, P, Adv;
    double uavgRatioM, usqRatioM, bedRatioM, uavgRatioP, usqRatioP, bedRatioP;
    if (i == 1) {
      dxNode = XNode[2] - XNode[1];
      lookup(key(std::fabs(UplugCell[1]), DCell[1]), uavgRatio0, usqRatio0, bedRatio0);
      lookup(key(std::fabs(Uavg[2]), DNode[2]), uavgRatioP, usqRatioP, bedRatioP);
      kf = key(Uplug[1], DCell[1]);
      D = DCell[1];
      P = -2 * gred * DCell[1] / dxNode;
      Adv = Uavg[2] * Uavg[2] * FluxShape(uavgRatioP, usqRatioP) * DNode[2] / (D * dxNode);
    } else if (i < NMax) {
      dxNode = XNode[i + 1] - XNode[i - 1];
      lookup(key(std::fabs(Uplug[i]), DNode[i]), uavgRatio0, usqRatio0, bedRatio0);
      // Next to either end the neighbour's shape ratios come from the end cell's mean velocity and
      // thickness, not from the end node. With NMax = 3, node 2 takes this path on both sides.
      if (i == 2) {
        lookup(key(std::fabs(UplugCell[1]), DCell[1]), uavgRatioM, usqRatioM, bedRatioM);
      } else {
        lookup(key(std::fabs(Uplug[i - 1]), DNode[i - 1]), uavgRatioM, usqRatioM, bedRatioM);
      }
      if (i == NMaxless1) {
        lookup(key(std::fabs(UplugCell[i]), DCell[i]), uavgRatioP, usqRatioP, bedRatioP);
      } else {
        lookup(key(std::fabs(Uplug[i + 1]), DNode[i + 1]), uavgRatioP, usqRatioP, bedRatioP);
      }
      kf = key(Uplug[i], DNode[i]);
      D = DNode[i];
      P = -2 * gred * (DCell[i] - DCell[i - 1]) / dxNode;
      Adv = (Uavg[i + 1] * Uavg[i + 1] * FluxShape(uavgRatioP, usqRatioP) * DNode[i + 1] -
             Uavg[i - 1] * Uavg[i - 1] * FluxShape(uavgRatioM, usqRatioM) * DNode[i - 1]) /
            (D * dxNode);
    } else {
      dxNode = XNode[NMax] - XNode[NMaxless1];
      lookup(key(std::fabs(UplugCell[NMaxless1]), DCell[NMaxless1]), uavgRatio0, usqRatio0,
             bedRatio0);
      lookup(key(std::fabs(Uplug[NMaxless1]), DNode[NMaxless1]), uavgRatioM, usqRatioM, bedRatioM);
      kf = key(Uplug[NMax], DCell[NMaxless1]);
      D = DCell[NMaxless1];
      P = +2 * gred * DCell[NMaxless1] / dxNode;
      Adv = -(Uavg[NMaxless1] * Uavg[NMaxless1]) * FluxShape(uavgRatioM, usqRatioM) *
            DNode[NMaxless1] / (D * dxNode);
    }

    // With s = bedRatio0 * kf this is 0 at s = 0 and nears s + 1 for large s; r = 10 and s = 0.1
    // give 0.1 + 1 - 0.5 = 0.6.
    const double Kbed = bedRatio0 * kf + 1 - 1 / (r * bedRatio0 * kf + 1);
    const double Friction = -(ms.TauYRho / D) * Kbed;

    Uavg[i] = (((G + P) + Friction) + Adv) * delt + ms.UavgOld[i];

    if (1 < i && i < NMax) {
      // The divisor is summed in another order than in PlainSweepHB. Floating-point addition is
      // not associative, so making the two alike could change the last bit.
      const double smoothing =
          ms.ArtVisc * std::fabs(DNode[i + 1] - 2 * DNode[i] + DNode[i - 1]) /
          (2 * std::fabs(DNode[i]) + std::fabs(DNode[i + 1]) + std::fabs(DNode[i - 1]));
      Uavg[i] = Uavg[i] + smoothing * (Uavg[i + 1] - 2 * Uavg[i] + Uavg[i - 1]);
    }

    // Must follow the smoothing, so that Uplug is derived from the final Uavg; it gets no
    // smoothing of its own.
    Uplug[i] = Uavg[i] / uavgRatio0;
  }
}

}  // namespace dorvtest
