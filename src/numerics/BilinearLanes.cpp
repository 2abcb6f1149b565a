// The bilinear sweep of SweepBilinear (BilinearScheme.cpp) for several runs at once: at each node
// the same body for every lane, so that the lanes' chains from node to node (a table lookup and
// a division) overlap. Every formula keeps SweepBilinear's operation order; a lane's results are
// its run's alone, bit for bit.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "numerics/BedSlope.h"
#include "numerics/BilinearScheme.h"
#include "numerics/BilinearTables.h"
#include "numerics/LaneSweeps.h"
#include "numerics/PairOps.h"
#include "numerics/Stepping.h"

namespace dorv {

// One slot more than there are nodes, so that row is indexed by the one-based node number; slot 0
// stays unused.
BilinearLaneRun::BilinearLaneRun(ModelState& ms)
    : LaneRun(ms, LaneKind::Bilinear), row(static_cast<std::size_t>(ms.NMax) + 1, 1) {}

namespace {

// One lane's arrays, constants and the rows carried from node to node.
struct BilinearLane {
  View1 X, Ua, Up, UaO, DN, DC, UpC;
  ModelState* ms;
  BilinearLaneRun* run;
  double gred, TauYRho, GammaR, r, delt, ArtVisc;
  // Suffix 0 is the node's own table row, M its upstream neighbour's and P its downstream
  // neighbour's.
  double uavgRatio0, usqRatio0, bedRatio0;
  double uavgRatioM, usqRatioM, bedRatioM;
  double uavgRatioP, usqRatioP, bedRatioP;
  // The new velocities of node i-1, which node i needs for its advection, smoothing and upstream
  // key.
  double uam, upm;
  std::int32_t segment;
};

double Key(const BilinearLane& L, double v, double d) { return v / (d * L.GammaR); }

double FluxShape(double uavgRatio, double usqRatio) {
  return 1 - usqRatio / (uavgRatio * uavgRatio);
}

void Lookup(const BilinearLane& L, double x, int& row, double& uavgRatio, double& usqRatio,
            double& bedRatio) {
  LookupBilinearNear(*L.ms, x, row, uavgRatio, usqRatio, bedRatio);
}

// Has to run before the interior: it reads Ua[2] from before this sweep, and leaves Ua[1], Up[1]
// and the row 0 ratios that node 2 starts from.
void Tail(BilinearLane& L) {
  const View1 X = L.X, Ua = L.Ua, Up = L.Up, UaO = L.UaO, DN = L.DN, DC = L.DC, UpC = L.UpC;
  BilinearLaneRun& s = *L.run;
  const double G = L.gred * BedSlopeAt(*L.ms, X[1]);
  const double dxNode = X[2] - X[1];
  Lookup(L, Key(L, std::fabs(UpC[1]), DC[1]), s.tailRow, L.uavgRatio0, L.usqRatio0, L.bedRatio0);
  Lookup(L, Key(L, std::fabs(Ua[2]), DN[2]), s.tailDownRow, L.uavgRatioP, L.usqRatioP, L.bedRatioP);
  // Unlike the lookup keys, kf keeps the sign of the velocity, and Up[1] is still the value from
  // before this sweep.
  const double kf = Key(L, Up[1], DC[1]);
  const double D = DC[1];
  // The interior's pressure term with the depth beyond the tail taken as zero: DC[1] - 0 in place
  // of DC[i] - DC[i-1].
  const double P = ((-2 * L.gred) * DC[1]) / dxNode;
  const double Adv =
      ((Ua[2] * Ua[2]) * FluxShape(L.uavgRatioP, L.usqRatioP) * DN[2]) / (D * dxNode);
  const double Friction = -(L.TauYRho / D) * BilinearBedStress(L.bedRatio0, kf, L.r);
  Ua[1] = (((G + P) + Friction) + Adv) * L.delt + UaO[1];
  Up[1] = Ua[1] / L.uavgRatio0;
}

// Node i of the interior, 2 <= i <= c.
inline void Interior(BilinearLane& L, int i, int c) {
  const View1 X = L.X, Ua = L.Ua, Up = L.Up, UaO = L.UaO, DN = L.DN, DC = L.DC, UpC = L.UpC;
  BilinearLaneRun& s = *L.run;
  L.segment = BedSegmentNear(*L.ms, X[i], L.segment);
  // Only node 2's segment is stored, because the next sweep starts its search there; the lane's
  // own copy moves on with the nodes.
  if (i == 2) s.segment = L.segment;
  const double G = L.gred * L.ms->BedSlope[L.segment];
  const double dxNode = X[i + 1] - X[i - 1];
  if (i < c) {
    Lookup(L, Key(L, std::fabs(Up[i + 1]), DN[i + 1]), s.row[static_cast<std::size_t>(i) + 1],
           L.uavgRatioP, L.usqRatioP, L.bedRatioP);
  } else {
    // The downstream neighbour of node c is the front, which is read through cell c. Front looks
    // up the same key, so both share endRow.
    Lookup(L, Key(L, std::fabs(UpC[i]), DC[i]), s.endRow, L.uavgRatioP, L.usqRatioP, L.bedRatioP);
  }
  const double uam = L.uam;
  if (i > 2) {
    // A copy, so that row[i-1] keeps the guess for that node's own key. This lookup uses the
    // node's new velocity, and its row may differ.
    int guess = s.row[static_cast<std::size_t>(i) - 1];
    Lookup(L, Key(L, std::fabs(L.upm), DN[i - 1]), guess, L.uavgRatioM, L.usqRatioM, L.bedRatioM);
  }
  const double kf = Key(L, Up[i], DN[i]);
  const double D = DN[i];
  const double P = ((-2 * L.gred) * (DC[i] - DC[i - 1])) / dxNode;
  // Still the value from before this sweep, while uam is already new. The nodes must therefore be
  // visited in ascending order.
  const double ua1 = Ua[i + 1];
  const double Adv = ((ua1 * ua1) * FluxShape(L.uavgRatioP, L.usqRatioP) * DN[i + 1] -
                      (uam * uam) * FluxShape(L.uavgRatioM, L.usqRatioM) * DN[i - 1]) /
                     (D * dxNode);
  const double Friction = -(L.TauYRho / D) * BilinearBedStress(L.bedRatio0, kf, L.r);
  double ua = (((G + P) + Friction) + Adv) * L.delt + UaO[i];
  // Grows with the curvature of the depth and vanishes where it is linear. Depths 1, 2, 1 give |1
  // - 4 + 1| / (4 + 1 + 1) = 1/3, times ArtVisc.
  const double smoothing = L.ArtVisc * std::fabs((DN[i + 1] - 2 * DN[i]) + DN[i - 1]) /
                           ((2 * std::fabs(DN[i]) + std::fabs(DN[i + 1])) + std::fabs(DN[i - 1]));
  ua = ua + smoothing * ((ua1 - 2 * ua) + uam);
  const double up = ua / L.uavgRatio0;
  Ua[i] = ua;
  Up[i] = up;
  L.uam = ua;
  L.upm = up;
  // Node i+1's own key is the downstream key just used, so its row is handed on instead of being
  // looked up again.
  L.uavgRatio0 = L.uavgRatioP;
  L.usqRatio0 = L.usqRatioP;
  L.bedRatio0 = L.bedRatioP;
}

// Has to run last: it reads Ua[c] and Up[c] as this sweep left them, and looks up its own row
// afresh.
void Front(BilinearLane& L, int N) {
  const int c = N - 1;
  const View1 X = L.X, Ua = L.Ua, Up = L.Up, UaO = L.UaO, DN = L.DN, DC = L.DC, UpC = L.UpC;
  BilinearLaneRun& s = *L.run;
  const double G = L.gred * BedSlopeAt(*L.ms, X[N]);
  const double dxNode = X[N] - X[c];
  Lookup(L, Key(L, std::fabs(UpC[c]), DC[c]), s.endRow, L.uavgRatio0, L.usqRatio0, L.bedRatio0);
  Lookup(L, Key(L, std::fabs(Up[c]), DN[c]), s.frontUpRow, L.uavgRatioM, L.usqRatioM, L.bedRatioM);
  const double kf = Key(L, Up[N], DC[c]);
  const double D = DC[c];
  // Positive because the depth beyond the front counts as zero: -2 * (0 - DC[c]) = 2 * DC[c].
  const double P = ((2 * L.gred) * DC[c]) / dxNode;
  const double Adv =
      (-((Ua[c] * Ua[c]) * FluxShape(L.uavgRatioM, L.usqRatioM) * DN[c])) / (D * dxNode);
  const double Friction = -(L.TauYRho / D) * BilinearBedStress(L.bedRatio0, kf, L.r);
  Ua[N] = (((G + P) + Friction) + Adv) * L.delt + UaO[N];
  Up[N] = Ua[N] / L.uavgRatio0;
}

template <int K>
void SweepLanes(BilinearLaneRun* const* runs) {
  BilinearLane L[K];
  // The node count of the first run serves all lanes, so the runs passed together must have the
  // same NMax.
  const int N = runs[0]->ms.NMax;
  const int c = N - 1;
  for (int l = 0; l < K; ++l) {
    ModelState& ms = runs[l]->ms;
    BilinearLane& a = L[l];
    a.X = ViewOf(ms.XNode);
    a.Ua = ViewOf(ms.Uavg);
    a.Up = ViewOf(ms.Uplug);
    a.UaO = ViewOf(ms.UavgOld);
    a.DN = ViewOf(ms.DNode);
    a.DC = ViewOf(ms.DCell);
    a.UpC = ViewOf(ms.UplugCell);
    a.ms = &ms;
    a.run = runs[l];
    a.gred = ms.gred;
    a.TauYRho = ms.TauYRho;
    a.GammaR = ms.GammaR;
    a.r = ms.r;
    a.delt = ms.delt;
    a.ArtVisc = ms.ArtVisc;
    a.segment = runs[l]->segment;
    Tail(a);
  }
  // With two nodes there is no interior, and the front follows directly on the tail.
  if (c >= 2) {
    for (int l = 0; l < K; ++l) {
      BilinearLane& a = L[l];
      // Node 2's upstream row is the one the tail found for its end cell. bedRatioM is left out,
      // as friction takes only the node's own bed ratio.
      a.uavgRatioM = a.uavgRatio0;
      a.usqRatioM = a.usqRatio0;
      Lookup(a, Key(a, std::fabs(a.Up[2]), a.DN[2]), a.run->row[2], a.uavgRatio0, a.usqRatio0,
             a.bedRatio0);
      a.uam = a.Ua[1];
      a.upm = a.Up[1];
    }
    for (int i = 2; i <= c; ++i) {
#pragma GCC unroll 8
      for (int l = 0; l < K; ++l) Interior(L[l], i, c);
    }
  }
  for (int l = 0; l < K; ++l) Front(L[l], N);
}

}  // namespace

// Turns the run-time count into a compile-time lane number. A count outside 1 to 8 sweeps nothing
// and reports nothing, so callers must split larger groups.
void SweepBilinearLanes(BilinearLaneRun* const* runs, int count) {
  switch (count) {
    case 1: SweepLanes<1>(runs); break;
    case 2: SweepLanes<2>(runs); break;
    case 3: SweepLanes<3>(runs); break;
    case 4: SweepLanes<4>(runs); break;
    case 5: SweepLanes<5>(runs); break;
    case 6: SweepLanes<6>(runs); break;
    case 7: SweepLanes<7>(runs); break;
    case 8: SweepLanes<8>(runs); break;
    default: break;
  }
}

}  // namespace dorv
