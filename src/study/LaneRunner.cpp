#include "study/LaneRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "numerics/LaneStepping.h"

namespace dorv::study {

namespace {

// A lane of the thread: the model state it keeps from case to case, and the case in it.
struct Slot {
  explicit Slot(const std::function<bool()>& stopAsked) : host(stopAsked) {}
  ModelState ms;
  SweepHost host;
  CaseStart start;
  std::unique_ptr<CaseRun> run;
};

}  // namespace

// Between rounds the lanes' cases are asked for a stop every kPoll, as a run alone asks between
// its chunks of steps; a round's steps are kept near kRound of wall time. Neither changes any
// arithmetic.
void RunInLanes(const SweepPlan& plan, const RunSettings& settings, int lanes,
                const std::function<bool()>& stopAsked, const std::function<const Case*()>& take,
                const std::function<void(const Row&)>& handOn) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kRound = std::chrono::milliseconds(20);
  constexpr auto kPoll = std::chrono::milliseconds(50);
  const bool best = lanes == 0;
  const int slotCount = best ? kMostLanes : std::clamp(lanes, 1, kMostLanes);
  std::vector<std::unique_ptr<Slot>> slots;
  std::vector<Slot*> idle;
  for (int l = 0; l < slotCount; ++l) {
    slots.push_back(std::make_unique<Slot>(stopAsked));
    idle.push_back(slots.back().get());
  }
  std::vector<Slot*> active;
  const auto finish = [&](Slot& s) {
    const RunResult result = s.run->Finish();
    const Row row = FinishOne(plan, s.start, result, s.host, s.ms);
    s.run.reset();
    handOn(row);
  };
  bool more = true;
  std::int64_t chunk = 0;
  Clock::time_point lastPoll = Clock::now();
  std::vector<Slot*> group;
  std::vector<bool> done;
  LaneRun* runs[kMostLanes];
  StepPause pauses[kMostLanes];
  for (;;) {
    while (more && !idle.empty()) {
      const Case* c = take();
      if (!c) {
        more = false;
        break;
      }
      Slot& s = *idle.back();
      s.start = CaseStart{};
      if (!StartOne(plan, *c, settings, s.start)) {
        handOn(s.start.row);
        continue;
      }
      s.run = std::make_unique<CaseRun>(s.start.inputs, s.start.options, s.host, s.ms);
      if (s.run->Stepping() && !s.run->Lane()) s.run->StepAlone();
      if (!s.run->Stepping()) {
        finish(s);
        continue;
      }
      idle.pop_back();
      active.push_back(&s);
    }
    if (active.empty()) return;
    if (chunk == 0) chunk = std::max<std::int64_t>(1, 1000000 / std::max(1, active[0]->ms.NMax));

    // One round: the lanes of each kind and node count stepped together.
    const Clock::time_point start = Clock::now();
    bool paused = false;
    done.assign(active.size(), false);
    for (std::size_t first = 0; first < active.size(); ++first) {
      if (done[first]) continue;
      const LaneRun* key = active[first]->run->Lane();
      const std::size_t most = best ? static_cast<std::size_t>(BestLanes(key->kind)) : slots.size();
      group.clear();
      for (std::size_t j = first; j < active.size() && group.size() < most; ++j) {
        const LaneRun* lane = active[j]->run->Lane();
        if (done[j] || lane->kind != key->kind || lane->ms.NMax != key->ms.NMax) continue;
        done[j] = true;
        runs[group.size()] = active[j]->run->Lane();
        group.push_back(active[j]);
      }
      // A lane alone is faster through its own scheme's sweep, which is the same arithmetic.
      if (group.size() == 1) {
        pauses[0] = group[0]->run->StepOwn(chunk);
      } else {
        StepLanes(runs, static_cast<int>(group.size()), chunk, pauses);
      }
      for (std::size_t l = 0; l < group.size(); ++l) {
        if (pauses[l] == StepPause::Budget) continue;
        paused = true;
        group[l]->run->Paused(pauses[l]);
      }
    }
    const Clock::time_point now = Clock::now();
    if (!paused) {
      const auto took = now - start;
      if (took < kRound / 2 && chunk < std::numeric_limits<std::int64_t>::max() / 2) {
        chunk *= 2;
      } else if (took > kRound * 2 && chunk > 1) {
        chunk /= 2;
      }
    }
    const bool poll = now - lastPoll >= kPoll;
    if (poll) lastPoll = now;
    for (std::size_t j = active.size(); j-- > 0;) {
      Slot& s = *active[j];
      if (s.run->Stepping() && poll) s.run->PollStop();
      if (s.run->Stepping()) continue;
      finish(s);
      active.erase(active.begin() + static_cast<std::ptrdiff_t>(j));
      idle.push_back(&s);
    }
  }
}

}  // namespace dorv::study
