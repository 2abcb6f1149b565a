/*
 * Advances the averaged velocity of each node explicitly: slope, pressure, friction and advection
 * terms are summed, multiplied by delt and added to UavgOld. The plug velocity has no balance of
 * its own here; it follows from the average through a ratio looked up in the bilinear tables,
 * which therefore must be built before the first sweep. A sweep works in place from tail to front,
 * so a node sees its upstream neighbour already moved and its downstream neighbour not yet.
 * StepUntilDone decides how often the sweep runs.
 */
#include "core/BilinearScheme.h"

#include <cmath>

#include "core/BedSlope.h"
#include "core/BilinearTables.h"
#include "core/Stepping.h"

namespace dorv {

namespace {

void SweepBilinear(ModelState& ms) {
  const int N = ms.NMax;
  const int c = N - 1;
  const View1 X = ViewOf(ms.XNode), Ua = ViewOf(ms.Uavg), Up = ViewOf(ms.Uplug);
  const View1 UaO = ViewOf(ms.UavgOld);
  const View1 DN = ViewOf(ms.DNode), DC = ViewOf(ms.DCell), UpC = ViewOf(ms.UplugCell);
  const double gred = ms.gred;
  const double TauYRho = ms.TauYRho;
  const double GammaR = ms.GammaR;
  const double r = ms.r;
  const double delt = ms.delt;
  const double ArtVisc = ms.ArtVisc;

  // Dimensionless surface velocity of a layer d thick moving at v.
  const auto key = [GammaR](double v, double d) { return v / (d * GammaR); };
  // Factor on the squared average velocity in the advection term; A must not be zero. It vanishes
  // when B equals A * A, and A = 0.5 with B = 0.3 gives 1 - 0.3 / 0.25 = -0.2.
  const auto beta = [](double A, double B) { return 1 - B / (A * A); };
  double A0, B0, C0;  // own row; B0 is not needed
  double Am, Bm, Cm;  // upstream row; Cm is not needed
  double Ap, Bp, Cp;  // downstream row; Cp is not needed
  double dxNode = 0;

  {  // the tail
    const double G = gred * BedSlopeAt(ms, X[1]);
    dxNode = X[2] - X[1];
    LookupBilinear(ms, key(std::fabs(UpC[1]), DC[1]), A0, B0, C0);
    // The tail's downstream key is formed from the averaged velocity.
    LookupBilinear(ms, key(std::fabs(Ua[2]), DN[2]), Ap, Bp, Cp);
    // Keeps the sign of the velocity, which the lookup keys drop, because the bed stress depends
    // on it; at kf = 0 the stress is 1 - 1 = 0.
    const double kf = key(Up[1], DC[1]);
    const double D = DC[1];
    // The depth behind the tail counts as zero, so all of DC[1] stands where an interior node has
    // DC[i] - DC[i - 1]. The front does the same with the opposite sign.
    const double P = ((-2 * gred) * DC[1]) / dxNode;
    const double Adv = ((Ua[2] * Ua[2]) * beta(Ap, Bp) * DN[2]) / (D * dxNode);
    const double F = -(TauYRho / D) * BilinearBedStress(C0, kf, r);
    Ua[1] = (((G + P) + F) + Adv) * delt + UaO[1];
    Up[1] = Ua[1] / A0;
  }

  for (int i = 2; i <= c; ++i) {
    const double G = gred * BedSlopeAt(ms, X[i]);
    // Spans the two cells that meet at node i: cell i - 1 behind it and cell i ahead of it.
    dxNode = X[i + 1] - X[i - 1];
    LookupBilinear(ms, key(std::fabs(Up[i]), DN[i]), A0, B0, C0);
    // A neighbour that is an end node is read through its end cell.
    if (i == 2) {
      LookupBilinear(ms, key(std::fabs(UpC[1]), DC[1]), Am, Bm, Cm);
    } else {
      LookupBilinear(ms, key(std::fabs(Up[i - 1]), DN[i - 1]), Am, Bm, Cm);
    }
    if (i == c) {
      LookupBilinear(ms, key(std::fabs(UpC[i]), DC[i]), Ap, Bp, Cp);
    } else {
      LookupBilinear(ms, key(std::fabs(Up[i + 1]), DN[i + 1]), Ap, Bp, Cp);
    }
    const double kf = key(Up[i], DN[i]);
    const double D = DN[i];
    const double P = ((-2 * gred) * (DC[i] - DC[i - 1])) / dxNode;
    const double Adv = ((Ua[i + 1] * Ua[i + 1]) * beta(Ap, Bp) * DN[i + 1] -
                        (Ua[i - 1] * Ua[i - 1]) * beta(Am, Bm) * DN[i - 1]) /
                       (D * dxNode);
    const double F = -(TauYRho / D) * BilinearBedStress(C0, kf, r);
    Ua[i] = (((G + P) + F) + Adv) * delt + UaO[i];

    // Smoothing weight, from the curvature of the depth: depths 1, 2, 1 give 2 / 6, a third of
    // ArtVisc, while evenly rising depths give zero and leave the velocity alone.
    const double cs = ArtVisc * std::fabs((DN[i + 1] - 2 * DN[i]) + DN[i - 1]) /
                      ((2 * std::fabs(DN[i]) + std::fabs(DN[i + 1])) + std::fabs(DN[i - 1]));
    Ua[i] = Ua[i] + cs * ((Ua[i + 1] - 2 * Ua[i]) + Ua[i - 1]);
    // Follows the smoothing, so that the plug velocity matches the final average; the next node
    // reads it as its upstream value.
    Up[i] = Ua[i] / A0;
  }

  {  // the front
    const double G = gred * BedSlopeAt(ms, X[N]);
    dxNode = X[N] - X[c];
    LookupBilinear(ms, key(std::fabs(UpC[c]), DC[c]), A0, B0, C0);
    LookupBilinear(ms, key(std::fabs(Up[c]), DN[c]), Am, Bm, Cm);
    const double kf = key(Up[N], DC[c]);
    const double D = DC[c];
    const double P = ((2 * gred) * DC[c]) / dxNode;
    // Nothing enters from beyond the front, so only the upstream half of the interior difference
    // remains.
    const double Adv = (-((Ua[c] * Ua[c]) * beta(Am, Bm) * DN[c])) / (D * dxNode);
    const double F = -(TauYRho / D) * BilinearBedStress(C0, kf, r);
    Ua[N] = (((G + P) + F) + Adv) * delt + UaO[N];
    Up[N] = Ua[N] / A0;
  }

  ms.dxNode = dxNode;
}

}  // namespace

void RunBilinearModel(ModelState& ms, RunHost& host) {
  host.ShowStatus(kStatusRunningBilinear);
  ms.ProgStat = kStatusRunningBilinear;
  // Must precede the table building, which reads r; in this model HBExp carries the ratio of
  // strain rates.
  ms.r = ms.HBExp;
  BuildBilinearTables(ms);
  StepUntilDone(ms, host, [&] { SweepBilinear(ms); });
}

}  // namespace dorv
