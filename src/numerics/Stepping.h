#pragma once
// The time step that every scheme shares: the clock, the cell means, the scheme's sweep over the
// nodes, the out-of-gas test and the move of the nodes. What a run does between steps (outputs,
// the user, the result files) is not here. Mass conservation on the Lagrangian cells and the
// out-of-gas test are in docs/model.md. There is no plain twin in tests/numerics/PlainSweeps.cpp:
// the twin tests run these functions on both sides, and the independent reference model
// (tests/reference/reference_model.py) steps the same way. The order of floating-point
// operations is fixed on purpose: the sheets match that model digit for digit.

#include <cstdint>

#include "numerics/Array1.h"
#include "numerics/ModelState.h"
#include "numerics/PairOps.h"

namespace dorv {

inline View1 ViewOf(Array1& a) { return View1{a.data()}; }

// The cell means of the start-of-step velocities and the node thicknesses.
void UpdateGeometry(ModelState& ms);

// A front that moves backwards or too slowly sets ms.OutOfGas once the deposit had its chance.
void TestOutOfGas(ModelState& ms);

// Moves the nodes, keeps the old velocities, recomputes the cell thicknesses. With
// `checkSoundness` it returns false when a value is not finite or a cell has no positive width.
bool MoveNodes(ModelState& ms, bool checkSoundness = true);

// Why the stepping paused.
enum class StepPause {
  RowDue,    // a front row is due at the current time
  OutOfGas,  // ms.OutOfGas: the run ends
  Unsound,   // a value is not finite or a cell turned inside out: the run ends at once
  EndTime,   // the end time is reached
  Budget,    // the given number of steps was taken
};

// Whole time steps until one of the pauses above; the first that applies after a step is given.
// Nothing is allocated.
template <class Sweep>
StepPause StepWith(ModelState& ms, std::int64_t budget, bool checkSoundness, Sweep&& sweep) {
  for (std::int64_t k = 0; k < budget; ++k) {
    ms.TotalTime = ms.TotalTime + ms.dt;
    UpdateGeometry(ms);
    sweep();
    TestOutOfGas(ms);
    if (!MoveNodes(ms, checkSoundness)) return StepPause::Unsound;
    if (!((ms.fwt - ms.TotalTime) / ms.dt > 1)) return StepPause::RowDue;
    if (ms.OutOfGas) return StepPause::OutOfGas;
    if (ms.TotalTime >= ms.EndTime) return StepPause::EndTime;
  }
  return StepPause::Budget;
}

}  // namespace dorv
