/*
 * Compares a run with repeats at smaller time steps, measure by measure. The two-run form fills
 * each check; the three-run form calls it, then replaces the order, the error and the extrapolated
 * value.
 */
#include "results/StepCheck.h"

#include "stats/Richardson.h"

namespace dorv {

namespace {

bool Sound(const RunEnd& e) { return e.started && e.outcome != RunOutcome::Unsound; }

struct Measure {
  const char* name;
  double RunEnd::*measure;
};
constexpr Measure kMeasures[] = {
    {"front_m", &RunEnd::frontLocation},
    {"runout_m", &RunEnd::runout},
    {"stop_time_min", &RunEnd::stopTime},
    {"max_final_depth_m", &RunEnd::maxFinalDepth},
};

}  // namespace

std::vector<MeasureCheck> CompareSteps(const RunEnd& full, const RunEnd& half) {
  if (!Sound(full) || !Sound(half)) return {};
  std::vector<MeasureCheck> checks;
  for (const Measure& m : kMeasures) {
    const double a = full.*m.measure;
    const double b = half.*m.measure;
    const StepEstimate e = FirstOrderEstimate(a, b);
    checks.push_back({m.name, a, b, e.difference, e.extrapolated, e.error});
  }
  return checks;
}

std::vector<MeasureCheck> CompareSteps(const RunEnd& full, const RunEnd& half,
                                       const RunEnd& quarter) {
  if (!Sound(quarter)) return {};
  std::vector<MeasureCheck> checks = CompareSteps(full, half);
  for (std::size_t k = 0; k < checks.size(); ++k) {
    MeasureCheck& c = checks[k];
    // The two-run form adds one check per table entry in order, so k is the same measure in both
    // lists. If either of its runs was not sound the list is empty and the loop does nothing.
    c.quarterStep = quarter.*kMeasures[k].measure;
    const StepEstimate e = ObservedOrderEstimate(c.value, c.halfStep, c.quarterStep);
    c.order = e.order;
    c.error = e.error;
    c.extrapolated = e.extrapolated;
  }
  return checks;
}

}  // namespace dorv
