#include "numerics/BilinearTables.h"

#include <cmath>

namespace dorv {

namespace {

constexpr int kLevels = 51;
constexpr double kBedRatioTolerance = 1.01e-10;
// Near the smallest keys rounding noise is as large as the tolerance and the bed ratio can
// alternate between two values for ever; the last value is as good as either.
constexpr int kMaxPasses = 1000;

}  // namespace

void BuildBilinearTables(ModelState& ms) {
  const double r = ms.r;
  FixedArray1<kLevels> Eta, Gam, GamSum, Vel;
  const double dEta = 1.0 / 50;
  for (int i = 1; i <= kLevels; ++i) Eta[i] = (i - 1) * dEta;

  ms.BLKey[1] = 1.0e-6;
  for (int j = 2; j <= kBLRows; ++j) ms.BLKey[j] = ms.BLKey[j - 1] * 1.6;

  for (int j = 1; j <= kBLRows; ++j) {
    const double X = ms.BLKey[j];
    double sBed = 2.0;  // the Newtonian parabolic profile
    double Vsurf = 0;
    for (int pass = 1;; ++pass) {
      const double Kbed = (X * sBed + 1) - 1 / (r * sBed * X + 1);
      for (int i = 1; i <= kLevels; ++i) {
        // The shear rate at which the law gives the stress of this level.
        const double T = (1 - Eta[i]) * Kbed;
        const double Bc = (1 / r + 1) - T;
        Gam[i] = 0.5 * std::sqrt(Bc * Bc + (1 - Eta[i]) * (4 / r) * Kbed) -
                 ((r + 1) - (1 - Eta[i]) * r * Kbed) / (2 * r);
      }
      double inner = 0;
      for (int i = 2; i <= kLevels - 1; ++i) inner = inner + Gam[i];
      Vsurf = ((Gam[kLevels] + Gam[1]) + 2 * inner) * dEta / 2;
      const double next = Gam[1] / Vsurf;
      const bool again = std::fabs(next - sBed) > kBedRatioTolerance;
      sBed = next;
      if (!again || pass >= kMaxPasses) break;
    }
    ms.BLBedRatio[j] = sBed;

    GamSum[2] = Gam[2];
    Vel[2] = (Gam[2] + Gam[1]) * 0.5 * dEta;
    for (int i = 3; i <= kLevels; ++i) {
      GamSum[i] = GamSum[i - 1] + Gam[i];
      Vel[i] = ((Gam[i] + Gam[1]) + 2 * GamSum[i - 1]) * 0.5 * dEta;
    }
    double sumV = 0;
    double sumV2 = 0;
    for (int i = 2; i <= kLevels - 1; ++i) {
      sumV = sumV + Vel[i];
      sumV2 = sumV2 + Vel[i] * Vel[i];
    }
    const double Vmean = (2 * sumV + Vel[kLevels]) * dEta / 2;
    const double V2mean = (Vel[kLevels] * Vel[kLevels] + 2 * sumV2) * dEta / 2;
    ms.BLUavgRatio[j] = Vmean / Vsurf;
    ms.BLUsqRatio[j] = V2mean / (Vsurf * Vsurf);
  }
}

}  // namespace dorv
