/*
 * Carries out the parts of a time step around the sweep over the nodes, and keeps the first write
 * fault of a run. StepUntilDone calls UpdateGeometry, the sweep, TestOutOfGas and MoveNodes in
 * that order, then ServeOutputs when a front row is due. They all work on the one ModelState,
 * where cell j lies between nodes j and j + 1, and they ask for the end of the run through
 * StopRun.
 */
#include "core/Stepping.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "results/NumberFormat.h"
#include "results/ResultFiles.h"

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
  // Linear interpolation between the cell centres, so each thickness is weighted by the width of
  // the other cell: nodes at 0, 1 and 4 with thicknesses 4 and 1 give (3 * 4 + 1 * 1) / 4 = 3.25.
  for (int i = 2; i <= c; ++i) {
    DN[i] = ((X[i + 1] - X[i]) * DC[i - 1] + (X[i] - X[i - 1]) * DC[i]) / (X[i + 1] - X[i - 1]);
  }
  DN[1] = 0;
  DN[N] = 0;
}

namespace {

void OutOfGas(ModelState& ms, RunHost& host) {
  host.ShowStatus(kStatusOutOfGas);
  ms.ProgStat = kStatusOutOfGas;
  ms.StopRun = true;
}

template <bool kCheck>
bool MoveAndResize(ModelState& ms) {
  const int N = ms.NMax;
  const int c = ms.NMaxless1;
  const double delt = ms.delt;
  const View1 X = ViewOf(ms.XNode), Ua = ViewOf(ms.Uavg), Up = ViewOf(ms.Uplug);
  const View1 UaO = ViewOf(ms.UavgOld), UpO = ViewOf(ms.UplugOld);
  const View1 DC = ViewOf(ms.DCell), Vol = ViewOf(ms.VolCell);
  // Accumulated without branches: NaN fails every comparison, so !(|v| <= max) catches it too.
  bool bad = false;
  for (int i = 1; i <= N; ++i) {
    X[i] = Ua[i] * delt + X[i];
    UaO[i] = Ua[i];
    UpO[i] = Up[i];
    if constexpr (kCheck) {
      bad |= !(std::fabs(X[i]) <= DBL_MAX);
      bad |= !(std::fabs(Ua[i]) <= DBL_MAX);
      bad |= !(std::fabs(Up[i]) <= DBL_MAX);
    }
  }
  // Needs all nodes moved first, as a width takes both ends. The cell's volume is kept, so a
  // narrower cell becomes thicker.
  for (int j = 1; j <= c; ++j) {
    const double width = X[j + 1] - X[j];
    DC[j] = Vol[j] / width;
    if constexpr (kCheck) {
      bad |= !(width > 0);
      bad |= !(std::fabs(DC[j]) <= DBL_MAX);
    }
  }
  return !bad;
}

}  // namespace

void TestOutOfGas(ModelState& ms, RunHost& host) {
  const int N = ms.NMax;
  // Negated so that a NaN counts as backwards too. MoveNodes comes later, so a reset velocity is
  // the one that moves the front.
  if (!(ms.Uavg[N] >= 0)) {
    // While the deposit is still collapsing the front is reset, not stopped.
    if (!(ms.TotalTime > ms.earlytime)) {
      ms.Uavg[N] = 1.01e-10;
    } else {
      OutOfGas(ms, host);
    }
  }
  if (!(ms.Uavg[N] >= ms.lateminvel) && ms.TotalTime > ms.latetime) OutOfGas(ms, host);
}

bool MoveNodes(ModelState& ms) {
  return ms.CheckSoundness ? MoveAndResize<true>(ms) : MoveAndResize<false>(ms);
}

void MarkUnsound(ModelState& ms) {
  ms.Unsound = "Run became unstable at " + FormatPattern(ms.TotalTime, "#0.0000") +
               " min: a node overtook its neighbour or a value is no longer a finite number.  "
               "A smaller time step (try Calculate Time Step) or more nodes is the usual remedy.";
  ms.StopRun = true;
}

void NoteWriteFault(ModelState& ms, const std::string& path) {
  const int err = errno != 0 ? errno : EIO;
  if (ms.WriteFault.empty()) {
    ms.WriteFault = "Could not write the result file " + path + ": " + std::strerror(err);
  }
  ms.StopRun = true;
}

void WriteFrontRowOrNote(ModelState& ms) {
  // Cleared so that NoteWriteFault does not report an older error.
  errno = 0;
  if (!WriteFrontRow(ms)) NoteWriteFault(ms, ms.frntfname);
}

void WriteProfileOrNote(ModelState& ms) {
  errno = 0;
  if (!WriteProfile(ms)) NoteWriteFault(ms, ms.outfname);
}

bool ServeOutputs(ModelState& ms, RunHost& host) {
  host.ProcessPendingEvents();
  if (ms.StopRun) return false;
  if (ms.ShowGraph) host.PlotProfile(ms);
  host.ShowReadouts(ms);
  WriteFrontRowOrNote(ms);
  ms.fwt = ms.fwf + ms.fwt;
  // Due up to one step early: with dt 0.25 and owt 1 the quotient is 2 at time 0.5, not yet due,
  // and 1 at 0.75, where the profile is written.
  if (!((ms.owt - ms.TotalTime) / ms.dt > 1)) {
    WriteProfileOrNote(ms);
    ms.owt = ms.owf + ms.owt;
  }
  return true;
}

}  // namespace dorv
