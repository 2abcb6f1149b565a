/*
 * Takes a fingerprint of the part of a grid that a sampling run used. A ReadBlocks made before the
 * sampling hooks into the grid and gathers the blocks its reads cover; GridReadSha256, called
 * afterwards on the same grid, hashes the header text and then those blocks in the set's order, so
 * the order of the samples does not change the result. RecordFileState stands apart from both: it
 * asks the file system, not GDAL.
 */
#include "app/bed/SourceFingerprint.h"

#include <gdal_priv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "app/bed/GridSampler.h"
#include "formats/NumberFormat.h"
#include "formats/Provenance.h"

namespace dorv::bed {

namespace {

// What of the file's header decides the values sampled, as GDAL read it. A line each, so that
// no two headers run together into the same text.
std::string HeaderText(GDALRasterBand& band) {
  GDALDataset& ds = *band.GetDataset();
  // Any change to the text built here, even a space, changes the hash of a grid that has not
  // changed.
  std::string text = "dorv-bed grid read 1\n";
  text += std::string("driver ") + (ds.GetDriver() ? ds.GetDriver()->GetDescription() : "") + "\n";
  text += "nodes " + std::to_string(ds.GetRasterXSize()) + " " +
          std::to_string(ds.GetRasterYSize()) + "\n";
  text += "band " + std::to_string(band.GetBand()) + " of " + std::to_string(ds.GetRasterCount()) +
          " " + GDALGetDataTypeName(band.GetRasterDataType()) + "\n";
  int blockColumns = 0, blockRows = 0;
  band.GetBlockSize(&blockColumns, &blockRows);
  text += "blocks " + std::to_string(blockColumns) + " " + std::to_string(blockRows) + "\n";
  double gt[6] = {};
  text += "geotransform";
  if (ds.GetGeoTransform(gt) == CE_None) {
    for (double v : gt) text += " " + ShortestText(v);
  }
  const char* crs = ds.GetProjectionRef();
  text += std::string("\ncrs ") + (crs ? crs : "") + "\n";
  int ok = 0;
  const double noData = band.GetNoDataValue(&ok);
  // GDAL returns a number even when the band sets none, so `ok` decides; "none" keeps such a band
  // apart from one whose no-data value is 0.
  text += "no_data " + (ok ? ShortestText(noData) : std::string("none")) + "\n";
  const double scale = band.GetScale(&ok);
  text += "scale " + (ok ? ShortestText(scale) : std::string("none"));
  const double offset = band.GetOffset(&ok);
  text += " offset " + (ok ? ShortestText(offset) : std::string("none")) + "\n";
  return text;
}

}  // namespace

ReadBlocks::ReadBlocks(Grid& grid) : grid_(grid) {
  grid_.OnRead([this](int firstColumn, int firstRow, int lastColumn, int lastRow) {
    const int range[4] = {firstColumn, firstRow, lastColumn, lastRow};
    // The set drops duplicates by itself; this only saves walking the range again. No real range
    // matches the initial -1s.
    if (std::equal(range, range + 4, last_)) return;
    std::copy(range, range + 4, last_);
    for (int row = firstRow; row <= lastRow; ++row) {
      for (int column = firstColumn; column <= lastColumn; ++column) blocks_.emplace(row, column);
    }
  });
}

// The hook holds `this`: left in place, the grid's next read would call into a dead object.
ReadBlocks::~ReadBlocks() { grid_.OnRead(nullptr); }

std::string GridReadSha256(const Grid& grid, const ReadBlocks& blocks, std::string& fault) {
  GDALRasterBand& band = *grid.Band();
  Sha256Stream sha;
  sha.Add(HeaderText(band));
  int blockColumns = 0, blockRows = 0;
  band.GetBlockSize(&blockColumns, &blockRows);
  const std::size_t nodeBytes = GDALGetDataTypeSizeBytes(band.GetRasterDataType());
  // Rows of a block lie a full block width apart, even at the grid's edge. With blocks of 256
  // Float32 columns and a grid of 300, the stride is 1024 bytes, but the second block has 44
  // columns, so 176 bytes of each row are hashed.
  const std::size_t stride = static_cast<std::size_t>(blockColumns) * nodeBytes;
  for (const auto& [row, column] : blocks.RowsColumns()) {
    // Read through GDAL's block cache: the blocks that the sampling has just read are there.
    GDALRasterBlock* block = band.GetLockedBlockRef(column, row);
    if (!block) {
      fault = Grid::LastGdalMessage();
      if (fault.empty()) fault = "a read of the grid failed";
      return {};
    }
    // An edge block's nodes beyond the grid are whatever the driver left there: not hashed.
    int columns = 0, rows = 0;
    band.GetActualBlockSize(column, row, &columns, &rows);
    sha.Add("block " + std::to_string(column) + " " + std::to_string(row) + "\n");
    const char* data = static_cast<const char*>(block->GetDataRef());
    for (int k = 0; k < rows; ++k) {
      sha.Add({data + static_cast<std::size_t>(k) * stride,
               static_cast<std::size_t>(columns) * nodeBytes});
    }
    // The lock keeps the block in the cache while its bytes are hashed; a failed fetch above
    // leaves none to drop.
    block->DropLock();
  }
  std::string hex = sha.Hex();
  if (hex.empty()) fault = "the SHA-256 of what was read could not be taken";
  return hex;
}

void RecordFileState(const std::string& file, BedPath& record) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  record.sourceBytes = static_cast<std::int64_t>(st.st_size);
  std::tm utc{};
  const std::time_t seconds = st.st_mtim.tv_sec;
  if (!gmtime_r(&seconds, &utc)) return;
  char text[48];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  // Nanoseconds are padded to nine digits: 5000000 gives ".005000000Z".
  std::snprintf(text + n, sizeof text - n, ".%09ldZ", static_cast<long>(st.st_mtim.tv_nsec));
  record.sourceModified = text;
}

}  // namespace dorv::bed
