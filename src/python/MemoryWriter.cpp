#include "python/MemoryWriter.h"

#include <cmath>
#include <cstddef>

#include "results/ProfileFit.h"
#include "results/TidyTables.h"

namespace dorv::python {

namespace {

// Beyond this a run's rows are not reserved ahead (they still grow as needed): an end time out
// of all proportion to the interval would otherwise ask for the memory at once.
constexpr std::size_t kMaxReservedValues = std::size_t{1} << 26;

// Rows a run of `endTime` writes at `interval`, with time zero and the end: enough to reserve.
std::size_t RowsFor(double endTime, double interval) {
  const double rows = std::ceil(endTime / interval) + 3;
  if (!(rows > 0) || rows > static_cast<double>(kMaxReservedValues)) return 0;
  return static_cast<std::size_t>(rows);
}

}  // namespace

std::string MemoryWriter::Open(const ModelState& ms, Rheology) {
  nodes = ms.NMax;
  const std::size_t rows = RowsFor(ms.EndTime, ms.fwf);
  for (std::vector<double>* v : {&frontTime, &frontX, &frontU}) v->reserve(rows);
  const std::size_t blocks = RowsFor(ms.EndTime, ms.owf);
  profileTime.reserve(blocks);
  const std::size_t values = blocks * static_cast<std::size_t>(nodes);
  if (values <= kMaxReservedValues) {
    for (std::vector<double>* v : {&x, &depth, &velocity}) v->reserve(values);
    for (std::vector<double>* v : {&cellFrom, &cellTo, &cellDepth, &cellVolume}) v->reserve(values);
  }
  strength = !ms.StrainCell.empty();
  if (strength && values <= kMaxReservedValues) {
    for (std::vector<double>* v : {&cellStrain, &cellYield}) v->reserve(values);
  }
  return {};
}

void MemoryWriter::FrontRow(const ModelState& ms) {
  frontTime.push_back(ms.TotalTime);
  frontX.push_back(ms.XNode[ms.NMax]);
  frontU.push_back(ms.Uavg[ms.NMax]);
}

// Time zero has no thickness at the nodes yet: the deposit's, as profiles.csv gives it.
void MemoryWriter::Profile(const ModelState& ms) {
  const bool timeZero = ms.TotalTime == 0;
  profileTime.push_back(ms.TotalTime);
  for (int i = 1; i <= ms.NMax; ++i) {
    x.push_back(ms.XNode[i]);
    depth.push_back(timeZero ? InitialNodeDepth(ms, i) : ms.DNode[i]);
    velocity.push_back(ms.Uavg[i]);
  }
  for (int j = 1; j < ms.NMax; ++j) {
    cellFrom.push_back(ms.XNode[j]);
    cellTo.push_back(ms.XNode[j + 1]);
    cellDepth.push_back(CellMeanDepth(ms.XNode[j], ms.XNode[j + 1], ms.VolCell[j]));
    cellVolume.push_back(ms.VolCell[j]);
    if (strength) {
      cellStrain.push_back(ms.StrainCell[j]);
      cellYield.push_back(ms.TauYCell[j]);
    }
  }
}

}  // namespace dorv::python
