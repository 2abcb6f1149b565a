#pragma once
// The run kept in memory for the Python module: every front row and profile block as numbers at
// full precision, and the closing notes. A writer like the sheets, so that it sees the same rows.

#include <string>
#include <vector>

#include "results/ResultWriter.h"

namespace dorv::python {

class MemoryWriter final : public ResultWriter {
 public:
  // Room is made in Open for every row the run can write, so that stepping allocates nothing.
  std::string Open(const ModelState& ms, Rheology rheology) override;
  void FrontRow(const ModelState& ms) override;
  void Profile(const ModelState& ms) override;
  void Note(const std::string& text) override { notes.push_back(text); }
  void Finish(const RunEnd&) override {}
  const std::string& Fault() const override { return fault_; }

  int nodes = 0;
  // Front rows: minutes, metres, metres per second.
  std::vector<double> frontTime, frontX, frontU;
  // Profile blocks: their times, and nodes values per block, block after block.
  std::vector<double> profileTime, x, depth, velocity;
  // The cells of each block, nodes - 1 values per block as cells.csv gives them: their ends, their
  // mean thickness (volume over length) and their volume per unit width.
  std::vector<double> cellFrom, cellTo, cellDepth, cellVolume;
  // Where the run remoulds (strength), each cell's strain and current yield strength alike.
  bool strength = false;
  std::vector<double> cellStrain, cellYield;
  std::vector<std::string> notes;

 private:
  std::string fault_;
};

}  // namespace dorv::python
