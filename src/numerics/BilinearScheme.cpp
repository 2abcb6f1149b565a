// One explicit sweep, tail to front, of the bilinear equation for Uavg, with the artificial
// viscosity, and Uplug from the table's ratio (docs/model.md). Each formula keeps the operation
// order of PlainSweepBilinear (tests/numerics/PlainSweeps.cpp), which gives the reference model's
// results digit for digit; the remembered table rows must keep that bit for bit.
#include "numerics/BilinearScheme.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "numerics/BedSlope.h"
#include "numerics/BilinearTables.h"
#include "numerics/Stepping.h"

namespace dorv {

namespace {

// Row guesses for the lookups, kept from step to step: a node's keys change little in a step.
struct BilinearScratch {
  explicit BilinearScratch(int nodes) : row(static_cast<std::size_t>(nodes) + 1, 1) {}
  std::vector<int> row;      // own lookup of interior node i, at row[i]
  int tailRow = 1;           // the tail's own lookup, also node 2's upstream one
  int tailDownRow = 1;       // the tail's downstream lookup
  int endRow = 1;            // the front cell: node NMax-1's downstream and the front's own lookup
  int frontUpRow = 1;        // the front's upstream lookup
  std::int32_t segment = 1;  // bed segment of node 2 in the last sweep
};

void SweepBilinear(ModelState& ms, BilinearScratch& scratch) {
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
  const auto FluxShape = [](double uavgRatio, double usqRatio) {
    return 1 - usqRatio / (uavgRatio * uavgRatio);
  };
  const auto Lookup = [&ms](double x, int& row, double& uavgRatio, double& usqRatio,
                            double& bedRatio) {
    LookupBilinearNear(ms, x, row, uavgRatio, usqRatio, bedRatio);
  };
  double uavgRatio0, usqRatio0, bedRatio0;  // own row; usqRatio0 is not needed
  double uavgRatioM, usqRatioM, bedRatioM;  // upstream row; bedRatioM is not needed
  double uavgRatioP, usqRatioP, bedRatioP;  // downstream row; bedRatioP is not needed
  double dxNode = 0;

  {  // the tail
    const double G = gred * BedSlopeAt(ms, X[1]);
    dxNode = X[2] - X[1];
    Lookup(key(std::fabs(UpC[1]), DC[1]), scratch.tailRow, uavgRatio0, usqRatio0, bedRatio0);
    // The tail's downstream key is formed from the averaged velocity.
    Lookup(key(std::fabs(Ua[2]), DN[2]), scratch.tailDownRow, uavgRatioP, usqRatioP, bedRatioP);
    const double kf = key(Up[1], DC[1]);
    const double D = DC[1];
    const double P = ((-2 * gred) * DC[1]) / dxNode;
    const double Adv = ((Ua[2] * Ua[2]) * FluxShape(uavgRatioP, usqRatioP) * DN[2]) / (D * dxNode);
    const double Friction = -(TauYRho / D) * BilinearBedStress(bedRatio0, kf, r);
    Ua[1] = (((G + P) + Friction) + Adv) * delt + UaO[1];
    Up[1] = Ua[1] / uavgRatio0;
  }

  if (c >= 2) {
    // Node 2's upstream key is the tail's own: the end cell's.
    uavgRatioM = uavgRatio0;
    usqRatioM = usqRatio0;
    // Node i's own key is node i-1's downstream one, so each is looked up once.
    Lookup(key(std::fabs(Up[2]), DN[2]), scratch.row[2], uavgRatio0, usqRatio0, bedRatio0);
    // Node i-1's new velocities, carried from node to node: the chain of the sweep.
    double uam = Ua[1];
    double upm = Up[1];
    SweepGravity gravity(ms, scratch.segment);
    for (int i = 2; i <= c; ++i) {
      const double G = gravity.At(i);
      dxNode = X[i + 1] - X[i - 1];
      // A neighbour that is an end node is read through its end cell.
      if (i < c) {
        Lookup(key(std::fabs(Up[i + 1]), DN[i + 1]), scratch.row[i + 1], uavgRatioP, usqRatioP,
               bedRatioP);
      } else {
        Lookup(key(std::fabs(UpC[i]), DC[i]), scratch.endRow, uavgRatioP, usqRatioP, bedRatioP);
      }
      if (i > 2) {
        int guess = scratch.row[i - 1];
        Lookup(key(std::fabs(upm), DN[i - 1]), guess, uavgRatioM, usqRatioM, bedRatioM);
      }
      const double kf = key(Up[i], DN[i]);
      const double D = DN[i];
      const double P = ((-2 * gred) * (DC[i] - DC[i - 1])) / dxNode;
      const double ua1 = Ua[i + 1];
      const double Adv = ((ua1 * ua1) * FluxShape(uavgRatioP, usqRatioP) * DN[i + 1] -
                          (uam * uam) * FluxShape(uavgRatioM, usqRatioM) * DN[i - 1]) /
                         (D * dxNode);
      const double Friction = -(TauYRho / D) * BilinearBedStress(bedRatio0, kf, r);
      double ua = (((G + P) + Friction) + Adv) * delt + UaO[i];

      const double smoothing =
          ArtVisc * std::fabs((DN[i + 1] - 2 * DN[i]) + DN[i - 1]) /
          ((2 * std::fabs(DN[i]) + std::fabs(DN[i + 1])) + std::fabs(DN[i - 1]));
      ua = ua + smoothing * ((ua1 - 2 * ua) + uam);
      const double up = ua / uavgRatio0;
      Ua[i] = ua;
      Up[i] = up;
      uam = ua;
      upm = up;
      uavgRatio0 = uavgRatioP;
      usqRatio0 = usqRatioP;
      bedRatio0 = bedRatioP;
    }
  }

  {  // the front
    const double G = gred * BedSlopeAt(ms, X[N]);
    dxNode = X[N] - X[c];
    Lookup(key(std::fabs(UpC[c]), DC[c]), scratch.endRow, uavgRatio0, usqRatio0, bedRatio0);
    Lookup(key(std::fabs(Up[c]), DN[c]), scratch.frontUpRow, uavgRatioM, usqRatioM, bedRatioM);
    const double kf = key(Up[N], DC[c]);
    const double D = DC[c];
    const double P = ((2 * gred) * DC[c]) / dxNode;
    const double Adv =
        (-((Ua[c] * Ua[c]) * FluxShape(uavgRatioM, usqRatioM) * DN[c])) / (D * dxNode);
    const double Friction = -(TauYRho / D) * BilinearBedStress(bedRatio0, kf, r);
    Ua[N] = (((G + P) + Friction) + Adv) * delt + UaO[N];
    Up[N] = Ua[N] / uavgRatio0;
  }
}

class BilinearScheme final : public Scheme {
 public:
  explicit BilinearScheme(ModelState& ms) : scratch_(ms.NMax) {}
  void Sweep(ModelState& ms) override { SweepBilinear(ms, scratch_); }
  StepPause Step(ModelState& ms, std::int64_t budget) override {
    return StepWith(ms, budget, checkSoundness, [&] { SweepBilinear(ms, scratch_); });
  }

 private:
  BilinearScratch scratch_;
};

}  // namespace

std::unique_ptr<Scheme> PrepareBilinearScheme(ModelState& ms) {
  ms.r = ms.HBExp;
  BuildBilinearTables(ms);
  return std::make_unique<BilinearScheme>(ms);
}

}  // namespace dorv
