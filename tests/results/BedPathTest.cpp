// BED.path.json read back as written, the map coordinates along a path, and the tidy tables'
// profiles placed on the map when such a file describes the bed of the run.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/Provenance.h"
#include "results/BedPath.h"
#include "results/TidyTables.h"
#include "run/RunCase.h"
#include "run/RunTestSupport.h"
#include "support/TableRows.h"

namespace {

using dorv::BedPath;
using dorv::PathPoint;
using dorvtest::ReadFile;
using dorvtest::TempDir;
using dorvtest::WriteFile;

// A path that runs north-east from -200 m to 30 m along it, then east to 60 m.
BedPath CornerPath() {
  // The lengths are exact by design: 138 and 184 are 46 times 3 and 4, so the first leg is 46
  // times 5 = 230 m and each metre along it adds 0.6 to x and 0.8 to y.
  BedPath p;
  p.bedFile = "slope.bed";
  p.sourceKind = "grid";
  p.sourcePath = "survey.tif";
  p.sourceAbsolute = "/data/survey.tif";
  p.sourceSha256 = std::string(64, 'a');
  // Above 2147483647, so a reader that went through a signed 32-bit integer could not give it
  // back.
  p.sourceBytes = 3000000000;
  p.sourceModified = "2026-11-30T08:15:00.250000000Z";
  p.sourceReadSha256 = std::string(64, 'b');
  p.sourceReadBlocks = 12;
  p.sourceFormat = "GTiff";
  p.crs = "PROJCS[\"WGS 84 / UTM zone 33N\"]";
  p.mapUnits = "metre";
  p.polylineX = {0, 138, 168};
  p.polylineY = {0, 184, 184};
  // 230 m to the corner and 30 m east of it, the same span as the locations from -200 to 60.
  p.lengthM = 260;
  p.spacingM = 115;
  p.fillM = 12.5;
  p.depthPositiveDown = true;
  // The second point has no elevation but does have a place on the map: 115 m along the first leg
  // is x = 0.6 * 115 = 69, y = 0.8 * 115 = 92.
  p.sourcePoints = {{-200, 10, 0, 0}, {-85, NAN, 69, 92}, {30, -1.5, 138, 184}, {60, -3, 168, 184}};
  // The corner at 30 m is left out here, so a straight line between these two points would miss
  // it; map coordinates have to come from sourcePoints.
  p.points = {{-200, 10, 0, 0}, {60, -3, 168, 184}};
  return p;
}

TEST(BedPathFile, ReadsBackWhatWasWritten) {
  TempDir dir;
  const BedPath p = CornerPath();
  WriteFile(dir / "p.json", dorv::BedPathJson(p));
  BedPath r;
  // An empty string means the file was read; the checks below need a filled r, so a fault ends the
  // test here.
  ASSERT_EQ(dorv::ReadBedPath((dir / "p.json").string(), r), "");
  EXPECT_EQ(r.sourceKind, p.sourceKind);
  EXPECT_EQ(r.sourcePath, p.sourcePath);
  EXPECT_EQ(r.sourceAbsolute, p.sourceAbsolute);
  EXPECT_EQ(r.sourceSha256, p.sourceSha256);
  EXPECT_EQ(r.sourceBytes, 3000000000) << "beyond 32 bits";
  EXPECT_EQ(r.sourceModified, p.sourceModified);
  EXPECT_EQ(r.sourceReadSha256, p.sourceReadSha256);
  EXPECT_EQ(r.sourceReadBlocks, 12);
  EXPECT_EQ(r.sourceFormat, p.sourceFormat);
  EXPECT_EQ(r.crs, p.crs);
  EXPECT_EQ(r.mapUnits, "metre");
  EXPECT_FALSE(r.geographic);
  EXPECT_EQ(r.polylineX, p.polylineX);
  EXPECT_EQ(r.polylineY, p.polylineY);
  EXPECT_EQ(r.lengthM, 260);
  EXPECT_EQ(r.spacingM, 115);
  EXPECT_EQ(r.fillM, 12.5);
  // CornerPath leaves smoothM unset. NaN compares unequal even to itself, so isnan is needed in
  // place of EXPECT_EQ.
  EXPECT_TRUE(std::isnan(r.smoothM)) << "not given";
  EXPECT_TRUE(r.depthPositiveDown);
  ASSERT_EQ(r.sourcePoints.size(), 4u);
  EXPECT_TRUE(std::isnan(r.sourcePoints[1].elevation)) << "no data is null, read as NaN";
  EXPECT_EQ(r.sourcePoints[1].mapX, 69);
  ASSERT_EQ(r.points.size(), 2u);
  EXPECT_EQ(r.points[1].location, 60);
  EXPECT_EQ(r.points[1].mapY, 184);
  // One point a line.
  EXPECT_NE(ReadFile(dir / "p.json").find("\n    [-85.0,null,69.0,92.0],\n"), std::string::npos);
}

// As dorv-bed wrote them before it recorded the source's size, time and what was read of it: the
// checksum is the whole file's, and what the file does not say stays unknown.
TEST(BedPathFile, AnOlderPathFileReadsWithItsWholeFileChecksum) {
  TempDir dir;
  WriteFile(dir / "old.json", R"({
  "program": "dorv-bed",
  "version": "1.0",
  "date": "2027-01-03T19:40:14+0000",
  "bed": {"file": "old.bed", "sha256": "e5aeda641ada3180f385860c12ea5d1426c22d7e01f8fab062425d497e9727a9"},
  "source": {
    "kind": "grid",
    "path": "small.tif",
    "absolute_path": "/tmp/small.tif",
    "sha256": "2af7c86236ae304d07d1d3b346110a17b8125a2b79130690d3e01d0bab5c030b",
    "format": "GTiff",
    "crs": "PROJCS[\"WGS 84 / UTM zone 33N\"]"
  },
  "map": {"geographic": false, "units": "metre"},
  "polyline": [[15.0,985.0], [100.0,900.0]],
  "path_file": null,
  "length_m": 120.20815280171308,
  "spacing_m": 50.0,
  "options": {"depth_positive_down": false, "km": false, "fill_m": null, "simplify_m": null,
              "smooth_m": null, "x_column": null, "z_column": null},
  "columns": ["location_m", "elevation_m", "map_x", "map_y"],
  "source_points": [[0.0,-1000.0,15.0,985.0], [120.20815280171308,-1000.0,100.0,900.0]],
  "points": [[0.0,-1000.0,15.0,985.0], [120.20815280171308,-1000.0,100.0,900.0]]
}
)");
  BedPath r;
  ASSERT_EQ(dorv::ReadBedPath((dir / "old.json").string(), r), "");
  EXPECT_EQ(r.sourceSha256, "2af7c86236ae304d07d1d3b346110a17b8125a2b79130690d3e01d0bab5c030b");
  // Unknown numbers read as -1 and unknown texts as empty, which keeps an unknown size apart from
  // a file of 0 bytes.
  EXPECT_EQ(r.sourceBytes, -1);
  EXPECT_EQ(r.sourceModified, "");
  EXPECT_EQ(r.sourceReadSha256, "");
  EXPECT_EQ(r.sourceReadBlocks, -1);
  EXPECT_TRUE(r.OnMap());
  EXPECT_EQ(r.points.size(), 2u);

  // Written again, it says no more than it knew: the new members are null.
  const std::string again = dorv::BedPathJson(r);
  for (const char* unknown : {"\"size_bytes\": null", "\"modified\": null", "\"read_sha256\": null",
                              "\"read_blocks\": null"}) {
    EXPECT_NE(again.find(unknown), std::string::npos) << unknown;
  }
}

// Written a few thousand points a piece: lists of no point, of one, and across the pieces'
// edges read back whole and in order.
TEST(BedPathFile, ListsOfAnyLengthReadBackWhole) {
  for (const std::size_t n :
       {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{9000}}) {
    SCOPED_TRACE(n);
    TempDir dir;
    BedPath p = CornerPath();
    // Only this list changes its length; polylineX and points are compared below to show that the
    // members around it survive.
    p.sourcePoints.clear();
    for (std::size_t k = 0; k < n; ++k) {
      // Each column is its own multiple of k, so mapY == 2k shows both that entry k is in its
      // place and that columns are not swapped. Multiples of 0.5 are exact in a double, which
      // allows EXPECT_EQ.
      p.sourcePoints.push_back({static_cast<double>(k), -0.5 * k, 1.0 * k, 2.0 * k});
    }
    p.points = {{0, 1, 2, 3}, {1, 2, 3, 4}};
    WriteFile(dir / "p.json", dorv::BedPathJson(p));
    BedPath r;
    ASSERT_EQ(dorv::ReadBedPath((dir / "p.json").string(), r), "");
    ASSERT_EQ(r.sourcePoints.size(), n);
    for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(r.sourcePoints[k].mapY, 2.0 * k) << k;
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_EQ(r.points[1].mapY, 4);
    EXPECT_EQ(r.polylineX, p.polylineX);
  }
}

TEST(BedPathFile, WhatIsNotAPathFileOfDorvBedIsRefusedByName) {
  TempDir dir;
  std::string bad = dorv::BedPathJson(CornerPath());
  // This point is in source_points but not in points, so the fault can only name the first list.
  // It is the third entry, counted from 1.
  const std::size_t at = bad.find("[30.0,-1.5,138.0,184.0]");
  ASSERT_NE(at, std::string::npos);
  // 23 is the length of the text searched for. The entry before it lies at -85, so -300 makes the
  // locations go back.
  bad.replace(at, 23, "[-300.0,-1.5,138.0,184.0]");
  const struct {
    const char* name;
    std::string text;
    const char* said;
  } cases[] = {
      {"not JSON", "points: none", "not a path file of dorv-bed"},
      {"another program's", R"({"program":"dorv","points":[]})", "not a path file of dorv-bed"},
      {"locations going back", bad, "entry 3 of 'source_points' is not a location (increasing)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "p.json", c.text);
    BedPath r;
    const std::string fault = dorv::ReadBedPath((dir / "p.json").string(), r);
    // rfind from position 0 can match only at the very start, so this asks that the message begin
    // with the file's path.
    EXPECT_EQ(fault.rfind((dir / "p.json").string() + ": ", 0), 0u) << fault;
    EXPECT_NE(fault.find(c.said), std::string::npos) << fault;
  }
}

TEST(BedPathFile, MapCoordinatesAreLinearBetweenTheSourcePoints) {
  const BedPath p = CornerPath();
  ASSERT_TRUE(p.OnMap());
  // At -142.5 the path has gone 57.5 m: x = 0.6 * 57.5 = 34.5, y = 0.8 * 57.5 = 46. That lies next
  // to the point without elevation, which must not disturb it. At 45, 15 m past the corner, x =
  // 138 + 15 = 153.
  const struct {
    double s, x, y;
  } along[] = {{-200, 0, 0}, {-142.5, 34.5, 46}, {30, 138, 184}, {45, 153, 184}, {60, 168, 184}};
  for (const auto& a : along) {
    // Starting from NaN, a MapAt that returned true without setting both would fail the
    // comparisons below.
    double x = NAN, y = NAN;
    ASSERT_TRUE(p.MapAt(a.s, x, y)) << a.s;
    EXPECT_NEAR(x, a.x, 1e-12) << a.s;
    EXPECT_NEAR(y, a.y, 1e-12) << a.s;
  }
  double x = 0, y = 0;
  // Nothing is extrapolated, not even half a metre past an end. NaN needs its own check because it
  // compares false with both bounds.
  EXPECT_FALSE(p.MapAt(-200.5, x, y));
  EXPECT_FALSE(p.MapAt(60.5, x, y));
  EXPECT_FALSE(p.MapAt(NAN, x, y));
  BedPath profile = p;
  for (PathPoint& q : profile.sourcePoints) q.mapX = q.mapY = NAN;
  EXPECT_FALSE(profile.OnMap());
  // Location 0 is well inside the path, so the refusal comes from the missing map coordinates and
  // not from the range.
  EXPECT_FALSE(profile.MapAt(0, x, y));
}

using dorvtest::Rows;

// A run on the steady slope with the tidy tables, a path file beside its bed when `path` is
// given (with `sha` as the bed's checksum, or the bed's own).
std::string ProfilesOfRun(const TempDir& dir, const BedPath* path, const std::string& sha = "") {
  dorv::InputTexts in = dorvtest::SampleInputs();
  in.EndTime = "0.3";
  dorvtest::Request request = dorvtest::SampleRequest(dir, dorvtest::kSteadySlope, in);
  if (path) {
    BedPath p = *path;
    // The checksum ties the path file to this bed's contents, so it can be taken only once the
    // request has named the bed file.
    p.bedSha256 = sha.empty() ? dorv::FileSha256(request.inputs.BedFile).value() : sha;
    WriteFile(dorv::BedPathFileName(request.inputs.BedFile), dorv::BedPathJson(p));
  }
  dorv::TidyTables tidy(request.inputs.OutPath, request.inputs.BedFile, request.inputs.OutFile,
                        request.inputs.FrontFile);
  // The run keeps a bare pointer, so tidy has to outlive the RunCase call below.
  request.options.writers.push_back(&tidy);
  dorv::ModelState ms;
  dorvtest::FakeHost host;
  const dorv::RunResult result = dorvtest::RunCase(request, host, ms);
  EXPECT_EQ(result.outcome, dorv::RunOutcome::Complete) << result.message;
  // The writer reports its own faults apart from the run's outcome, so both are checked before the
  // table is read.
  EXPECT_EQ(tidy.Fault(), "");
  return ReadFile(dir / "profiles.csv");
}

const std::vector<std::string> kColumns = {
    "time_min", "node", "x_m", "depth_m", "velocity_ms", "block", "nominal_time_min"};

TEST(TidyTablesOnTheMap, EveryNodeOnThePathGetsItsMapCoordinates) {
  TempDir dir;
  const BedPath path = CornerPath();
  const auto rows = Rows(ProfilesOfRun(dir, &path));
  ASSERT_GT(rows.size(), 21u);
  std::vector<std::string> header = kColumns;
  header.insert(header.end(), {"map_x", "map_y"});
  EXPECT_EQ(rows[0], header);
  std::size_t placed = 0, beyond = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    // Seven columns and the two of the map: a node beyond the path still has both fields, left
    // empty.
    ASSERT_EQ(rows[r].size(), 9u) << r;
    const double s = std::stod(rows[r][2]);
    if (s > 60) {
      EXPECT_EQ(rows[r][7], "") << "beyond the path's end";
      EXPECT_EQ(rows[r][8], "");
      ++beyond;
      continue;
    }
    // The same 0.6 and 0.8 a metre as in CornerPath, then due east; at the corner, s = 30, both
    // branches give 138 and 184. Nodes must not lie before -200, where the fields would be empty
    // and std::stod would throw.
    const double x = s <= 30 ? 0.6 * (s + 200) : 138 + (s - 30);
    const double y = s <= 30 ? 0.8 * (s + 200) : 184;
    EXPECT_NEAR(std::stod(rows[r][7]), x, 1e-9) << "node at " << s;
    EXPECT_NEAR(std::stod(rows[r][8]), y, 1e-9) << "node at " << s;
    ++placed;
  }
  // Without these counts the loop could pass with no node on one side of the path's end.
  EXPECT_GT(placed, 20u);
  EXPECT_GT(beyond, 10u);
}

TEST(TidyTablesOnTheMap, WithoutAPathFileOfThisBedTheColumnsStayAsTheyWere) {
  BedPath profile = CornerPath();
  for (PathPoint& q : profile.sourcePoints) q.mapX = q.mapY = NAN;
  const BedPath path = CornerPath();
  // The second case has a usable path but a checksum that is not the bed's; the third has only NaN
  // for map coordinates, so there is nothing to put in the columns.
  const struct {
    const char* name;
    const BedPath* path;
    std::string sha;
  } cases[] = {
      {"no path file", nullptr, ""},
      {"a path file of another bed", &path, std::string(64, '0')},
      {"a profile's path file, on no map", &profile, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that a path file written for one cannot lie beside the bed of
    // the next.
    TempDir dir;
    const auto rows = Rows(ProfilesOfRun(dir, c.path, c.sha));
    ASSERT_GT(rows.size(), 1u);
    EXPECT_EQ(rows[0], kColumns);
    EXPECT_EQ(rows[1].size(), kColumns.size());
  }
}

}  // namespace
