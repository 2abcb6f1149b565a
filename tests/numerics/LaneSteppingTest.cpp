// Runs stepped in lanes against the same runs stepped alone by their schemes, bit for bit, after
// every call: groups of one to eight lanes of mixed cases (yield strength, exponent or ratio,
// densities, lengths, beds, time steps) at several node counts, lanes that leave early (end time, out of gas, unsound)
// and are refilled with the next case while the others go on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "SchemeRunSupport.h"
#include "numerics/LaneStepping.h"

namespace dorv {
namespace {

using dorvtest::LayCase;
using dorvtest::SchemeCase;

// A case and what the test changes of its laid-out state, so that short runs reach the branches
// that long runs take late.
struct LaneCase {
  SchemeCase c;
  bool guardEarly = false;  // the tail guard on from the start
  bool harshGas = false;    // out of gas unless the front keeps above 50 m/s after 0.02 min
};

// The cases one kind of lane steps: every one different, some ending early.
std::vector<LaneCase> CasesOf(LaneKind kind, int nodes) {
  const double tauY[] = {5, 40, 2500, 900, 15, 80, 400, 120, 8, 60, 300, 1500};
  const double rho[] = {1600, 1900, 1300, 2100, 1500, 1700, 1800, 2000, 1400, 1650, 1550, 1950};
  const double initLen[] = {100, 8, 60, 150, 90, 100, 40, 200, 30, 5, 120, 80};
  const double endTime[] = {0.2, 0.02, 0.3, 0.25, 0.3, 0.05, 0.15, 0.2, 0.1, 0.02, 0.2, 0.15};
  const double exponent[] = {0.5, 0.3, 0.8, 0.65, 0.45, 0.9, 0.25, 0.7, 0.55, 0.35, 0.95, 0.6};
  const double ratio[] = {10, 3, 30, 100, 5, 50, 2, 20, 1.5, 8, 70, 12};
  std::vector<LaneCase> cases;
  for (int j = 0; j < 12; ++j) {
    LaneCase lc;
    SchemeCase& c = lc.c;
    c.nodes = nodes;
    c.TauY = tauY[j];
    c.RhoMud = rho[j];
    c.Rhoambient = j % 3 == 0 ? 1000 : 1030;
    c.InitLen = initLen[j];
    c.EndTime = endTime[j];
    c.HBExp = kind == LaneKind::HBUnit ? 1 : kind == LaneKind::HBPower ? exponent[j] : ratio[j];
    c.ArtVisc = j % 4 == 1 ? 0 : 0.005 * (1 + j % 3);
    c.slope = j % 5 == 2 ? 0.02 : 0.1;
    c.flatFrom = j % 2 == 1 ? 1.5 * c.InitLen : 0;  // a bed of two segments
    // A step so long that the run turns unsound.
    c.stepFactor = j == 7 ? 4000 : 6;
    lc.guardEarly = j % 3 == 1;
    lc.harshGas = j == 4;
    cases.push_back(lc);
  }
  return cases;
}

constexpr double kRowEvery = 0.05;  // min

// One case laid out twice: stepped alone and in a lane.
struct Twin {
  ModelState alone, laned;
  std::unique_ptr<Scheme> scheme, lanedScheme;
  std::unique_ptr<LaneRun> lane;
  int number = 0;
  StepPause end = StepPause::Budget;
};

std::unique_ptr<Scheme> Prepare(LaneKind kind, ModelState& ms) {
  const Rheology r = kind == LaneKind::Bilinear ? Rheology::Bilinear : Rheology::HerschelBulkley;
  return RheologyOf(r).prepare(ms);
}

void Lay(const LaneCase& lc, ModelState& ms) {
  LayCase(lc.c, ms);
  if (lc.guardEarly) ms.tscale = ms.tscale / 1000;
  if (lc.harshGas) {
    ms.latetime = 0.02;
    ms.lateminvel = 50;
  }
  ms.fwf = kRowEvery;
  ms.fwt = ms.fwf;
}

// Every number of the state that a step writes, as bytes.
::testing::AssertionResult SameBits(const ModelState& a, const ModelState& b) {
  const std::pair<const char*, std::pair<const Array1*, const Array1*>> arrays[] = {
      {"XNode", {&a.XNode, &b.XNode}},          {"Uavg", {&a.Uavg, &b.Uavg}},
      {"Uplug", {&a.Uplug, &b.Uplug}},          {"UavgOld", {&a.UavgOld, &b.UavgOld}},
      {"UplugOld", {&a.UplugOld, &b.UplugOld}}, {"DNode", {&a.DNode, &b.DNode}},
      {"DCell", {&a.DCell, &b.DCell}},          {"VolCell", {&a.VolCell, &b.VolCell}},
      {"UavgCell", {&a.UavgCell, &b.UavgCell}}, {"UplugCell", {&a.UplugCell, &b.UplugCell}},
  };
  for (const auto& [name, pair] : arrays) {
    const Array1& x = *pair.first;
    const Array1& y = *pair.second;
    if (x.size() != y.size() ||
        std::memcmp(x.data(), y.data(), sizeof(double) * static_cast<std::size_t>(x.size())) != 0)
      return ::testing::AssertionFailure() << name << " differs";
  }
  if (std::memcmp(&a.TotalTime, &b.TotalTime, sizeof a.TotalTime) != 0 ||
      a.OutOfGas != b.OutOfGas || std::memcmp(&a.fwt, &b.fwt, sizeof a.fwt) != 0)
    return ::testing::AssertionFailure() << "the clock or the out-of-gas flag differs";
  return ::testing::AssertionSuccess();
}

// After a row the run goes on unless it is over, as a run's driver has it.
bool GoesOn(StepPause p, ModelState& ms) {
  if (p == StepPause::Budget) return true;
  if (p != StepPause::RowDue) return false;
  ms.fwt = ms.fwf + ms.fwt;
  return !ms.OutOfGas && !(ms.TotalTime >= ms.EndTime);
}

class LaneStepping : public ::testing::TestWithParam<LaneKind> {};

TEST_P(LaneStepping, EveryLaneMatchesItsRunAloneBitForBitAfterEveryCall) {
  const LaneKind kind = GetParam();
  int ends[5] = {};  // by pause, over all groups
  // The fewest nodes, an even and an odd count of interior nodes (the sweeps take them in pairs).
  for (const int nodes : {2, 3, 22, 41}) {
    const std::vector<LaneCase> table = CasesOf(kind, nodes);
    for (int K = 1; K <= kMostLanes; ++K) {
      for (const std::int64_t budget : {std::int64_t{1}, std::int64_t{37}}) {
        std::deque<int> queue;
        for (int j = 0; j < static_cast<int>(table.size()); ++j) queue.push_back(j);
        std::vector<std::unique_ptr<Twin>> group;
        const auto refill = [&] {
          while (static_cast<int>(group.size()) < K && !queue.empty()) {
            auto t = std::make_unique<Twin>();
            t->number = queue.front();
            queue.pop_front();
            Lay(table[static_cast<std::size_t>(t->number)], t->alone);
            Lay(table[static_cast<std::size_t>(t->number)], t->laned);
            t->scheme = Prepare(kind, t->alone);
            t->lanedScheme = Prepare(kind, t->laned);
            t->lane = PrepareLaneRun(t->laned, kind);
            ASSERT_NE(t->lane, nullptr);
            group.push_back(std::move(t));
          }
        };
        refill();
        long calls = 0;
        while (!group.empty()) {
          LaneRun* runs[kMostLanes];
          StepPause pauses[kMostLanes];
          for (std::size_t l = 0; l < group.size(); ++l) runs[l] = group[l]->lane.get();
          const std::int64_t steps =
              StepLanes(runs, static_cast<int>(group.size()), budget, pauses);
          ASSERT_GE(steps, 1);
          ++calls;
          for (std::size_t l = 0; l < group.size(); ++l) {
            Twin& t = *group[l];
            const StepPause alone = t.scheme->Step(t.alone, steps);
            const std::string where = std::to_string(nodes) + " nodes, K " + std::to_string(K) +
                                      ", budget " + std::to_string(budget) + ", case " +
                                      std::to_string(t.number) + ", call " + std::to_string(calls);
            ASSERT_EQ(static_cast<int>(alone), static_cast<int>(pauses[l])) << where;
            ASSERT_TRUE(SameBits(t.alone, t.laned)) << where;
            const bool on = GoesOn(pauses[l], t.laned);
            GoesOn(alone, t.alone);
            if (!on) t.end = pauses[l];
          }
          for (std::size_t l = group.size(); l-- > 0;) {
            if (group[l]->end == StepPause::Budget) continue;
            ++ends[static_cast<int>(group[l]->end)];
            group.erase(group.begin() + static_cast<std::ptrdiff_t>(l));
          }
          refill();
        }
      }
    }
  }
  // The cases reach every way a lane can leave.
  EXPECT_GT(ends[static_cast<int>(StepPause::OutOfGas)], 0);
  EXPECT_GT(ends[static_cast<int>(StepPause::Unsound)], 0);
  EXPECT_GT(ends[static_cast<int>(StepPause::EndTime)], 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LaneStepping,
                         ::testing::Values(LaneKind::HBUnit, LaneKind::HBPower,
                                           LaneKind::Bilinear));

TEST(LaneKind, ImplicitSchemeHasNoLanes) {
  EXPECT_EQ(LaneKindOf(Rheology::HerschelBulkley, SchemeVariant::Implicit, 1), LaneKind::None);
  EXPECT_EQ(LaneKindOf(Rheology::HerschelBulkley, SchemeVariant::Classic, 1), LaneKind::HBUnit);
  EXPECT_EQ(LaneKindOf(Rheology::HerschelBulkley, SchemeVariant::Classic, 0.5), LaneKind::HBPower);
  EXPECT_EQ(LaneKindOf(Rheology::Bilinear, SchemeVariant::Classic, 1), LaneKind::Bilinear);
}

}  // namespace
}  // namespace dorv
