#pragma once
// A stepping scheme, prepared for one run on the laid-out deposit.

#include <cstdint>

#include "numerics/ModelState.h"
#include "numerics/Stepping.h"

namespace dorv {

// Why a run ended.
enum class StopReason {
  EndTime,      // the end time was reached
  FrontSlowed,  // the front moved backwards or slowed below the out-of-gas velocity
  AtRest,       // no node moved in two steps (implicit yield scheme)
  EnergyQuiet,  // the kinetic energy stayed near nothing for a while (implicit yield scheme)
  Settled,      // quiet, and the travel still to come within the rest tolerance (implicit yield)
  Stopped,      // the host asked for a stop
  Unsound,      // a value became undefined or a cell turned inside out
  ResultFile,   // a result file could not be written
  NotRun,       // refused, or a file failed before the first step
};

// "end_time", "front_slowed", "at_rest", "energy_quiet", "settled", "stopped", "unsound",
// "result_file_failed", "" (not run).
const char* StopReasonKey(StopReason reason);

class Scheme {
 public:
  virtual ~Scheme() = default;
  // Stop as soon as a value turns non-finite or a cell turns inside out.
  bool checkSoundness = true;
  // A deposit that has settled ends the run: the travel still to come (RemainingTravel) within
  // restMetres, or restShare of the runout. Both 0: no such test. The implicit scheme's only.
  double restMetres = 0;
  double restShare = 0;
  // The node update of one step: new velocities at every node from the start-of-step state and
  // the cell means.
  virtual void Sweep(ModelState& ms) = 0;
  // Whole time steps with this sweep, as StepWith takes them.
  virtual StepPause Step(ModelState& ms, std::int64_t budget) = 0;
  // Which test set ms.OutOfGas.
  virtual StopReason OutOfGasReason() const { return StopReason::FrontSlowed; }
};

}  // namespace dorv
