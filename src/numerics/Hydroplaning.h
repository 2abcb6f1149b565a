#pragma once
// What a run records of its head's hydroplaning (docs/model.md, "Hydroplaning"): all 0 unless
// the option is on and the head's Froude number has passed its threshold.

namespace dorv {

struct HydroplaningRecord {
  double length = 0;     // m, of the head hydroplaning in the step last taken; 0 when it did not
  double maxLength = 0;  // m, the longest of them
  double time = 0;       // min, the steps in which the head hydroplaned, in all
  double start = 0;      // min, the end of the first such step
  double travel = 0;     // m, the front's advance over those steps
};

}  // namespace dorv
