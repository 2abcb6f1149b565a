// What BED.path.json records of its source: the file's size and time, the SHA-256 of the header
// and of the blocks the path crossed (so that a change there shows, and a change elsewhere in a
// large grid costs nothing to ignore), and the whole file's SHA-256 when asked for.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "app/common/ExitStatus.h"
#include "formats/Provenance.h"
#include "results/BedPath.h"
#include "survey/SurveyTestSupport.h"

namespace {

using namespace dorvtest;

double Plane(double x, double y) { return -200 + 0.3 * x - 0.2 * y; }

// 64 by 64 cells of 10 m in tiles of 16 by 16 nodes: four by four blocks. Node (i, j) lies at
// x = 10 i + 5, y = 635 - 10 j.
fs::path TiledGrid(const TempDir& dir) {
  GridSpec spec;
  spec.columns = spec.rows = 64;
  spec.top = 640;
  spec.crs = "EPSG:32633";
  spec.surface = Plane;
  spec.type = GDT_Float32;
  spec.creationOptions = {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"};
  const fs::path file = dir / "tiled.tif";
  EXPECT_EQ(MakeGrid(file, spec), "");
  return file;
}

// Along node row 1: the bilinear windows take rows 1 and 2, all in the top row of blocks.
const char* const kTopRow = "15,625:595,625";

dorv::BedPath BedFrom(const TempDir& dir, const std::vector<std::string>& args) {
  const std::string bed = (dir / "out.bed").string();
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--out", bed});
  const BedOutcome o = RunBedCommand(all);
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  dorv::BedPath path;
  EXPECT_EQ(dorv::ReadBedPath(dorv::BedPathFileName(bed), path), "");
  return path;
}

dorv::BedPath FromGrid(const TempDir& dir, const fs::path& grid, const std::string& path,
                       std::vector<std::string> more = {}) {
  more.insert(more.begin(), {"--grid", grid.string(), "--path", path, "--spacing", "7"});
  return BedFrom(dir, more);
}

// The grid opened for update, changed and closed.
void Change(const fs::path& grid, const std::function<void(GDALRasterBand&)>& change) {
  GDALDataset* ds = GDALDataset::FromHandle(GDALOpen(grid.c_str(), GA_Update));
  ASSERT_NE(ds, nullptr);
  change(*ds->GetRasterBand(1));
  GDALClose(GDALDataset::ToHandle(ds));
}

void SetNode(GDALRasterBand& band, int i, int j, float value) {
  ASSERT_EQ(band.RasterIO(GF_Write, i, j, 1, 1, &value, 1, 1, GDT_Float32, 0, 0, nullptr), CE_None);
}

TEST(SourceFingerprint, CoversTheBlocksThePathCrossesInAFixedOrder) {
  TempDir dir;
  const fs::path grid = TiledGrid(dir);
  const struct {
    const char* name;
    const char* path;
    int blocks;
  } cases[] = {
      {"within one block", "15,625:95,625", 1},
      {"along the top row of blocks", kTopRow, 4},
      // Node rows 15 and 16 around y = 480: both rows of blocks.
      {"on the seam between two rows of blocks", "15,480:595,480", 8},
  };
  std::vector<std::string> digests;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const dorv::BedPath first = FromGrid(dir, grid, c.path);
    EXPECT_EQ(first.sourceReadBlocks, c.blocks);
    ASSERT_EQ(first.sourceReadSha256.size(), 64u);
    EXPECT_EQ(FromGrid(dir, grid, c.path).sourceReadSha256, first.sourceReadSha256)
        << "the same file read along the same path";
    digests.push_back(first.sourceReadSha256);
  }
  // Backwards the path reads the same blocks, hashed in the same order.
  EXPECT_EQ(FromGrid(dir, grid, "595,625:15,625").sourceReadSha256, digests[1]);
  EXPECT_NE(digests[0], digests[1]);
  EXPECT_NE(digests[1], digests[2]);
}

TEST(SourceFingerprint, ChangesWithTheHeaderOrACrossedBlockAndNotElsewhere) {
  const struct {
    const char* name;
    std::function<void(GDALRasterBand&)> change;
    bool seen;
  } cases[] = {
      // Node row 5 is no node the path's samples weigh, but it lies in a block they read.
      {"a node of a crossed block", [](GDALRasterBand& b) { SetNode(b, 40, 5, 7); }, true},
      {"a node of the path itself", [](GDALRasterBand& b) { SetNode(b, 30, 1, 7); }, true},
      {"the no-data value", [](GDALRasterBand& b) { b.SetNoDataValue(-32768); }, true},
      {"a node of a block the path does not cross",
       [](GDALRasterBand& b) { SetNode(b, 40, 40, 7); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path grid = TiledGrid(dir);
    const dorv::BedPath before = FromGrid(dir, grid, kTopRow, {"--hash-source"});
    Change(grid, c.change);
    const dorv::BedPath after = FromGrid(dir, grid, kTopRow, {"--hash-source"});
    EXPECT_EQ(after.sourceReadSha256 != before.sourceReadSha256, c.seen);
    EXPECT_NE(after.sourceSha256, before.sourceSha256) << "the whole file's sees every change";
  }
}

TEST(SourceFingerprint, RecordsTheFilesSizeAndTimeAndItsWholeHashWhereAskedOrFree) {
  TempDir dir;
  const fs::path grid = TiledGrid(dir);
  const fs::path profile = dir / "track.csv";
  WriteFile(profile, "x,z\n0,-100\n50,-110\n100,-125\n");
  const struct {
    const char* name;
    fs::path file;
    std::vector<std::string> args;
    bool whole;  // the whole file's SHA-256 is recorded
    int blocks;  // -1: not read in blocks
  } cases[] = {
      {"a grid", grid, {"--grid", grid.string(), "--path", kTopRow}, false, 4},
      {"a grid, --hash-source",
       grid,
       {"--grid", grid.string(), "--path", kTopRow, "--hash-source"},
       true,
       4},
      {"a profile, read whole anyway", profile, {"--profile", profile.string()}, true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 2020-01-02T03:04:05.123456789Z
    const timespec times[2] = {{1577934245, 123456789}, {1577934245, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, c.file.c_str(), times, 0), 0);
    const dorv::BedPath path = BedFrom(dir, c.args);
    EXPECT_EQ(path.sourceBytes, static_cast<std::int64_t>(fs::file_size(c.file)));
    EXPECT_EQ(path.sourceModified, "2020-01-02T03:04:05.123456789Z");
    const std::string whole = dorv::Sha256(ReadFile(c.file));
    EXPECT_EQ(path.sourceSha256, c.whole ? whole : "");
    EXPECT_EQ(path.sourceReadBlocks, c.blocks);
    if (c.blocks < 0) {
      EXPECT_EQ(path.sourceReadSha256, whole);
    }
  }
}

}  // namespace
