// Beds sampled from grids that GDAL makes here with a known surface: the profile is the surface
// within what bilinear interpolation leaves, the locations are lengths along the path (on the
// ellipsoid for a geographic grid), and the path file places every point on the map.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/common/ExitStatus.h"
#include "bed/BedFile.h"
#include "numerics/ModelState.h"
#include "results/BedPath.h"
#include "survey/SurveyTestSupport.h"

namespace {

using namespace dorvtest;

double Plane(double x, double y) { return -200 + 0.3 * x - 0.2 * y; }
double Bowl(double x, double y) {
  return -500 + 0.001 * ((x - 95) * (x - 95) + (y - 105) * (y - 105));
}

struct SurfaceCase {
  const char* name;
  const char* driver;
  const char* file;
  Surface surface;
  std::string path;
  double tolerance;  // of an elevation against the surface at its map coordinates
};

// The plane is reproduced exactly by bilinear interpolation; the paraboloid c((x-a)^2 + (y-b)^2)
// within c h^2 / 2 on cells of side h. A half-cell shift of the nodes, a nearest-node lookup or
// a swapped axis is far outside either.
TEST(GridBed, SampledProfileIsTheSurfaceWithinInterpolationError) {
  const SurfaceCase cases[] = {
      {"plane GeoTIFF", "GTiff", "plane.tif", Plane, "12,190:150,30:200,200", 1e-9},
      {"paraboloid NetCDF", "netCDF", "bowl.nc", Bowl, "7,23:187,201:33,140", 0.001 * 100 / 2},
  };
  for (const SurfaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    GridSpec spec;
    spec.driver = c.driver;
    spec.crs = "EPSG:32633";
    spec.surface = c.surface;
    ASSERT_EQ(MakeGrid(dir / c.file, spec), "");
    const std::string bed = (dir / "out.bed").string();
    const BedOutcome o = RunBedCommand(
        {"--grid", (dir / c.file).string(), "--path", c.path, "--spacing", "7", "--out", bed});
    ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
    EXPECT_EQ(o.out, bed + "\n" + bed + ".path.json\n");

    dorv::BedPath path;
    ASSERT_EQ(dorv::ReadBedPath(dorv::BedPathFileName(bed), path), "");
    ASSERT_GT(path.points.size(), 40u);
    double worst = 0;
    for (const dorv::PathPoint& p : path.points) {
      const double off = std::fabs(p.elevation - c.surface(p.mapX, p.mapY));
      worst = std::max(worst, off);
      EXPECT_LE(off, c.tolerance) << "at " << p.location << " m (" << p.mapX << ", " << p.mapY
                                  << ")";
    }
    // The samples are seven metres apart but at the vertices, which are sampled themselves.
    const std::vector<double> vx = path.polylineX, vy = path.polylineY;
    ASSERT_EQ(vx.size(), 3u);
    const double leg1 = std::hypot(vx[1] - vx[0], vy[1] - vy[0]);
    const double leg2 = std::hypot(vx[2] - vx[1], vy[2] - vy[1]);
    EXPECT_NEAR(path.points.back().location, leg1 + leg2, 1e-9);
    bool vertexSampled = false;
    for (const dorv::PathPoint& p : path.points) {
      if (p.location == leg1) vertexSampled = p.mapX == vx[1] && p.mapY == vy[1];
      const double k = p.location / 7;
      EXPECT_TRUE(std::fabs(k - std::round(k)) < 1e-9 || p.location == leg1 ||
                  p.location == leg1 + leg2)
          << p.location;
    }
    EXPECT_TRUE(vertexSampled);
  }
}

TEST(GridBed, ANodeIsSampledAsItsOwnValue) {
  TempDir dir;
  GridSpec spec;
  spec.surface = Bowl;
  ASSERT_EQ(MakeGrid(dir / "bowl.tif", spec), "");
  // Along the row of nodes at y = 105 from the node at x = 5 to the one at x = 195.
  const BedOutcome o = RunBedCommand({"--grid", (dir / "bowl.tif").string(), "--path",
                                      "5,105:195,105", "--out", (dir / "b.bed").string()});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  const BedText bed = ReadBedText(dir / "b.bed");
  ASSERT_EQ(bed.location.size(), 20u) << "the cell size is the spacing";
  for (std::size_t k = 0; k < bed.location.size(); ++k) {
    const double x = 5 + 10.0 * static_cast<double>(k);
    EXPECT_EQ(std::stod(bed.location[k]), 10.0 * static_cast<double>(k));
    EXPECT_DOUBLE_EQ(std::stod(bed.elevation[k]), Bowl(x, 105)) << k;
  }
}

struct EllipsoidCase {
  const char* name;
  std::string path;
  double metres;  // WGS 84
};

// A degree of the equator is a/180 pi; a degree of the meridian from the equator 110 574.39 m,
// 0.56 % short of what a sphere of the mean radius would give.
TEST(GridBed, GeographicPathIsMeasuredOnTheEllipsoid) {
  const EllipsoidCase cases[] = {
      {"along the equator", "-0.5,0:0.5,0", 6378137.0 * M_PI / 180},
      {"along a meridian", "0.25,0:0.25,1", 110574.39},
  };
  TempDir dir;
  GridSpec spec;
  spec.driver = "netCDF";
  spec.crs = "EPSG:4326";
  spec.left = -1;
  spec.top = 1.5;
  spec.cell = 0.05;
  spec.columns = 40;
  spec.rows = 40;
  spec.surface = [](double lon, double lat) { return -1000 + 100 * lon - 50 * lat; };
  ASSERT_EQ(MakeGrid(dir / "geo.nc", spec), "");
  for (const EllipsoidCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bed = (dir / "geo.bed").string();
    const BedOutcome o =
        RunBedCommand({"--grid", (dir / "geo.nc").string(), "--path=" + c.path, "--out", bed});
    ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
    EXPECT_NE(o.err.find("on the ellipsoid"), std::string::npos) << o.err;
    dorv::BedPath path;
    ASSERT_EQ(dorv::ReadBedPath(dorv::BedPathFileName(bed), path), "");
    EXPECT_TRUE(path.geographic);
    EXPECT_EQ(path.mapUnits, "degree");
    EXPECT_NEAR(path.lengthM / c.metres, 1, 0.001);
    EXPECT_EQ(path.points.back().location, path.lengthM);
    // The default spacing is a cell's smaller side, some five and a half kilometres here.
    EXPECT_NEAR(path.spacingM, 0.05 * 110574.39, 0.05 * 110574.39 * 0.01);
    for (const dorv::PathPoint& p : path.points) {
      EXPECT_NEAR(p.elevation, spec.surface(p.mapX, p.mapY), 1e-6) << p.location;
    }
  }
}

// A grid over 160..200 degrees of longitude (as grids over 0..360 are): a path across 180 given
// with a vertex at -170, or wholly at longitudes west of -180, meets it where it goes, and the
// path file carries the longitudes on from the first vertex.
TEST(GridBed, APathAcrossTheAntimeridianMeetsAGridOverZeroTo360) {
  struct Case {
    const char* name;
    std::string path;
    double firstX, lastX;  // of the path file's vertices
  };
  const Case cases[] = {
      {"east across 180, the end given west of it", "170,5:-170,5", 170, 190},
      {"both vertices a turn west of the grid", "-190,5:-170,5", -190, -170},
      {"west across 180", "-170,4:170,6", -170, -190},
  };
  TempDir dir;
  GridSpec spec;
  spec.driver = "netCDF";
  spec.crs = "EPSG:4326";
  spec.left = 160;
  spec.top = 10;
  spec.cell = 0.5;
  spec.columns = 80;
  spec.rows = 20;
  spec.surface = [](double lon, double lat) { return -1000 + 5 * lon - 20 * lat; };
  ASSERT_EQ(MakeGrid(dir / "pacific.nc", spec), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bed = (dir / "p.bed").string();
    const BedOutcome o =
        RunBedCommand({"--grid", (dir / "pacific.nc").string(), "--path=" + c.path, "--out", bed});
    ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
    dorv::BedPath path;
    ASSERT_EQ(dorv::ReadBedPath(dorv::BedPathFileName(bed), path), "");
    ASSERT_EQ(path.polylineX.size(), 2u);
    EXPECT_EQ(path.polylineX.front(), c.firstX);
    EXPECT_EQ(path.polylineX.back(), c.lastX);
    // Some 2200 km of the parallel near 5 degrees, in samples of the default spacing.
    EXPECT_NEAR(path.lengthM, 20 * 111000, 20 * 111000 * 0.01);
    ASSERT_GT(path.points.size(), 30u);
    for (std::size_t k = 0; k < path.points.size(); ++k) {
      const dorv::PathPoint& p = path.points[k];
      if (k > 0) {
        EXPECT_LT(std::fabs(p.mapX - path.points[k - 1].mapX), 1) << "continued";
      }
      const double gridX = p.mapX - 360 * std::floor((p.mapX - 160) / 360);
      EXPECT_NEAR(p.elevation, spec.surface(gridX, p.mapY), 1e-6) << p.location;
    }
    EXPECT_EQ(path.points.back().mapX, c.lastX);
  }
}

// A grid once round the globe over -180..180: between its last column and its first (the half
// cells either side of 180 degrees) a sample is bilinear between the two, as anywhere else.
TEST(GridBed, AGridRoundTheGlobeIsSampledAcrossItsSeam) {
  TempDir dir;
  GridSpec spec;
  spec.driver = "netCDF";
  spec.crs = "EPSG:4326";
  spec.left = -180;
  spec.top = 10;
  spec.cell = 1;
  spec.columns = 360;
  spec.rows = 10;
  spec.surface = [](double lon, double lat) {
    return -1000 + 50 * std::cos(lon * M_PI / 180) - 20 * lat;
  };
  ASSERT_EQ(MakeGrid(dir / "globe.nc", spec), "");
  const std::string bed = (dir / "g.bed").string();
  const BedOutcome o = RunBedCommand({"--grid", (dir / "globe.nc").string(), "--path=170,5:-170,5",
                                      "--spacing", "20000", "--out", bed});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  dorv::BedPath path;
  ASSERT_EQ(dorv::ReadBedPath(dorv::BedPathFileName(bed), path), "");
  int inSeam = 0;
  for (const dorv::PathPoint& p : path.points) {
    if (std::fabs(p.mapX - 180) < 0.5) ++inSeam;
    // Bilinear across a degree of a cosine: within a few thousandths of a metre.
    EXPECT_NEAR(p.elevation, spec.surface(p.mapX, p.mapY), 0.01) << p.mapX;
  }
  EXPECT_GE(inSeam, 4);
  EXPECT_EQ(path.points.back().mapX, 190);
}

TEST(GridBed, HolesWithoutDataAreFilledOnlyWhenShorterThanFill) {
  TempDir dir;
  GridSpec spec;
  spec.surface = Plane;
  // Two columns of nodes without data, at x = 95 and 105, crossed by the path along the row of
  // nodes at y = 105: the samples at 90 and 100 m sit on them, so the gap runs from 80 to 110 m.
  spec.hole = [](double x, double) { return x > 90 && x < 110; };
  ASSERT_EQ(MakeGrid(dir / "holes.tif", spec), "");
  const std::string grid = (dir / "holes.tif").string();
  const std::string bed = (dir / "h.bed").string();
  const std::vector<std::string> base = {"--grid", grid, "--path", "5,105:195,105", "--out", bed};

  BedOutcome o = RunBedCommand(base);
  EXPECT_EQ(o.status, dorv::app::kExitBed);
  EXPECT_NE(o.err.find("dorv-bed: " + grid + ": no data at 90 m along the path (x 95, y 105)"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("a --fill longer than 30 m"), std::string::npos) << o.err;
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"holes.tif"});

  std::vector<std::string> args = base;
  args.insert(args.end(), {"--fill", "30"});
  EXPECT_EQ(RunBedCommand(args).status, dorv::app::kExitBed) << "a gap of 30 m is not shorter";

  args.back() = "30.5";
  o = RunBedCommand(args);
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_NE(o.err.find("--fill 30.5 m: 2 point(s) without data filled"), std::string::npos)
      << o.err;
  dorv::BedPath path;
  ASSERT_EQ(dorv::ReadBedPath(dorv::BedPathFileName(bed), path), "");
  // The plane is linear along the path, so the filled point is on it too; the source points
  // keep the hole.
  for (const dorv::PathPoint& p : path.points) {
    EXPECT_NEAR(p.elevation, Plane(p.mapX, p.mapY), 1e-9) << p.location;
  }
  ASSERT_EQ(path.sourcePoints.size(), path.points.size());
  EXPECT_TRUE(std::isnan(path.sourcePoints[9].elevation));
  EXPECT_TRUE(std::isnan(path.sourcePoints[10].elevation));
  EXPECT_EQ(path.sourcePoints[9].location, 90);
  EXPECT_FALSE(std::isnan(path.sourcePoints[8].elevation));
}

TEST(GridBed, PathFilesGiveTheSameBedAsThePathTyped) {
  TempDir dir;
  GridSpec spec;
  spec.surface = Bowl;
  ASSERT_EQ(MakeGrid(dir / "bowl.tif", spec), "");
  const std::string grid = (dir / "bowl.tif").string();
  const auto make = [&](std::vector<std::string> pathArgs, const char* name) {
    std::vector<std::string> args = {"--grid", grid, "--out", (dir / name).string()};
    args.insert(args.end(), pathArgs.begin(), pathArgs.end());
    const BedOutcome o = RunBedCommand(args);
    EXPECT_EQ(o.status, dorv::app::kExitOk) << name << ": " << o.err;
    return ReadFile(dir / name);
  };
  const std::string typed = make({"--path", "10,20:100,150:180,30"}, "typed.bed");
  ASSERT_FALSE(typed.empty());
  WriteFile(dir / "path.csv", "# the track\neasting,northing\n10,20\n100,150\n180,30\n");
  WriteFile(dir / "bare.csv", "10 20\n100 150\n180 30\n");
  WriteFile(dir / "line.geojson",
            R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
            R"("geometry":{"type":"LineString","coordinates":[[10,20],[100,150],[180,30]]}}]})");
  WriteFile(dir / "line.json",
            R"({"type":"LineString","coordinates":[[10,20,0],[100,150,0],[180,30,0]]})");
  EXPECT_EQ(make({"--path-file", (dir / "path.csv").string()}, "csv.bed"), typed);
  EXPECT_EQ(make({"--path-file", (dir / "bare.csv").string()}, "bare.bed"), typed);
  EXPECT_EQ(make({"--path-file", (dir / "line.geojson").string()}, "geojson.bed"), typed);
  EXPECT_EQ(make({"--path-file", (dir / "line.json").string()}, "json.bed"), typed);
}

// Every bed written is one a run reads, and its path file is the one found beside it, for as
// long as the bed is what dorv-bed wrote.
TEST(GridBed, TheBedIsReadByTheBedReaderAndItsPathFileDescribesIt) {
  TempDir dir;
  GridSpec spec;
  spec.surface = Bowl;
  spec.type = GDT_Float32;
  spec.crs = "EPSG:32633";
  ASSERT_EQ(MakeGrid(dir / "bowl.tif", spec), "");
  const std::string bed = (dir / "b.bed").string();
  const BedOutcome o = RunBedCommand({"--grid", (dir / "bowl.tif").string(), "--path",
                                      "10,20:190,170", "--spacing", "3", "--depth-positive-down",
                                      "--smooth", "12", "--simplify", "0.05", "--out", bed});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_NE(o.err.find("--smooth 12 m: running mean, 80 points kept"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(" of 80 points kept"), std::string::npos) << o.err;

  dorv::ModelState ms;
  const dorv::BedReadResult read = dorv::ReadBedFile(bed, ms);
  ASSERT_TRUE(read.ok) << read.message;
  dorv::BedPath path;
  bool found = false;
  ASSERT_EQ(dorv::ReadBedPathBeside(bed, path, found), "");
  ASSERT_TRUE(found);
  ASSERT_EQ(static_cast<std::size_t>(ms.NB), path.points.size());
  ASSERT_LT(path.points.size(), 80u);
  for (int i = 1; i <= ms.NB; ++i) {
    EXPECT_EQ(ms.BedLoc[i], path.points[i - 1].location);
    EXPECT_EQ(ms.BedElev[i], path.points[i - 1].elevation);
  }
  // Depths positive down: the bowl's floor is at 500 m.
  EXPECT_GT(path.sourcePoints.front().elevation, 400);
  EXPECT_TRUE(path.depthPositiveDown);
  EXPECT_EQ(path.smoothM, 12);
  EXPECT_EQ(path.simplifyM, 0.05);
  EXPECT_EQ(path.sourceFormat, "GTiff");
  EXPECT_EQ(path.sourceKind, "grid");
  EXPECT_EQ(path.sourceReadSha256.size(), 64u);
  EXPECT_EQ(path.sourceSha256, "") << "the whole grid is hashed only with --hash-source";
  EXPECT_NE(path.crs.find("UTM zone 33N"), std::string::npos) << path.crs;

  WriteFile(bed, ReadFile(bed) + " ");
  EXPECT_NE(dorv::ReadBedPathBeside(bed, path, found).find("describes another bed"),
            std::string::npos);
}

}  // namespace
