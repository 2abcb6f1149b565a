/*
 * Compares two runs by walking a table of member pointers, giving one check per measure in table
 * order.
 */
#include "results/StepCheck.h"

namespace dorv {

std::vector<MeasureCheck> CompareSteps(const RunEnd& full, const RunEnd& half) {
  const auto sound = [](const RunEnd& e) { return e.started && e.outcome != RunOutcome::Unsound; };
  if (!sound(full) || !sound(half)) return {};
  // TidyTables::Place writes these names as JSON keys, and kStepCheckMeasures repeats them.
  const struct {
    const char* name;
    double RunEnd::*measure;
  } kMeasures[] = {
      {"front_m", &RunEnd::frontLocation},
      {"runout_m", &RunEnd::runout},
      {"stop_time_min", &RunEnd::stopTime},
      {"max_final_depth_m", &RunEnd::maxFinalDepth},
  };
  std::vector<MeasureCheck> checks;
  for (const auto& m : kMeasures) {
    const double a = full.*m.measure;
    const double b = half.*m.measure;
    // With a = 10 and b = 9, the difference is 1 and the extrapolated value 8.
    checks.push_back({m.name, a, b, a - b, b + (b - a)});
  }
  return checks;
}

}  // namespace dorv
