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
  const auto F = [&](int k) {
    return DNode[k] * (Uavg[k] * Uavg[k] + Cpp * (Uplug[k] * Uplug[k]) - Cap * Uavg[k] * Uplug[k]);
  };

  for (int i = 1; i <= NMax; ++i) {
    const double s = dorv::BedSlopeAt(ms, XNode[i]);
    const double G = gred * s;
    const double sgnA = Uavg[i] / std::fabs(Uavg[i]);
    const double sgnP = Uplug[i] / std::fabs(Uplug[i]);

    double dxNode, D, q, w, P, M, A, sgnYp;
    if (i == 1) {
      dxNode = XNode[2] - XNode[1];
      D = DCell[1];
      q = UavgCell[1] / UplugCell[1];
      w = Uplug[1];
      P = (gred * -2) * DCell[1] / dxNode;
      M = F(2) / DCell[1] / dxNode;
      A = (UavgCell[1] - UplugCell[1]) * (Uplug[2] - Uplug[1]) / dxNode;
      sgnYp = sgnA;
    } else if (i < NMax) {
      dxNode = XNode[i + 1] - XNode[i - 1];
      D = DNode[i];
      q = Uavg[i] / Uplug[i];
      w = Uplug[i];
      P = (DCell[i] - DCell[i - 1]) * (gred * -2) / dxNode;
      M = F(i + 1) / DNode[i] / dxNode - F(i - 1) / DNode[i] / dxNode;
      A = (Uavg[i] - Uplug[i]) * (Uplug[i + 1] - Uplug[i - 1]) / dxNode;
      sgnYp = sgnA;
    } else {
      const int c = NMax - 1;
      dxNode = XNode[NMax] - XNode[c];
      D = DCell[c];
      q = UavgCell[c] / UplugCell[c];
      w = UplugCell[c];
      P = (gred * 2) * DCell[c] / dxNode;
      M = -F(c) / DCell[c] / dxNode;
      A = (UavgCell[c] - UplugCell[c]) * (Uplug[NMax] - Uplug[c]) / dxNode;
      sgnYp = Uavg[c] / std::fabs(Uavg[c]);
    }

    const double Dplug = (q - ShapeU) * D / (1 - ShapeU);
    const double V = std::pow(std::fabs(w / GammaR / (D - Dplug)), n) * (-sgnP * Cbed) * K / D;
    const double Y = (-K / D) * sgnA;
    const double Yp = (-K / Dplug) * sgnYp;

    Uavg[i] = ((((G + P) + V) + Y) + M) * delt + ms.UavgOld[i];
    Uplug[i] = (((G + P) + A) + Yp) * delt + ms.UplugOld[i];

    if (1 < i && i < NMax) {
      const double e =
          std::fabs(DNode[i + 1] - 2 * DNode[i] + DNode[i - 1]) * ms.ArtVisc /
          (std::fabs(DNode[i + 1]) + 2 * std::fabs(DNode[i]) + std::fabs(DNode[i - 1]));
      Uavg[i] = Uavg[i] + e * (Uavg[i + 1] - 2 * Uavg[i] + Uavg[i - 1]);
      Uplug[i] = Uplug[i] + e * (Uplug[i + 1] - 2 * Uplug[i] + Uplug[i - 1]);
    }

    if (i == 1 && ms.TotalTime / ms.tscale >= 50 && !(ms.UplugOld[1] / Uplug[1] >= 0)) {
      Uplug[1] = 1e-6;
      ++paths.tailGuard;
    }

    const double ratio = Uavg[i] / Uplug[i];
    if (!(ratio > ShapeU)) {
      Uavg[i] = (ShapeU + 0.001) * Uplug[i];
      ++paths.lowLimit;
    } else if (ratio >= 1) {
      Uavg[i] = Uplug[i] * 0.999;
      ++paths.highLimit;
    }
  }
}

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
  const auto beta = [](double A, double B) { return 1 - B / (A * A); };
  const auto lookup = [&](double x, double& A, double& B, double& C) {
    if (!(x > ms.BLKey[1])) {
      ++paths.belowTable;
    } else if (!(x < ms.BLKey[dorv::kBLRows])) {
      ++paths.aboveTable;
    } else {
      ++paths.insideTable;
      for (int k = 2; k < dorv::kBLRows; ++k) paths.onTableKey += x == ms.BLKey[k];
    }
    dorv::LookupBilinear(ms, x, A, B, C);
  };

  for (int i = 1; i <= NMax; ++i) {
    const double slope = dorv::BedSlopeAt(ms, XNode[i]);
    const double G = gred * slope;

    double dxNode, A0, B0, C0, kf, D, P, Adv;
    double Am, Bm, Cm, Ap, Bp, Cp;
    if (i == 1) {
      dxNode = XNode[2] - XNode[1];
      lookup(key(std::fabs(UplugCell[1]), DCell[1]), A0, B0, C0);
      lookup(key(std::fabs(Uavg[2]), DNode[2]), Ap, Bp, Cp);
      kf = key(Uplug[1], DCell[1]);
      D = DCell[1];
      P = -2 * gred * DCell[1] / dxNode;
      Adv = Uavg[2] * Uavg[2] * beta(Ap, Bp) * DNode[2] / (D * dxNode);
    } else if (i < NMax) {
      dxNode = XNode[i + 1] - XNode[i - 1];
      lookup(key(std::fabs(Uplug[i]), DNode[i]), A0, B0, C0);
      if (i == 2) {
        lookup(key(std::fabs(UplugCell[1]), DCell[1]), Am, Bm, Cm);
      } else {
        lookup(key(std::fabs(Uplug[i - 1]), DNode[i - 1]), Am, Bm, Cm);
      }
      if (i == NMaxless1) {
        lookup(key(std::fabs(UplugCell[i]), DCell[i]), Ap, Bp, Cp);
      } else {
        lookup(key(std::fabs(Uplug[i + 1]), DNode[i + 1]), Ap, Bp, Cp);
      }
      kf = key(Uplug[i], DNode[i]);
      D = DNode[i];
      P = -2 * gred * (DCell[i] - DCell[i - 1]) / dxNode;
      Adv = (Uavg[i + 1] * Uavg[i + 1] * beta(Ap, Bp) * DNode[i + 1] -
             Uavg[i - 1] * Uavg[i - 1] * beta(Am, Bm) * DNode[i - 1]) /
            (D * dxNode);
    } else {
      dxNode = XNode[NMax] - XNode[NMaxless1];
      lookup(key(std::fabs(UplugCell[NMaxless1]), DCell[NMaxless1]), A0, B0, C0);
      lookup(key(std::fabs(Uplug[NMaxless1]), DNode[NMaxless1]), Am, Bm, Cm);
      kf = key(Uplug[NMax], DCell[NMaxless1]);
      D = DCell[NMaxless1];
      P = +2 * gred * DCell[NMaxless1] / dxNode;
      Adv = -(Uavg[NMaxless1] * Uavg[NMaxless1]) * beta(Am, Bm) * DNode[NMaxless1] / (D * dxNode);
    }

    const double Kbed = C0 * kf + 1 - 1 / (r * C0 * kf + 1);
    const double F = -(ms.TauYRho / D) * Kbed;

    Uavg[i] = (((G + P) + F) + Adv) * delt + ms.UavgOld[i];

    if (1 < i && i < NMax) {
      const double c =
          ms.ArtVisc * std::fabs(DNode[i + 1] - 2 * DNode[i] + DNode[i - 1]) /
          (2 * std::fabs(DNode[i]) + std::fabs(DNode[i + 1]) + std::fabs(DNode[i - 1]));
      Uavg[i] = Uavg[i] + c * (Uavg[i + 1] - 2 * Uavg[i] + Uavg[i - 1]);
    }

    Uplug[i] = Uavg[i] / A0;
  }
}

}  // namespace dorvtest
