#include "results/StepCheck.h"

#include <cmath>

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
    checks.push_back({m.name, a, b, a - b, b + (b - a), StepErrorOfDifference(a - b)});
  }
  return checks;
}

std::vector<MeasureCheck> CompareSteps(const RunEnd& full, const RunEnd& half,
                                       const RunEnd& quarter) {
  if (!Sound(quarter)) return {};
  std::vector<MeasureCheck> checks = CompareSteps(full, half);
  for (std::size_t k = 0; k < checks.size(); ++k) {
    MeasureCheck& c = checks[k];
    const double d1 = c.difference;
    c.quarterStep = quarter.*kMeasures[k].measure;
    const double d2 = c.halfStep - c.quarterStep;
    const double shrink = d2 / d1;
    if (!(shrink > 0 && shrink < 1)) {
      c.order = NAN;
      continue;
    }
    // d1 / (1 - 2^-p) with 2^-p = d2 / d1.
    c.order = std::log2(d1 / d2);
    c.error = d1 * d1 / (d1 - d2);
    c.extrapolated = c.value - c.error;
  }
  return checks;
}

}  // namespace dorv
