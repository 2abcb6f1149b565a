// The shared step of StepWith for several runs: the cell means, the move of the nodes and the
// tests are each run's own, one run after the other (they are not bound by a chain from node to
// node); only the sweeps are interleaved.
#include "numerics/LaneStepping.h"

#include "numerics/LaneSweeps.h"

namespace dorv {

LaneKind LaneKindOf(Rheology rheology, SchemeVariant variant, double exponent) {
  if (variant != SchemeVariant::Classic) return LaneKind::None;
  if (rheology == Rheology::Bilinear) return LaneKind::Bilinear;
  // As PrepareHBScheme chooses its sweep.
  return exponent == 1 ? LaneKind::HBUnit : LaneKind::HBPower;
}

int BestLanes(LaneKind kind) {
  switch (kind) {
    case LaneKind::HBUnit: return 4;
    case LaneKind::HBPower: return 4;
    case LaneKind::Bilinear: return 4;
    case LaneKind::None: break;
  }
  return 1;
}

std::unique_ptr<LaneRun> PrepareLaneRun(ModelState& ms, LaneKind kind) {
  switch (kind) {
    case LaneKind::HBUnit:
    case LaneKind::HBPower: return std::make_unique<HBLaneRun>(ms, kind);
    case LaneKind::Bilinear: return std::make_unique<BilinearLaneRun>(ms);
    case LaneKind::None: break;
  }
  return nullptr;
}

std::int64_t StepLanes(LaneRun* const* runs, int count, std::int64_t budget, StepPause* pauses) {
  for (int l = 0; l < count; ++l) pauses[l] = StepPause::Budget;
  if (count < 1 || count > kMostLanes) return 0;
  const LaneKind kind = runs[0]->kind;
  HBLaneRun* hb[kMostLanes];
  BilinearLaneRun* bl[kMostLanes];
  for (int l = 0; l < count; ++l) {
    hb[l] = kind == LaneKind::Bilinear ? nullptr : static_cast<HBLaneRun*>(runs[l]);
    bl[l] = kind == LaneKind::Bilinear ? static_cast<BilinearLaneRun*>(runs[l]) : nullptr;
  }
  for (std::int64_t k = 0; k < budget; ++k) {
    for (int l = 0; l < count; ++l) {
      ModelState& ms = runs[l]->ms;
      ms.TotalTime = ms.TotalTime + ms.dt;
      UpdateGeometry(ms);
    }
    if (kind == LaneKind::Bilinear) {
      SweepBilinearLanes(bl, count);
    } else {
      SweepHBLanes(hb, count, kind == LaneKind::HBUnit);
    }
    bool paused = false;
    for (int l = 0; l < count; ++l) {
      ModelState& ms = runs[l]->ms;
      TestOutOfGas(ms);
      StepPause& p = pauses[l];
      if (!MoveNodes(ms, runs[l]->checkSoundness)) {
        p = StepPause::Unsound;
      } else if (!((ms.fwt - ms.TotalTime) / ms.dt > 1)) {
        p = StepPause::RowDue;
      } else if (ms.OutOfGas) {
        p = StepPause::OutOfGas;
      } else if (ms.TotalTime >= ms.EndTime) {
        p = StepPause::EndTime;
      }
      paused = paused || p != StepPause::Budget;
    }
    if (paused) return k + 1;
  }
  return budget;
}

}  // namespace dorv
