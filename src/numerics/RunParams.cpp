#include "numerics/RunParams.h"

#include <cmath>

namespace dorv {

void SetRunParams(ModelState& ms) {
  ms.OutOfGas = false;
  ms.NMaxless1 = ms.NMax - 1;
  ms.dx = ms.InitLen / ms.NMaxless1;
  ms.delrho = (ms.RhoMud - ms.Rhoambient) / ms.RhoMud;
  ms.gred = ms.delrho * kGravity;
  ms.TauYRho = ms.TauY / ms.RhoMud;
  ms.tscale = std::sqrt(ms.InitLen / kGravity) / 60;
  // A short deposit collapses and stops sooner, so it is judged earlier and more leniently.
  if (ms.InitLen >= 10) {
    ms.earlytime = 2.0;
    ms.lateminvel = 0.1;
    ms.latetime = 5.0;
  } else {
    ms.earlytime = 0.5;
    ms.lateminvel = 0.02;
    ms.latetime = 2.0;
  }
}

}  // namespace dorv
