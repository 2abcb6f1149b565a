#pragma once
// The steps that both stepping schemes share: everything of a step but the sweep over the nodes.

#include <string>

#include "core/ModelState.h"
#include "core/RunHost.h"

namespace dorv {

// A raw one-based view of an array, for the sweeps: no bounds, no reloads of the owner.
struct View1 {
  double* p;
  double& operator[](int i) const { return p[i - 1]; }
};
inline View1 ViewOf(Array1& a) { return View1{a.data()}; }

// S2: the cell means of the start-of-step velocities and the node thicknesses.
void UpdateGeometry(ModelState& ms);

// S4: a front that moves backwards or too slowly ends the run once the deposit had its chance.
void TestOutOfGas(ModelState& ms, RunHost& host);

// S5 and S6: moves the nodes, keeps the old velocities, recomputes the cell thicknesses. With
// CheckSoundness it returns false when a value is not finite or a cell has no positive width.
bool MoveNodes(ModelState& ms);

// Stops the run as unsound at the current time and keeps the message in ms.Unsound.
void MarkUnsound(ModelState& ms);

// Keeps the first write failure, for the sheet at `path`, and stops the run. Reads errno.
void NoteWriteFault(ModelState& ms, const std::string& path);

// One front row / one profile block at the current time; a failure is noted as above.
void WriteFrontRowOrNote(ModelState& ms);
void WriteProfileOrNote(ModelState& ms);

// S7, when a front row is due: serves the user interface, then draws, shows and writes.
// False when the loop must be left at once because a stop was requested.
bool ServeOutputs(ModelState& ms, RunHost& host);

// S1 to S8, with `sweep` as S3; returns when the run is over.
template <class Sweep>
void StepUntilDone(ModelState& ms, RunHost& host, Sweep&& sweep) {
  do {
    ms.TotalTime = ms.TotalTime + ms.dt;
    UpdateGeometry(ms);
    sweep();
    TestOutOfGas(ms, host);
    if (!MoveNodes(ms)) {
      MarkUnsound(ms);
      return;
    }
    if (!((ms.fwt - ms.TotalTime) / ms.dt > 1)) {
      if (!ServeOutputs(ms, host)) return;
    }
  } while (!(ms.StopRun || ms.TotalTime >= ms.EndTime));
}

}  // namespace dorv
