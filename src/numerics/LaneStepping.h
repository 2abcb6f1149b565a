#pragma once
// Several independent runs stepped together, node by node: the sweep of one run waits at every
// node on its quotients from the node before, so the same node of a few other runs fills those
// waits (docs/performance.md). Each lane does exactly the arithmetic of its run stepped alone by
// its scheme (HBScheme, BilinearScheme), in the same order, so that its results are the same bit
// for bit.

#include <cstdint>
#include <memory>

#include "numerics/ModelState.h"
#include "numerics/Rheology.h"
#include "numerics/Stepping.h"

namespace dorv {

// Runs stepped together at most.
inline constexpr int kMostLanes = 8;

// Which lane sweep steps a run. Runs of the same kind and node count can share a group.
enum class LaneKind {
  None,      // no lane sweep: the run steps alone (the implicit scheme)
  HBUnit,    // Herschel-Bulkley with a unit exponent
  HBPower,   // Herschel-Bulkley with any other exponent
  Bilinear,  // the bilinear rheology
};

LaneKind LaneKindOf(Rheology rheology, SchemeVariant variant, double exponent);

// The runs of a kind stepped together fastest on the development machine (docs/performance.md);
// 1 for LaneKind::None.
int BestLanes(LaneKind kind);

// What a lane keeps of one run: its scratch, allocated once when the run starts.
class LaneRun {
 public:
  virtual ~LaneRun() = default;
  LaneRun(const LaneRun&) = delete;
  LaneRun& operator=(const LaneRun&) = delete;

  ModelState& ms;
  const LaneKind kind;
  // Stop as soon as a value turns non-finite or a cell turns inside out.
  bool checkSoundness = true;

 protected:
  LaneRun(ModelState& ms, LaneKind kind) : ms(ms), kind(kind) {}
};

// The lane side of a run whose scheme has been prepared on the laid-out deposit (the bilinear
// tables are built); nullptr for LaneKind::None.
std::unique_ptr<LaneRun> PrepareLaneRun(ModelState& ms, LaneKind kind);

// Whole time steps of `count` runs (1..kMostLanes, one kind and node count), each as StepWith
// steps it alone, until one of them pauses for anything but the budget or `budget` steps are
// taken; returns the steps taken, the same for every run. pauses[l] is why run l paused; Budget
// for a run that can simply go on. Nothing is allocated.
std::int64_t StepLanes(LaneRun* const* runs, int count, std::int64_t budget, StepPause* pauses);

}  // namespace dorv
