// The step check's estimated error against the error itself, as a run at a much smaller step
// shows it: on the example deposit, whose implicit runs converge at first order in the step.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <string>
#include <variant>

#include "RunTestSupport.h"
#include "results/StepCheck.h"
#include "run/RunCase.h"
#include "setup/ParamFile.h"
#include "setup/Validation.h"

namespace dorv {
namespace {

RunInputs Example() {
  const std::string param = std::string(DORV_SOURCE_DIR) + "/examples/hb/dorvparm.prm";
  InputTexts in;
  EXPECT_EQ(LoadParam(param, in).itemsRead, 16);
  in.BedFile = std::string(DORV_SOURCE_DIR) + "/" + in.BedFile;  // named from the tree's top
  auto parsed = ParseInputs(in, false);
  EXPECT_TRUE(std::holds_alternative<RunInputs>(parsed));
  return std::get<RunInputs>(parsed);
}

RunResult RunAt(RunInputs inputs, double fraction) {
  inputs.DeltaT *= fraction;
  RunOptions options;
  options.writeSheets = false;
  options.scheme = SchemeVariant::Implicit;
  dorvtest::FakeHost host;
  return RunCase(inputs, options, host);
}

TEST(StepError, EstimateHoldsWithinAFactorOfOneAndAHalfAgainstARunAtAnEighthOfTheStep) {
  const RunInputs example = Example();
  // Side by side: the eighth alone is eight runs' worth of steps.
  std::future<RunResult> runs[4];
  const double fractions[] = {1, 0.5, 0.25, 0.125};
  for (int k = 0; k < 4; ++k)
    runs[k] = std::async(std::launch::async, RunAt, example, fractions[k]);
  const RunResult full = runs[0].get(), half = runs[1].get(), quarter = runs[2].get(),
                  eighth = runs[3].get();
  for (const RunResult* r : {&full, &half, &quarter, &eighth})
    ASSERT_EQ(r->outcome, RunOutcome::Complete) << r->message;

  const std::vector<MeasureCheck> firstOrder = CompareSteps(full, half);
  const std::vector<MeasureCheck> observed = CompareSteps(full, half, quarter);
  ASSERT_EQ(firstOrder.size(), 4u);
  ASSERT_EQ(observed.size(), 4u);
  // The front and the runout move with the step; the run ends at its end time whatever the
  // step, and the greatest thickness moves by too little beside its rounding to judge.
  for (int k : {0, 1}) {
    SCOPED_TRACE(firstOrder[k].name);
    const double value = firstOrder[k].value;
    const double atEighth = k == 0 ? eighth.frontLocation : eighth.runout;
    // The error as the eighth shows it (it leaves an eighth of it, at first order).
    const double error = value - atEighth;
    ASSERT_NE(error, 0);
    for (const MeasureCheck* c : {&firstOrder[k], &observed[k]}) {
      EXPECT_NEAR(c->value - c->extrapolated, c->error, 1e-12 * std::fabs(c->value));
      const double ratio = c->error / error;
      EXPECT_GT(ratio, 1 / 1.5) << c->error << " against " << error;
      EXPECT_LT(ratio, 1.5) << c->error << " against " << error;
    }
    // The difference alone is about half the error, the misreading the estimate replaces.
    EXPECT_LT(firstOrder[k].difference / error, 0.75);
    EXPECT_EQ(firstOrder[k].error, 2 * firstOrder[k].difference);
    EXPECT_GT(observed[k].order, 0.5);
    EXPECT_LT(observed[k].order, 1.5);
  }
}

}  // namespace
}  // namespace dorv
