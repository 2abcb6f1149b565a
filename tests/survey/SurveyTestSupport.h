#pragma once
// Grids made by GDAL itself with a known surface at their nodes, and dorv-bed driven in-process.

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/bed/BedCommand.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace dorvtest {

namespace fs = std::filesystem;

inline std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

using Surface = std::function<double(double x, double y)>;

// A grid of `columns` by `rows` cells of `cell` units whose top left corner is (left, top); each
// node (cell centre) holds the surface there, or the no-data value where `hole` says so.
struct GridSpec {
  const char* driver = "GTiff";
  int columns = 21, rows = 21;
  double left = 0, top = 210, cell = 10;
  std::string crs;  // empty: none
  Surface surface;
  std::function<bool(double x, double y)> hole;
  double noData = -9999;
  GDALDataType type = GDT_Float64;
  std::vector<std::string> creationOptions;  // NAME=VALUE, e.g. TILED=YES
};

// Empty on success, else what GDAL said.
inline std::string MakeGrid(const fs::path& file, const GridSpec& spec) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(spec.driver);
  if (!driver) return std::string("no GDAL driver ") + spec.driver;
  CPLStringList options;
  for (const std::string& o : spec.creationOptions) options.AddString(o.c_str());
  GDALDataset* ds =
      driver->Create(file.c_str(), spec.columns, spec.rows, 1, spec.type, options.List());
  if (!ds) return CPLGetLastErrorMsg();
  double gt[6] = {spec.left, spec.cell, 0, spec.top, 0, -spec.cell};
  ds->SetGeoTransform(gt);
  if (!spec.crs.empty()) {
    OGRSpatialReference srs;
    srs.SetFromUserInput(spec.crs.c_str());
    ds->SetSpatialRef(&srs);
  }
  GDALRasterBand* band = ds->GetRasterBand(1);
  if (spec.hole) band->SetNoDataValue(spec.noData);
  std::vector<double> values(static_cast<std::size_t>(spec.columns) * spec.rows);
  for (int j = 0; j < spec.rows; ++j) {
    for (int i = 0; i < spec.columns; ++i) {
      const double x = spec.left + (i + 0.5) * spec.cell;
      const double y = spec.top - (j + 0.5) * spec.cell;
      values[static_cast<std::size_t>(j) * spec.columns + i] =
          spec.hole && spec.hole(x, y) ? spec.noData : spec.surface(x, y);
    }
  }
  const CPLErr written = band->RasterIO(GF_Write, 0, 0, spec.columns, spec.rows, values.data(),
                                        spec.columns, spec.rows, GDT_Float64, 0, 0, nullptr);
  GDALClose(GDALDataset::ToHandle(ds));
  return written == CE_None ? std::string() : std::string(CPLGetLastErrorMsg());
}

struct BedOutcome {
  int status = -1;
  std::string out, err;
};

inline BedOutcome RunBedCommand(std::vector<std::string> args) {
  args.insert(args.begin(), "dorv-bed");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  BedOutcome o;
  o.status = dorv::bed::RunBed(static_cast<int>(args.size()), argv.data(), out, err);
  o.out = out.str();
  o.err = err.str();
  return o;
}

// The bed file's pairs, read as the text says.
struct BedText {
  std::vector<std::string> location, elevation;
};
inline BedText ReadBedText(const fs::path& file) {
  std::istringstream in(ReadFile(file));
  BedText bed;
  std::size_t count = 0;
  in >> count;
  std::string x, z;
  while (in >> x >> z) {
    bed.location.push_back(x);
    bed.elevation.push_back(z);
  }
  if (bed.location.size() != count) bed = {};
  return bed;
}

}  // namespace dorvtest
