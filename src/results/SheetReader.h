#pragma once
// Reads back what a run wrote: the output sheet and the front-tracking sheet, laid out as
// SheetFormat.h has them (a sweep's summary is read in SummaryTable.h).
// Values that are not finite numbers ("NaN", "Infinity") are kept as such; the figures leave
// them out.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "results/SheetFormat.h"

namespace dorv {

struct ProfileBlock {
  double time = 0;                         // min, as the block's title gives it (three decimals)
  std::vector<double> x, depth, velocity;  // m, m, m/s per node
};

struct OutputSheet {
  SheetHeader header;
  std::vector<ProfileBlock> blocks;
  // The closing notes of a run stopped early (unsound, or its results cut short), else empty.
  std::string note;
  // The other closing records, which describe the run (its scheme, a flow beyond the bed).
  std::vector<std::string> remarks;
};

struct FrontSheet {
  SheetHeader header;
  std::vector<double> time, location, velocity;  // min, m, m/s
  std::string note;
  std::vector<std::string> remarks;
};

// Each returns an empty string on success, else a message naming the file and the line. A sheet
// that ends inside a profile block or a record is refused: it is not a whole result.
std::string ParseOutputSheet(std::string_view bytes, const std::string& name, OutputSheet& sheet);
std::string ParseFrontSheet(std::string_view bytes, const std::string& name, FrontSheet& sheet);

// The most a sheet file is read to. A sheet grows by its node count (at most 32767) for every
// block and has no bound of its own; this one is some ten times a run of 2001 nodes over a day
// written every quarter minute, and keeps a file that is no sheet (a sparse one of a terabyte) from
// being taken into memory.
inline constexpr std::size_t kMaxSheetBytes = std::size_t{4} << 30;

// As the Parse functions, from a file. Only a regular file is read: a folder, a device
// (/dev/zero) or a FIFO is refused unread, and so is a file larger than kMaxSheetBytes.
std::string ReadOutputSheet(const std::string& path, OutputSheet& sheet);
std::string ReadFrontSheet(const std::string& path, FrontSheet& sheet);

}  // namespace dorv
