#pragma once
// A thread of a sweep that steps several cases together in lanes (numerics/LaneStepping.h), each
// case prepared and finished as RunOne does, so that its sheets and row are those of the case
// run alone.

#include <chrono>
#include <functional>

#include "numerics/ModelState.h"
#include "run/RunCase.h"
#include "run/RunHost.h"
#include "study/Summary.h"
#include "study/SweepPlan.h"

namespace dorv::study {

struct RunSettings;

// Shows nothing; stops when the sweep stops.
class SweepHost final : public QuietHost {
 public:
  explicit SweepHost(const std::function<bool()>& stopAsked) : stopAsked_(stopAsked) {}

  bool ProcessPendingEvents() override { return stopAsked_(); }

 private:
  const std::function<bool()>& stopAsked_;
};

// A case on its way through RunOne: its row so far, its inputs and options.
struct CaseStart {
  std::chrono::steady_clock::time_point start;
  Row row;
  RunInputs inputs;
  RunOptions options;
};

// The case's inputs and options, its sheets' folder made. False: the row is final already (the
// case refused, or its folder not made).
bool StartOne(const SweepPlan& plan, const Case& c, const RunSettings& settings, CaseStart& s);
// The row of the run's result (and of its step check, run here at half the step); `ms` holds
// the run's final state.
Row FinishOne(const SweepPlan& plan, CaseStart& s, const RunResult& result, RunHost& host,
              const ModelState& ms);

// Takes cases with `take` (nullptr: none left, or the sweep stops) and steps up to `lanes` of
// them together (0: up to BestLanes of their kind together, in as many groups as kMostLanes
// cases make), refilling a lane as soon as its case ends; hands each row on with `handOn`.
void RunInLanes(const SweepPlan& plan, const RunSettings& settings, int lanes,
                const std::function<bool()>& stopAsked, const std::function<const Case*()>& take,
                const std::function<void(const Row&)>& handOn);

}  // namespace dorv::study
