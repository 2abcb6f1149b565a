#pragma once
// The yield strength along the deposit that a remoulding run's cells.csv holds, block by block,
// as read back for its figure.

#include <string>
#include <string_view>
#include <vector>

namespace dorv {

// One profile block's cells: their ends (m) and their yield strength (Pa), cell by cell.
struct CellStrengthBlock {
  double time = 0;  // min, the block's nominal time
  std::vector<double> xFrom, xTo, yield;
};

// cells.csv's blocks in their order, from its bytes; `name` names it in messages. A table
// without the yield strength (a run that did not remould) gives no blocks and no fault. Empty on
// success, else what is wrong with the table, its line named.
std::string ParseCellStrength(std::string_view bytes, const std::string& name,
                              std::vector<CellStrengthBlock>& blocks);
// The same from the file at `path`; a FIFO or a device is refused unopened.
std::string ReadCellStrength(const std::string& path, std::vector<CellStrengthBlock>& blocks);

}  // namespace dorv
