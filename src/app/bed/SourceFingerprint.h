#pragma once
// What BED.path.json records of the source so that one can tell later whether the bed still
// comes from it: the file's size and modification time, and the SHA-256 of what was read of it
// (a grid's header and the blocks the path crossed), which costs what the sampling read, not
// what the file holds.

#include <set>
#include <string>
#include <utility>

#include "results/BedPath.h"

namespace dorv::bed {

class Grid;

// The blocks that a grid's reads cover, gathered while this lives; the grid must outlive it.
class ReadBlocks {
 public:
  explicit ReadBlocks(Grid& grid);
  ~ReadBlocks();
  ReadBlocks(const ReadBlocks&) = delete;
  ReadBlocks& operator=(const ReadBlocks&) = delete;

  // By row, then column: the order they are hashed in.
  const std::set<std::pair<int, int>>& RowsColumns() const { return blocks_; }

 private:
  Grid& grid_;
  std::set<std::pair<int, int>> blocks_;
  // The last range told: successive samples mostly fall in the same block.
  int last_[4] = {-1, -1, -1, -1};
};

// The SHA-256 of the grid's header as GDAL read it (driver, size, band and its type, blocks,
// georeferencing, the file's own coordinate system, no-data, scale and offset) followed by
// each block of `blocks` (its column and row, then its nodes as the band stores them, in this
// machine's byte order). Empty, with `fault` set, when a block cannot be read.
std::string GridReadSha256(const Grid& grid, const ReadBlocks& blocks, std::string& fault);

// The size and modification time of `file` into `record`; left unknown when it is no file (a
// name that GDAL opens as a part of one, such as NETCDF:"FILE":VARIABLE).
void RecordFileState(const std::string& file, BedPath& record);

}  // namespace dorv::bed
