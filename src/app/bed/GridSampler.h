#pragma once
// A bathymetry grid read through GDAL, and a polyline in its coordinates measured and sampled:
// on the ellipsoid (PROJ's geodesics) for a geographic grid, in the plane for a projected one.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "results/BedPath.h"

class GDALRasterBand;

namespace dorv::bed {

struct Vertex {
  double x = 0, y = 0;
};

// What is known of an opened grid.
struct GridInfo {
  std::string driver;  // GDAL's short name: GTiff, netCDF, AAIGrid, XYZ, ...
  std::string crsWkt;  // empty when neither the file nor --crs names one
  bool geographic = false;
  std::string units;  // of the coordinates: "degree", "metre", ...
  int columns = 0, rows = 0;
  // The area the nodes (cell centres) cover, in the grid's coordinates.
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  double cellSizeM = 0;  // the smaller side of a cell, in metres (at the path's start)
};

class Grid {
 public:
  ~Grid();
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;

  // Opens band `band` of `file`; `crs` (when not empty) names the coordinate system instead of
  // the file's. Empty on success, else the fault, the file named.
  static std::string Open(const std::string& file, int band, const std::string& crs,
                          std::unique_ptr<Grid>& grid);

  const GridInfo& Info() const { return info_; }

  // Metres along one leg of the path.
  double LegLength(const Vertex& a, const Vertex& b) const;
  // The point `s` metres along the leg from a to b (of length `length`).
  Vertex AlongLeg(const Vertex& a, const Vertex& b, double length, double s) const;
  // The smaller side of a cell near `at`, in metres.
  double CellSizeAt(const Vertex& at) const;

  enum class Sample { Ok, NoData, Outside, ReadFailed };
  // Bilinear between the four nodes around (x, y), scaled and offset as the band says. A node
  // with no data (the band's no-data value, or NaN) that carries weight makes it NoData.
  Sample At(double x, double y, double& z) const;

  // The last fault GDAL reported, for a read that failed.
  static std::string LastGdalMessage();

  // Told, before each read of the band, the blocks the read covers: the first and last block
  // column and row (from 0, in GDAL's blocks of the band). An empty hook is told nothing.
  using ReadHook = std::function<void(int firstColumn, int firstRow, int lastColumn, int lastRow)>;
  void OnRead(ReadHook hook);
  // The band sampled, for whoever looks at what was read.
  GDALRasterBand* Band() const;

 private:
  Grid() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  GridInfo info_;
};

// A sampled path: the points at every multiple of `spacing` from the first vertex, at each
// vertex and at the end, with their map coordinates; elevations NaN where there is no data.
struct PathSamples {
  std::vector<PathPoint> points;
  double length = 0;
  // Set when a sample fell outside the grid's nodes: the first such point.
  bool outside = false;
  PathPoint firstOutside;
  // Set when a read failed: its message.
  std::string readFault;
};

// Metres along the whole path.
double PathLength(const Grid& grid, const std::vector<Vertex>& path);
// The number of samples SamplePath takes (without sampling).
double SampleCount(const Grid& grid, const std::vector<Vertex>& path, double spacing);

// The path's vertices with the longitudes of a geographic grid carried on from the first, as
// each leg (a geodesic) reaches them: 170,5:-170,5 is 170,5:190,5. Others as given.
std::vector<Vertex> ContinuedPath(const Grid& grid, const std::vector<Vertex>& path);

// The samples along the continued path; a longitude outside the grid's range is sampled a whole
// turn away, where the grid has it.
PathSamples SamplePath(const Grid& grid, const std::vector<Vertex>& path, double spacing);

}  // namespace dorv::bed
