#pragma once
// Ready-made inputs for the numerics' tests.

#include "numerics/ModelState.h"

namespace dorvtest {

// A Bingham deposit 100 m long on a steady slope, as the input form would hand it over.
inline dorv::ModelState SampleState() {
  dorv::ModelState ms;
  ms.XTail = 0;
  ms.InitLen = 100;
  ms.Dmax = 10;
  ms.GammaR = 5;
  ms.HBExp = 1;
  ms.TauY = 10;
  ms.RhoMud = 1600;
  ms.Rhoambient = 1000;
  ms.ArtVisc = 0.005;
  ms.NMax = 21;
  ms.delt = 0.01;
  ms.EndTime = 0.1;
  ms.owf = 0.1;
  ms.fwf = ms.owf / 20;
  return ms;
}

}  // namespace dorvtest
