#pragma once
// A stepping scheme, prepared for one run on the laid-out deposit.

#include <cstdint>

#include "numerics/ModelState.h"
#include "numerics/Stepping.h"

namespace dorv {

class Scheme {
 public:
  virtual ~Scheme() = default;
  // The node update of one step: new velocities at every node from the start-of-step state and
  // the cell means.
  virtual void Sweep(ModelState& ms) = 0;
  // Whole time steps with this sweep, as StepWith takes them.
  virtual StepPause Step(ModelState& ms, std::int64_t budget) = 0;
};

}  // namespace dorv
