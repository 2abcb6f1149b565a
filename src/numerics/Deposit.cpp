/*
 * Sets up a run's starting state and measures a deposit on its bed. The arrays are created first,
 * then equally spaced nodes are laid from XTail, and last the cells get their thickness and
 * volume, since volume is computed from node positions. The bed and mass-centre functions only
 * read that state.
 */
#include "numerics/Deposit.h"

#include <cstdint>

#include "numerics/BedSlope.h"

namespace dorv {

void SetInitialDeposit(ModelState& ms) {
  const int n = ms.NMax;
  const int c = ms.NMaxless1;
  ms.Uavg.Create(n);
  ms.UavgOld.Create(n);
  ms.Uplug.Create(n);
  ms.UplugOld.Create(n);
  ms.UavgCell.Create(c);
  ms.UplugCell.Create(c);
  ms.XNode.Create(n);
  ms.DCell.Create(c);
  ms.DNode.Create(n);
  ms.VolCell.Create(c);

  // Not quite at rest: the schemes divide velocities by their magnitudes and Uavg by Uplug, so
  // both start small, forwards, and in the ratio 0.99.
  for (int i = 1; i <= n; ++i) {
    ms.Uplug[i] = 1.01e-10;
    ms.Uavg[i] = 9.999e-11;
    ms.UavgOld[i] = ms.Uavg[i];
    ms.UplugOld[i] = ms.Uplug[i];
    ms.XNode[i] = (i - 1) * ms.dx + ms.XTail;
  }
  for (int j = 1; j <= c; ++j) {
    const double xi = ((j - 1) * ms.dx + ms.dx / 2) / ms.InitLen;
    // The parabola is zero at both ends of InitLen and peaks midway: xi = 0.5 gives 0.25 * 4 *
    // Dmax = Dmax.
    ms.DCell[j] = (xi - xi * xi) * (4 * ms.Dmax);
    ms.VolCell[j] = (ms.XNode[j + 1] - ms.XNode[j]) * ms.DCell[j];
  }
  SetInitialStrength(ms);
}

void SetInitialStrength(ModelState& ms) {
  // Without remoulding c is 0, so the loop below makes no pass.
  const int c = ms.physics.Remoulds() ? ms.NMaxless1 : 0;
  ms.StrainCell.Create(c);
  ms.TauYCell.Create(c);
  for (int j = 1; j <= c; ++j) ms.TauYCell[j] = ms.TauY;
}

double BedElevationAt(const ModelState& ms, double x) {
  const std::int32_t s = BedSegmentAt(ms, x);
  return ms.BedElev[s] - ms.BedSlope[s] * (x - ms.BedLoc[s]);
}

MassCentre DepositMassCentre(const ModelState& ms) {
  double volume = 0, x = 0, z = 0;
  for (int j = 1; j <= ms.NMaxless1; ++j) {
    const double v = ms.VolCell[j];
    const double mid = (ms.XNode[j] + ms.XNode[j + 1]) * 0.5;
    volume += v;
    x += v * mid;
    z += v * (BedElevationAt(ms, mid) + ms.DCell[j] * 0.5);
  }
  // Needs a positive total volume.
  return {x / volume, z / volume};
}

}  // namespace dorv
