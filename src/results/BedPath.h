#pragma once
// BED.path.json, written beside a bed that dorv-bed made: where the bed came from (the source
// file and its checksum, the polyline, the spacing and the options) and where each of its points
// lies on the map, so that a run's nodes can be put back on the map. dorv-bed writes it; the tidy
// tables and dorv-plot read it, all through this one layout.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace dorv {

// "BED.path.json" for the bed file BED.
std::string BedPathFileName(const std::string& bedFile);

// One point along the path: its distance from the first vertex (the bed's location, m), its
// elevation (m; NaN where the source has no data) and its map coordinates in the source's own
// coordinates (NaN when the source places it on no map: a profile).
struct PathPoint {
  double location = 0;
  double elevation = 0;
  double mapX = 0;
  double mapY = 0;
};

struct BedPath {
  static constexpr double kNotGiven = std::numeric_limits<double>::quiet_NaN();

  std::string bedFile;    // the bed's name as dorv-bed was given it
  std::string bedSha256;  // of the bed file's bytes as written

  // The source: "grid" or "profile", its name as given, absolute, the SHA-256 of the whole file
  // (empty when it could not be read as one file, and for a grid unless --hash-source asked for
  // it) and how it was read (a GDAL driver's name, or "text").
  std::string sourceKind, sourcePath, sourceAbsolute, sourceSha256, sourceFormat;
  // The source file as it was before it was read: its size in bytes (-1: unknown) and its
  // modification time (ISO 8601 in UTC to the nanosecond; empty: unknown). Then the SHA-256 of
  // what was read of it: a grid's header and the blocks the path crossed (`sourceReadBlocks` of
  // them), a profile's whole file. Unknown in path files written before these were recorded.
  std::int64_t sourceBytes = -1;
  std::string sourceModified;
  std::string sourceReadSha256;
  std::int64_t sourceReadBlocks = -1;
  std::string crs;          // the grid's coordinate system as WKT; empty when it names none
  bool geographic = false;  // map coordinates are longitude and latitude in degrees
  std::string mapUnits;     // of map_x and map_y: "degree", "metre", ...; empty: no map

  std::vector<double> polylineX, polylineY;  // the vertices, in the map's coordinates
  std::string pathFile;                      // the file the polyline came from, if any
  double lengthM = 0;                        // along the path
  double spacingM = 0;                       // between samples (0 for a profile)

  // The options as they were given (NaN: not given).
  bool depthPositiveDown = false;
  bool km = false;
  double fillM = kNotGiven, simplifyM = kNotGiven, smoothM = kNotGiven;
  std::string xColumn, zColumn;  // of a profile

  // What was read from the source before any filling, smoothing and simplifying (an elevation
  // of NaN: no data there), and the bed's own points.
  std::vector<PathPoint> sourcePoints;
  std::vector<PathPoint> points;

  // Whether the source points carry map coordinates.
  bool OnMap() const;
  // The map coordinates at `location` along the path: linear between the two source points
  // around it. False outside the path or when it is on no map. Allocates nothing.
  bool MapAt(double location, double& x, double& y) const;
};

// The file's text (JSON, two-space indents, LF), a value that is not a number as null.
std::string BedPathJson(const BedPath& path);
// The same text a piece at a time, each call the next, an empty one at the end: the points, a
// few thousand a piece, are never held as one text. `path` must outlive it.
class BedPathJsonPieces {
 public:
  explicit BedPathJsonPieces(const BedPath& path);
  std::string_view Next();

 private:
  struct List {
    std::size_t at, size;  // of its placeholder in the skeleton
    const std::vector<PathPoint>* points;
  };
  std::string skeleton_, piece_;
  std::vector<List> lists_;
  std::size_t list_ = 0, text_ = 0, row_ = 0;
  bool opened_ = false;
};

// Reads `file`; empty on success, else what is wrong with it (the file named).
std::string ReadBedPath(const std::string& file, BedPath& path);

// The path file beside `bedFile`, when there is one that describes this bed (its checksum is the
// bed file's as it is now). Empty on success; `found` false when there is no path file at all.
// A path file of another bed, or one that cannot be read, is a fault.
std::string ReadBedPathBeside(const std::string& bedFile, BedPath& path, bool& found);

}  // namespace dorv
