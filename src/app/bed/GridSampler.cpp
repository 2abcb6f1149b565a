#include "app/bed/GridSampler.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <geodesic.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/common/Messages.h"

namespace dorv::bed {

struct Grid::Impl {
  GDALDataset* dataset = nullptr;
  GDALRasterBand* band = nullptr;
  double gt[6] = {};
  double inverse[6] = {};
  bool hasNoData = false;
  double noData = 0;
  bool float32 = false;  // no-data compared as the band stores it
  // The columns go once round the globe: the last column's neighbour is the first.
  bool fullTurn = false;
  double scale = 1, offset = 0;
  double metresPerUnit = 1;  // of a projected grid's coordinates
  geod_geodesic ellipsoid{};
  int blockColumns = 1, blockRows = 1;  // nodes in a block of the band
  ReadHook onRead;

  ~Impl() {
    if (dataset) GDALClose(GDALDataset::ToHandle(dataset));
  }

  void Node(int i, int j, double& x, double& y) const {
    x = gt[0] + (i + 0.5) * gt[1] + (j + 0.5) * gt[2];
    y = gt[3] + (i + 0.5) * gt[4] + (j + 0.5) * gt[5];
  }
  // The nodes from column i and row j, w by h of them, are about to be read.
  void Reading(int i, int j, int w, int h) const {
    if (onRead) {
      onRead(i / blockColumns, j / blockRows, (i + w - 1) / blockColumns, (j + h - 1) / blockRows);
    }
  }
  bool IsNoData(double v) const {
    if (std::isnan(v)) return true;
    if (!hasNoData) return false;
    if (float32) return static_cast<float>(v) == static_cast<float>(noData);
    return v == noData;
  }
};

Grid::~Grid() = default;

std::string Grid::LastGdalMessage() {
  const char* text = CPLGetLastErrorMsg();
  return text && *text ? std::string(text) : std::string();
}

std::string Grid::Open(const std::string& file, int band, const std::string& crs,
                       std::unique_ptr<Grid>& grid) {
  // A FIFO would hold GDAL's open for ever and a device would be read without end; a name GDAL
  // takes apart (NETCDF:"FILE":VARIABLE, /vsizip/...) is no file of its own and is left to it.
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(file, ec);
  if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st) &&
      !std::filesystem::is_directory(st)) {
    return "cannot read the grid '" + file + "': " + app::NotAFile(file);
  }
  GDALAllRegister();
  CPLErrorReset();
  std::unique_ptr<Grid> g(new Grid());
  g->impl_ = std::make_unique<Impl>();
  Impl& d = *g->impl_;
  d.dataset = GDALDataset::FromHandle(
      GDALOpenEx(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  if (!d.dataset) {
    const std::string why = LastGdalMessage();
    const bool exists = std::filesystem::exists(file, ec);
    // A name GDAL opens as a part of a file (NETCDF:"FILE":VARIABLE) is no file itself.
    const bool named = file.find(':') != std::string::npos && !why.empty();
    if ((!exists && !named) || std::filesystem::is_directory(file, ec)) {
      return "cannot read the grid '" + file + "': " + app::NotAFile(file);
    }
    return file + ": not a grid GDAL can read" + (why.empty() ? std::string() : " (" + why + ")");
  }
  const int bands = d.dataset->GetRasterCount();
  if (bands == 0) {
    std::string text = file + ": holds no grid of its own";
    char** subsets = d.dataset->GetMetadata("SUBDATASETS");
    const char* first = CSLFetchNameValue(subsets, "SUBDATASET_1_NAME");
    if (first) text += std::string("; give one of its grids as --grid, e.g. '") + first + "'";
    return text;
  }
  if (band < 1 || band > bands) {
    return file + ": has " + std::to_string(bands) + " band(s), not a band " + std::to_string(band);
  }
  d.band = d.dataset->GetRasterBand(band);
  d.band->GetBlockSize(&d.blockColumns, &d.blockRows);
  d.blockColumns = std::max(d.blockColumns, 1);
  d.blockRows = std::max(d.blockRows, 1);
  GridInfo& info = g->info_;
  info.driver = d.dataset->GetDriver() ? d.dataset->GetDriver()->GetDescription() : "";
  info.columns = d.dataset->GetRasterXSize();
  info.rows = d.dataset->GetRasterYSize();
  if (info.columns < 2 || info.rows < 2) {
    return file + ": a grid of " + std::to_string(info.columns) + " by " +
           std::to_string(info.rows) + " nodes; sampling between nodes needs at least 2 by 2";
  }
  if (d.dataset->GetGeoTransform(d.gt) != CE_None || !GDALInvGeoTransform(d.gt, d.inverse)) {
    return file + ": the grid says nowhere where its nodes lie (it has no georeferencing)";
  }
  int ok = 0;
  d.noData = d.band->GetNoDataValue(&ok);
  d.hasNoData = ok != 0;
  d.float32 = d.band->GetRasterDataType() == GDT_Float32;
  d.scale = d.band->GetScale(&ok);
  if (!ok) d.scale = 1;
  d.offset = d.band->GetOffset(&ok);
  if (!ok) d.offset = 0;

  OGRSpatialReference srs;
  if (!crs.empty()) {
    // A definition, never a file to read or an address to fetch one from.
    if (srs.SetFromUserInput(crs.c_str(),
                             OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) !=
        OGRERR_NONE) {
      return "--crs '" + crs + "' names no coordinate system GDAL knows";
    }
  } else if (const OGRSpatialReference* own = d.dataset->GetSpatialRef()) {
    srs = *own;
  }
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (!srs.IsEmpty()) {
    char* wkt = nullptr;
    if (srs.exportToWkt(&wkt) == OGRERR_NONE && wkt) info.crsWkt = wkt;
    CPLFree(wkt);
  }
  info.geographic = !srs.IsEmpty() && srs.IsGeographic();
  OGRErr err = OGRERR_NONE;
  const double a = srs.IsEmpty() ? SRS_WGS84_SEMIMAJOR : srs.GetSemiMajor(&err);
  const double invF = srs.IsEmpty() ? SRS_WGS84_INVFLATTENING : srs.GetInvFlattening(&err);
  geod_init(&d.ellipsoid, a, invF > 0 ? 1 / invF : 0);
  if (info.geographic) {
    info.units = "degree";
  } else if (srs.IsEmpty()) {
    info.units = "metre";
  } else {
    const char* name = nullptr;
    d.metresPerUnit = srs.GetLinearUnits(&name);
    info.units = name && *name ? name : "metre";
    if (!(d.metresPerUnit > 0)) d.metresPerUnit = 1;
  }

  d.fullTurn = info.geographic && d.gt[2] == 0 && d.gt[4] == 0 &&
               std::fabs(std::fabs(d.gt[1]) * info.columns - 360) <= 1e-6 * std::fabs(d.gt[1]);

  info.xMin = info.yMin = INFINITY;
  info.xMax = info.yMax = -INFINITY;
  for (int i : {0, info.columns - 1}) {
    for (int j : {0, info.rows - 1}) {
      double x = 0, y = 0;
      d.Node(i, j, x, y);
      info.xMin = std::min(info.xMin, x);
      info.xMax = std::max(info.xMax, x);
      info.yMin = std::min(info.yMin, y);
      info.yMax = std::max(info.yMax, y);
    }
  }
  grid = std::move(g);
  return {};
}

void Grid::OnRead(ReadHook hook) { impl_->onRead = std::move(hook); }

GDALRasterBand* Grid::Band() const { return impl_->band; }

double Grid::LegLength(const Vertex& a, const Vertex& b) const {
  if (!info_.geographic) return std::hypot(b.x - a.x, b.y - a.y) * impl_->metresPerUnit;
  double s = 0;
  geod_inverse(&impl_->ellipsoid, a.y, a.x, b.y, b.x, &s, nullptr, nullptr);
  return s;
}

// `s` is in metres from `a`, and on a projected grid `length` must be the leg's LegLength and
// above zero. The ratio cancels the units, so metresPerUnit does not appear.
Vertex Grid::AlongLeg(const Vertex& a, const Vertex& b, double length, double s) const {
  if (!info_.geographic) {
    const double t = s / length;
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }
  geod_geodesicline line{};
  geod_inverseline(&line, &impl_->ellipsoid, a.y, a.x, b.y, b.x,
                   GEOD_LATITUDE | GEOD_LONGITUDE | GEOD_DISTANCE_IN);
  Vertex at;
  // Longitude unrolled, so that a grid over 0..360 degrees is met where the path goes.
  geod_genposition(&line, GEOD_LONG_UNROLL, s, &at.y, &at.x, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
  return at;
}

// The lower limit keeps the default spacing away from zero: a cell 1000 m north to south and 2 m
// east to west gives 10 m.
double Grid::CellSizeAt(const Vertex& at) const {
  const double* gt = impl_->gt;
  const double dx = std::hypot(gt[1], gt[4]);
  const double dy = std::hypot(gt[2], gt[5]);
  if (!info_.geographic) return std::min(dx, dy) * impl_->metresPerUnit;
  const double south = std::max(at.y - dy / 2, -90.0), north = std::min(at.y + dy / 2, 90.0);
  const double northSouth = LegLength({at.x, south}, {at.x, north});
  const double eastWest = LegLength({at.x - dx / 2, at.y}, {at.x + dx / 2, at.y});
  // Near a pole a cell's east-west side shrinks to nothing; its north-south side does not.
  return std::max(std::min(northSouth, eastWest), northSouth / 100);
}

Grid::Sample Grid::At(double x, double y, double& z) const {
  const Impl& d = *impl_;
  if (info_.geographic && !(x >= info_.xMin && x <= info_.xMax)) {
    // Longitudes a turn apart are one meridian: the grid's own is taken, wherever its range
    // begins (0..360 or -180..180).
    const double turned = x - 360 * std::floor((x - info_.xMin) / 360);
    if (turned <= info_.xMax) x = turned;
  }
  // Pixel and line of (x, y); nodes sit at cell centres, half a cell in.
  double u = d.inverse[0] + x * d.inverse[1] + y * d.inverse[2] - 0.5;
  const double v = d.inverse[3] + x * d.inverse[4] + y * d.inverse[5] - 0.5;
  const double lastU = info_.columns - 1, lastV = info_.rows - 1;
  constexpr double kSlack = 1e-9;  // a point on the outermost nodes, bar rounding
  // Round the globe, the half cell either side of the seam lies between the last column and the
  // first.
  if (d.fullTurn) u -= info_.columns * std::floor((u + kSlack) / info_.columns);
  const bool seam = d.fullTurn && u > lastU;
  if (!(u >= -kSlack && (seam || u <= lastU + kSlack) && v >= -kSlack && v <= lastV + kSlack)) {
    return Sample::Outside;
  }
  const double cu = seam ? u : std::clamp(u, 0.0, lastU), cv = std::clamp(v, 0.0, lastV);
  const int i0 =
      seam ? info_.columns - 1 : std::min(static_cast<int>(std::floor(cu)), info_.columns - 2);
  const int j0 = std::min(static_cast<int>(std::floor(cv)), info_.rows - 2);
  const double fu = cu - i0, fv = cv - j0;
  double node[4] = {};
  if (seam) {
    // Node order as a 2 by 2 read gives it: (i0, j0), (i1, j0), (i0, j0 + 1), (i1, j0 + 1).
    double last[2] = {}, first[2] = {};
    d.Reading(i0, j0, 1, 2);
    d.Reading(0, j0, 1, 2);
    if (d.band->RasterIO(GF_Read, i0, j0, 1, 2, last, 1, 2, GDT_Float64, 0, 0, nullptr) !=
            CE_None ||
        d.band->RasterIO(GF_Read, 0, j0, 1, 2, first, 1, 2, GDT_Float64, 0, 0, nullptr) !=
            CE_None) {
      return Sample::ReadFailed;
    }
    node[0] = last[0];
    node[1] = first[0];
    node[2] = last[1];
    node[3] = first[1];
  } else {
    d.Reading(i0, j0, 2, 2);
    if (d.band->RasterIO(GF_Read, i0, j0, 2, 2, node, 2, 2, GDT_Float64, 0, 0, nullptr) !=
        CE_None) {
      return Sample::ReadFailed;
    }
  }
  const double weight[4] = {(1 - fu) * (1 - fv), fu * (1 - fv), (1 - fu) * fv, fu * fv};
  double sum = 0;
  for (int k = 0; k < 4; ++k) {
    if (weight[k] == 0) continue;
    if (d.IsNoData(node[k])) return Sample::NoData;
    sum += weight[k] * node[k];
  }
  z = sum * d.scale + d.offset;
  return Sample::Ok;
}

namespace {

std::vector<double> LegLengths(const Grid& grid, const std::vector<Vertex>& path) {
  std::vector<double> legs;
  for (std::size_t k = 1; k < path.size(); ++k)
    legs.push_back(grid.LegLength(path[k - 1], path[k]));
  return legs;
}

}  // namespace

double PathLength(const Grid& grid, const std::vector<Vertex>& path) {
  double length = 0;
  for (double leg : LegLengths(grid, path)) length += leg;
  return length;
}

double SampleCount(const Grid& grid, const std::vector<Vertex>& path, double spacing) {
  return std::floor(PathLength(grid, path) / spacing) + static_cast<double>(path.size()) + 1;
}

std::vector<Vertex> ContinuedPath(const Grid& grid, const std::vector<Vertex>& path) {
  std::vector<Vertex> continued = path;
  if (!grid.Info().geographic) return continued;
  for (std::size_t k = 1; k < path.size(); ++k) {
    const Vertex& a = continued[k - 1];
    const double length = grid.LegLength(a, path[k]);
    const double reached = grid.AlongLeg(a, path[k], length, length).x;
    // The vertex as given, turned by whole turns: its own digits, where the leg arrives.
    continued[k].x = path[k].x + 360 * std::round((reached - path[k].x) / 360);
  }
  return continued;
}

PathSamples SamplePath(const Grid& grid, const std::vector<Vertex>& given, double spacing) {
  PathSamples out;
  const std::vector<Vertex> path = ContinuedPath(grid, given);
  const std::vector<double> legs = LegLengths(grid, path);
  // A multiple of the spacing this close to a vertex is the vertex.
  const double slack = spacing * 1e-6;
  const auto sample = [&](double s, const Vertex& at) {
    PathPoint p{s, NAN, at.x, at.y};
    double z = 0;
    switch (grid.At(at.x, at.y, z)) {
      case Grid::Sample::Ok:
        p.elevation = z + 0.0;  // never -0
        break;
      case Grid::Sample::NoData: break;
      case Grid::Sample::Outside:
        out.outside = true;
        out.firstOutside = p;
        return false;
      case Grid::Sample::ReadFailed:
        out.readFault = Grid::LastGdalMessage();
        if (out.readFault.empty()) out.readFault = "a read of the grid failed";
        return false;
    }
    out.points.push_back(p);
    return true;
  };
  double start = 0;
  for (std::size_t leg = 0; leg < legs.size(); ++leg) {
    if (!sample(start, path[leg])) return out;
    const double end = start + legs[leg];
    for (double k = std::ceil((start + slack) / spacing);; ++k) {
      const double s = k * spacing;
      if (!(s < end - slack)) break;
      if (!sample(s, grid.AlongLeg(path[leg], path[leg + 1], legs[leg], s - start))) return out;
    }
    start = end;
  }
  sample(start, path.back());
  out.length = start;
  return out;
}

}  // namespace dorv::bed
