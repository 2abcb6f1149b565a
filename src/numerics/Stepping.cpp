// The shared step: cell means, node thicknesses by interpolation between cell centres, the
// out-of-gas test, and nodes moved at Uavg with each cell's volume kept (docs/model.md). The
// order of floating-point operations is fixed on purpose, so that the sheets match the reference
// model digit for digit; taking two nodes at a time changes no bit of any result.
#include "numerics/Stepping.h"

#include <cfloat>
#include <cmath>

#include "numerics/Scheme.h"

namespace dorv {

void UpdateGeometry(ModelState& ms) {
  const int N = ms.NMax;
  const int c = ms.NMaxless1;
  const View1 X = ViewOf(ms.XNode), Ua = ViewOf(ms.Uavg), Up = ViewOf(ms.Uplug);
  const View1 DN = ViewOf(ms.DNode), DC = ViewOf(ms.DCell);
  const View1 UaC = ViewOf(ms.UavgCell), UpC = ViewOf(ms.UplugCell);
  for (int j = 1; j <= c; ++j) {
    UaC[j] = (Ua[j + 1] + Ua[j]) * 0.5;
    UpC[j] = (Up[j + 1] + Up[j]) * 0.5;
  }
  for (int i = 2; i <= c; ++i) {
    DN[i] = ((X[i + 1] - X[i]) * DC[i - 1] + (X[i] - X[i - 1]) * DC[i]) / (X[i + 1] - X[i - 1]);
  }
  DN[1] = 0;
  DN[N] = 0;
}

namespace {

template <bool kCheck>
bool MoveAndResize(ModelState& ms) {
  const int N = ms.NMax;
  const int c = ms.NMaxless1;
  const double delt = ms.delt;
  const View1 X = ViewOf(ms.XNode), Ua = ViewOf(ms.Uavg), Up = ViewOf(ms.Uplug);
  const View1 UaO = ViewOf(ms.UavgOld), UpO = ViewOf(ms.UplugOld);
  const View1 DC = ViewOf(ms.DCell), Vol = ViewOf(ms.VolCell);
  // Checked without branches, two nodes at a time. v - v is +0 for a finite v and NaN for an
  // infinite or undefined one, so the probe stays +0 until a value is not finite. A NaN width
  // has a node that is not finite, so the narrowest width may pass NaN by.
  Pair probe = Splat(0);
  Pair narrowest = Splat(HUGE_VAL);
  bool badOne = false;
  int i = 1;
  for (; i + 1 <= N; i += 2) {
    const Pair ua = LoadPair(Ua.p, i);
    const Pair up = LoadPair(Up.p, i);
    const Pair x = ua * delt + LoadPair(X.p, i);
    StorePair(X.p, i, x);
    StorePair(UaO.p, i, ua);
    StorePair(UpO.p, i, up);
    if constexpr (kCheck) probe = probe + (((x - x) + (ua - ua)) + (up - up));
  }
  for (; i <= N; ++i) {
    X[i] = Ua[i] * delt + X[i];
    UaO[i] = Ua[i];
    UpO[i] = Up[i];
    if constexpr (kCheck) {
      badOne |= !(std::fabs(X[i]) <= DBL_MAX);
      badOne |= !(std::fabs(Ua[i]) <= DBL_MAX);
      badOne |= !(std::fabs(Up[i]) <= DBL_MAX);
    }
  }
  int j = 1;
  for (; j + 1 <= c; j += 2) {
    const Pair width = LoadPair(X.p, j + 1) - LoadPair(X.p, j);
    const Pair d = LoadPair(Vol.p, j) / width;
    StorePair(DC.p, j, d);
    if constexpr (kCheck) {
      probe = probe + (d - d);
      narrowest = width < narrowest ? width : narrowest;
    }
  }
  for (; j <= c; ++j) {
    const double width = X[j + 1] - X[j];
    DC[j] = Vol[j] / width;
    if constexpr (kCheck) {
      badOne |= !(width > 0);
      badOne |= !(std::fabs(DC[j]) <= DBL_MAX);
    }
  }
  if constexpr (kCheck) {
    badOne |= !(probe[0] == 0 && probe[1] == 0);
    badOne |= !(narrowest[0] > 0 && narrowest[1] > 0);
  }
  return !badOne;
}

}  // namespace

void TestOutOfGas(ModelState& ms) {
  const int N = ms.NMax;
  if (!(ms.Uavg[N] >= 0)) {
    // While the deposit is still collapsing the front is reset, not stopped.
    if (!(ms.TotalTime > ms.earlytime)) {
      ms.Uavg[N] = 1.01e-10;
    } else {
      ms.OutOfGas = true;
    }
  }
  if (!(ms.Uavg[N] >= ms.lateminvel) && ms.TotalTime > ms.latetime) ms.OutOfGas = true;
}

bool MoveNodes(ModelState& ms, bool checkSoundness) {
  return checkSoundness ? MoveAndResize<true>(ms) : MoveAndResize<false>(ms);
}

const char* StopReasonKey(StopReason reason) {
  switch (reason) {
    case StopReason::EndTime: return "end_time";
    case StopReason::FrontSlowed: return "front_slowed";
    case StopReason::AtRest: return "at_rest";
    case StopReason::EnergyQuiet: return "energy_quiet";
    case StopReason::Settled: return "settled";
    case StopReason::Stopped: return "stopped";
    case StopReason::Unsound: return "unsound";
    case StopReason::ResultFile: return "result_file_failed";
    case StopReason::NotRun: return "";
  }
  return "";
}

}  // namespace dorv
