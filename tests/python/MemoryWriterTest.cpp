// The module's in-memory writer: the rows of the run as the sheets see them, and room made for
// them before the stepping, which must allocate nothing.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "python/MemoryWriter.h"
#include "run/RunCase.h"
#include "run/RunHost.h"

#include "support/CountingNew.h"

namespace dorv {
namespace {

using dorvtest::gAllocations;

RunInputs Example(double endTime, double writeOutPeriod) {
  RunInputs in;
  in.InitLen = 100;
  in.Dmax = 10;
  in.GammaR = 5;
  in.HBExp = 0.5;
  in.TauY = 100;
  in.RhoMud = 1600;
  in.rhoambient = 1000;
  in.Nodes = 21;
  in.DeltaT = 0.0004;
  in.EndTime = endTime;
  in.WriteOutPeriod = writeOutPeriod;
  in.bed = BedPoints{{-200, 0, 500, 1500, 3000}, {-150, -170, -220, -300, -375}};
  return in;
}

// Allocations of one run, with the memory writer or without.
long RunAllocations(const RunInputs& in, python::MemoryWriter* memory) {
  RunOptions options;
  options.writeSheets = false;
  if (memory) options.writers.push_back(memory);
  QuietHost host;
  ModelState ms;
  const long before = gAllocations.load();
  const RunResult r = RunCase(in, options, host, ms);
  const long during = gAllocations.load() - before;
  EXPECT_EQ(r.outcome, RunOutcome::Complete);
  return during;
}

TEST(MemoryWriter, KeepsEveryRowWithRoomMadeBeforeTheFirstStep) {
  // From 20 front rows to 800: what the writer adds to a run's allocations must not grow with
  // them (room for the rows is made once, in Open).
  std::vector<long> added;
  for (const auto& [endTime, period] : {std::pair{0.5, 0.5}, {1.0, 0.1}, {2.0, 0.05}}) {
    SCOPED_TRACE(endTime);
    const RunInputs in = Example(endTime, period);
    python::MemoryWriter memory;
    added.push_back(RunAllocations(in, &memory) - RunAllocations(in, nullptr));
    const std::size_t rows = memory.frontTime.size();
    EXPECT_GE(rows, static_cast<std::size_t>(endTime / (period / 20)));
    EXPECT_EQ(memory.frontX.size(), rows);
    EXPECT_EQ(memory.frontU.size(), rows);
    EXPECT_EQ(memory.profileTime.size() * 21, memory.x.size());
    EXPECT_EQ(memory.depth.size(), memory.x.size());
    EXPECT_EQ(memory.velocity.size(), memory.x.size());
    for (const std::vector<double>* cells :
         {&memory.cellFrom, &memory.cellTo, &memory.cellDepth, &memory.cellVolume})
      EXPECT_EQ(cells->size(), memory.profileTime.size() * 20);
    EXPECT_EQ(memory.frontTime.front(), 0.0);
    EXPECT_EQ(memory.frontTime.back(), memory.profileTime.back());
  }
  EXPECT_EQ(added[0], added[1]);
  EXPECT_EQ(added[1], added[2]);
}

}  // namespace
}  // namespace dorv
