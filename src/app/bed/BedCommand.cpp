/*
 * Turns a bathymetry grid sampled along a path, or a measured profile, into a bed file and a JSON
 * record of its origin. RunBed parses the options, lets FromGrid or FromProfile fill one shared
 * Made, has Shape smooth and thin the points, and tests them with the reader a run uses before
 * writing. Faults travel as text, an empty string meaning none, and RunBed alone prints them and
 * returns the exit status. The points in Made change from stage to stage, while the record's
 * source points keep what was read, before filling and shaping.
 */
#include "app/bed/BedCommand.h"

#include <cpl_error.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/bed/GridSampler.h"
#include "app/bed/ProfileShaping.h"
#include "app/bed/SourceFingerprint.h"
#include "app/bed/SurveyText.h"
#include "app/common/CommandLine.h"
#include "app/common/ExitStatus.h"
#include "app/common/Messages.h"
#include "bed/BedFile.h"
#include "formats/FileOps.h"
#include "formats/NumberFormat.h"
#include "formats/Numbers.h"
#include "formats/Provenance.h"
#include "numerics/BedPoints.h"
#include "numerics/ModelState.h"
#include "results/BedPath.h"

namespace dorv::bed {

namespace {

constexpr const char* kProgram = "dorv-bed";

constexpr const char* kUsage =
    "usage: dorv-bed --grid FILE (--path X1,Y1:X2,Y2[:...] | --path-file FILE) [--spacing M]\n"
    "                [--band N] [--crs DEF] [--fill M] [--depth-positive-down]\n"
    "                [--smooth M] [--simplify TOL] [--hash-source] --out BED\n"
    "       dorv-bed --profile FILE [--x COL] [--z COL] [--km] [--depth-positive-down]\n"
    "                [--smooth M] [--simplify TOL] --out BED\n";

// What --help prints after the usage.
constexpr const char* kDescription =
    "Makes a bed file from survey data: a bathymetry grid sampled along a path, or a profile\n"
    "measured along a ship track. Beside the bed, BED.path.json records the source file (its\n"
    "size, modification time and the SHA-256 of what was read of it), the path, the spacing and\n"
    "the options, the points as read and each bed point's map coordinates, so that dorv-plot\n"
    "--map and the tidy tables can put a run back on the map.\n"
    "\n"
    "A grid is anything GDAL reads as a raster: GeoTIFF, NetCDF (a file of several grids is\n"
    "named as NETCDF:\"FILE\":VARIABLE), Arc/Info ASCII grids, gridded xyz. It is sampled\n"
    "bilinearly between its nodes (the cell centres) at every multiple of the spacing along the\n"
    "path, at each vertex and at the path's end; the bed's location is the distance along the\n"
    "path from its first vertex. The path's vertices are in the grid's own coordinates. On a\n"
    "geographic grid (longitude, latitude) each leg is the geodesic between its vertices and is\n"
    "measured in metres on the grid's ellipsoid; on a projected grid legs are straight and\n"
    "measured in the grid's units, turned into metres.\n"
    "\n"
    "Options:\n"
    "  --grid FILE            the bathymetry grid\n"
    "  --path LIST            the path's vertices X,Y separated by colons\n"
    "  --path-file FILE       the path from a CSV (an x and a y column, or lon and lat; a header\n"
    "                         is optional) or from a GeoJSON LineString\n"
    "  --spacing M            metres between samples (default: the grid's cell size, the smaller\n"
    "                         side of a cell at the path's start)\n"
    "  --band N               the grid's band to sample (default: 1)\n"
    "  --crs DEF              the grid's coordinate system, when the file names none or names a\n"
    "                         wrong one: EPSG:4326, a WKT or a PROJ string (a grid without one\n"
    "                         is taken as projected in metres)\n"
    "  --fill M               interpolate linearly across runs of samples without data that are\n"
    "                         shorter than M metres between the samples around them\n"
    "  --profile FILE         a profile: a header naming the columns, then one row per point,\n"
    "                         separated by commas, semicolons, tabs or blanks; lines starting\n"
    "                         with # are skipped. The rows are sorted by location; two rows of\n"
    "                         one location are refused\n"
    "  --x COL                the location column, by name or number from 1 (default: the one\n"
    "                         named x, distance, dist, location or loc, units aside)\n"
    "  --z COL                the elevation column (default: the one named z, elevation, elev,\n"
    "                         depth, height or bathymetry)\n"
    "  --km                   the profile's locations are in kilometres\n"
    "  --depth-positive-down  the values are depths, positive down: their signs are turned\n"
    "  --smooth M             each elevation becomes the mean of the profile over M metres\n"
    "                         centred on it (for noisy soundings)\n"
    "  --simplify TOL         drop the points whose removal changes no elevation by more than\n"
    "                         TOL metres (the bed is linear between points)\n"
    "  --hash-source          also record the SHA-256 of the whole grid file, which reads all of\n"
    "                         it (without it only the header and the blocks of the grid that the\n"
    "                         path crosses are read and hashed; a profile is always hashed whole)\n"
    "  --out BED              the bed file to write; BED.path.json is written beside it\n"
    "  --help                 print this description and exit\n"
    "\n"
    "Both files are written to side files first and renamed over their names, so a failure\n"
    "never leaves a half-written file or one without the other; on a refusal nothing is\n"
    "written. What was done and how many points were kept goes to stderr; the names written\n"
    "go to stdout.\n"
    "\n"
    "Exit statuses:\n"
    "  0  the bed and its path file written\n"
    "  1  the command line could not be understood\n"
    "  2  a grid, profile or path file is missing, a device or a FIFO, or cannot be used, the\n"
    "     path cannot be read, or it takes more than 1000000 points (a profile's rows, or the\n"
    "     samples --spacing asks for)\n"
    "  3  the path leaves the grid or meets cells without data that --fill does not cover, or\n"
    "     the points make no bed that a run accepts\n"
    "  4  the bed or its path file could not be written, or is there and is not a regular file\n"
    "     (a device, a FIFO or a folder is left as it was); neither is then written\n"
    "\n"
    "Examples:\n"
    "  dorv-bed --grid canyon.tif --path 1000,5000:9000,3000 --spacing 25 --out canyon.bed\n"
    "  dorv-bed --profile track.csv --x dist_km --km --z depth --depth-positive-down \\\n"
    "           --simplify 0.5 --out track.bed\n";

// The strings hold each value as typed. An empty optional further down means the option was not
// given, which differs from zero: --simplify 0 is a request, no --simplify is none.
struct Options {
  std::string grid, path, pathFile, spacing, band, crs, fill;
  std::string profile, x, z;
  bool km = false, depthPositiveDown = false, hashSource = false;
  std::string smooth, simplify, out;
  bool help = false;
  // The numbers, once checked.
  std::optional<double> spacingM, fillM, smoothM, simplifyM;
  // GDAL counts bands from 1, so the default is the raster's first band.
  int bandNumber = 1;
};

// A number of metres: greater than zero, or with `zeroAllowed` not negative.
std::string Metres(const char* option, const std::string& text, bool zeroAllowed,
                   std::optional<double>& value) {
  const std::optional<double> v = ParseNumber(text);
  // Infinity would pass the comparison with zero, so finiteness is tested on its own. The text "0"
  // is refused for --smooth but accepted where zeroAllowed is set.
  if (!v || !std::isfinite(*v) || (zeroAllowed ? *v < 0 : !(*v > 0))) {
    return std::string(option) + " needs a number of metres " +
           (zeroAllowed ? "not below zero" : "above zero") + ", not '" + text + "'";
  }
  // Reached only by an accepted number; on a refusal the optional stays as it was.
  value = *v;
  return {};
}

// Returns the first problem found, or an empty string with opt filled in. Presence is checked
// first, then which options go together, then the numbers, so later checks may rely on exactly one
// source being named.
std::string ParseOptions(int argc, char** argv, Options& opt) {
  app::CommandLine line(kProgram, opt.help);
  struct Named {
    const char* name;
    std::string* value;
  };
  // One table serves parsing and the checks below. Its pointers lead into opt, so parsing stores
  // the text straight into the fields.
  const Named valued[] = {{"--grid", &opt.grid},
                          {"--path", &opt.path},
                          {"--path-file", &opt.pathFile},
                          {"--spacing", &opt.spacing},
                          {"--band", &opt.band},
                          {"--crs", &opt.crs},
                          {"--fill", &opt.fill},
                          {"--profile", &opt.profile},
                          {"--x", &opt.x},
                          {"--z", &opt.z},
                          {"--smooth", &opt.smooth},
                          {"--simplify", &opt.simplify},
                          {"--out", &opt.out}};
  std::vector<CLI::Option*> options;
  // Options are pushed in table order, so options[k] belongs to valued[k]; the lookup in `given`
  // depends on that.
  for (const Named& n : valued) options.push_back(line.Valued(n.name, *n.value));
  line.Flag("--km", opt.km);
  line.Flag("--depth-positive-down", opt.depthPositiveDown);
  line.Flag("--hash-source", opt.hashSource);
  // A request for help returns here with no problem, before the checks below could complain that
  // --out or a source is absent. RunBed looks at opt.help next.
  if (std::string problem = line.Parse(argc, argv); !problem.empty() || opt.help) return problem;
  // Asks whether the option was on the command line, not whether its text is non-empty, so --grid
  // "" counts as given. Flags are not in the table and would yield false; they are tested through
  // their own bools.
  const auto given = [&](const char* name) {
    for (std::size_t k = 0; k < options.size(); ++k) {
      if (std::string(valued[k].name) == name) return options[k]->count() > 0;
    }
    return false;
  };
  for (const Named& n : valued) {
    // RunBed later tells a grid from a profile by whether opt.grid is empty, so an empty value
    // must not get past this point.
    if (given(n.name) && n.value->empty()) return app::NeedsAValue(n.name);
  }
  // Equality catches two mistakes at once: both sources given (true and true) and neither given
  // (false and false).
  if (given("--grid") == given("--profile")) return "give one of --grid FILE and --profile FILE";
  if (!given("--out")) return "give the bed file to write: --out BED";
  if (given("--grid")) {
    if (given("--path") == given("--path-file")) return "give one of --path and --path-file";
    for (const char* profileOnly : {"--x", "--z"}) {
      if (given(profileOnly)) return std::string(profileOnly) + " belongs to --profile, not --grid";
    }
    if (opt.km) return "--km belongs to --profile, not --grid";
  } else {
    // The options missing from this list and from the one above, such as --smooth and
    // --depth-positive-down, are accepted with either source.
    for (const char* gridOnly :
         {"--path", "--path-file", "--spacing", "--band", "--crs", "--fill"}) {
      if (given(gridOnly)) return std::string(gridOnly) + " belongs to --grid, not --profile";
    }
  }
  if (given("--spacing")) {
    if (std::string p = Metres("--spacing", opt.spacing, false, opt.spacingM); !p.empty()) return p;
  }
  if (given("--fill")) {
    if (std::string p = Metres("--fill", opt.fill, false, opt.fillM); !p.empty()) return p;
  }
  if (given("--smooth")) {
    if (std::string p = Metres("--smooth", opt.smooth, false, opt.smoothM); !p.empty()) return p;
  }
  if (given("--simplify")) {
    // The one length that may be zero.
    if (std::string p = Metres("--simplify", opt.simplify, true, opt.simplifyM); !p.empty()) {
      return p;
    }
  }
  if (given("--band")) {
    const std::optional<double> b = ParseNumber(opt.band);
    // The last test refuses fractions such as 1.5, and also NaN, which passes the two range tests
    // but is unequal to its own floor. The range keeps the cast to int below well defined.
    if (!b || *b < 1 || *b > 65535 || *b != std::floor(*b)) {
      return "--band needs a band's number from 1, not '" + opt.band + "'";
    }
    opt.bandNumber = static_cast<int>(*b);
  }
  return {};
}

// GDAL's own messages are turned into the command's, never printed as they come.
class QuietGdal {
 public:
  // GDAL keeps its error handlers on a stack, so this push needs exactly one pop. A copy of the
  // object would pop a second time, which is why copying is deleted.
  QuietGdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
  ~QuietGdal() { CPLPopErrorHandler(); }
  QuietGdal(const QuietGdal&) = delete;
  QuietGdal& operator=(const QuietGdal&) = delete;
};

// Handed from FromGrid or FromProfile through Shape to the writing in RunBed. The lines in `said`
// are held back until the bed has passed its check, so a refused run prints its fault without
// them.
struct Made {
  BedPath record;                 // what goes into BED.path.json
  std::vector<PathPoint> points;  // the bed's points, shaped
  std::vector<std::string> said;  // what was done, for stderr
};

// Gives a point both ways in a fault message: a location of 250 at map position 1200, 4900 reads
// "250 m along the path (x 1200, y 4900)".
std::string Where(const PathPoint& p) {
  return ShortestText(p.location) + " m along the path (x " + ShortestText(p.mapX) + ", y " +
         ShortestText(p.mapY) + ")";
}

// The samples of the grid along the path; 0 or the exit status of a fault, told in `fault`.
int FromGrid(const Options& opt, Made& made, std::string& fault) {
  std::vector<Vertex> path;
  // Names the origin of the vertices in messages: the option itself, or the file they were read
  // from.
  const std::string where = opt.pathFile.empty() ? std::string("--path") : opt.pathFile;
  fault = opt.pathFile.empty() ? ParsePathText(opt.path, path) : ReadPathFile(opt.pathFile, path);
  if (fault.empty()) fault = CheckPath(path, where);
  if (!fault.empty()) return app::kExitInput;
  std::unique_ptr<Grid> grid;
  fault = Grid::Open(opt.grid, opt.bandNumber, opt.crs, grid);
  if (!fault.empty()) return app::kExitInput;
  const GridInfo& info = grid->Info();
  if (info.geographic) {
    for (std::size_t k = 0; k < path.size(); ++k) {
      // Written as a negated "at most" so that NaN is refused too; a plain "greater than 90" would
      // let it through.
      if (!(std::fabs(path[k].y) <= 90)) {
        fault = where + ": vertex " + std::to_string(k + 1) + " has latitude " +
                ShortestText(path[k].y) + ", beyond 90 degrees (the grid " + opt.grid +
                " is geographic: x is longitude)";
        return app::kExitInput;
      }
      // Beyond this a longitude is no meridian any grid is given in, and a whole turn away
      // from one only with its last digits lost.
      if (!(std::fabs(path[k].x) <= 540)) {
        fault = where + ": vertex " + std::to_string(k + 1) + " has longitude " +
                ShortestText(path[k].x) + ", beyond 540 degrees either way (the grid " + opt.grid +
                " is geographic: x is longitude)";
        return app::kExitInput;
      }
    }
  }
  if (info.crsWkt.empty()) {
    made.said.push_back(opt.grid +
                        " names no coordinate system: its coordinates are taken as "
                        "metres (--crs names one)");
  }
  // Without --spacing the step is the cell size at the path's first vertex, and that one step then
  // serves the whole path.
  const double spacing = opt.spacingM.value_or(grid->CellSizeAt(path.front()));
  // Counted before a sample is taken: a spacing far below the path's length asks for more
  // points than memory holds.
  const double count = SampleCount(*grid, path, spacing);
  // The count stays a double, so a huge one is compared without overflowing an integer, and the
  // negated form refuses NaN as well. A path of 10000 m at a spacing of 0.001 m needs about ten
  // million points, far above the limit of 1000000 named in the help.
  if (!(count <= static_cast<double>(kMaxSurveyPoints))) {
    // Repeats the user's own text when a spacing was given, and the computed cell size otherwise.
    const std::string every = opt.spacingM ? opt.spacing : ShortestText(spacing);
    fault = "--spacing " + (opt.spacingM ? every : every + " (the grid's cell size)") +
            ": the path of " + ShortestText(PathLength(*grid, path)) + " m sampled every " + every +
            " m needs " + ShortestText(count) + " points, more than dorv-bed takes (" +
            std::to_string(kMaxSurveyPoints) + "); give a larger --spacing";
    return app::kExitInput;
  }
  // Set up before the sampling, because the blocks it lists afterwards are the ones that are
  // hashed and counted as read.
  const ReadBlocks read(*grid);
  PathSamples samples = SamplePath(*grid, path, spacing);
  // A failed read is tested before the path's extent: it ends with the input status, while leaving
  // the grid ends with the bed status.
  if (!samples.readFault.empty()) {
    fault = opt.grid + ": " + samples.readFault;
    return app::kExitInput;
  }
  if (samples.outside) {
    fault = opt.grid + ": the path leaves the grid at " + Where(samples.firstOutside) +
            ": the grid's nodes cover x " + ShortestText(info.xMin) + " to " +
            ShortestText(info.xMax) + " and y " + ShortestText(info.yMin) + " to " +
            ShortestText(info.yMax);
    return app::kExitBed;
  }
  made.said.push_back(opt.grid + ": " + std::to_string(samples.points.size()) + " points along " +
                      ShortestText(samples.length) + " m of the path, every " +
                      ShortestText(spacing) + " m" + (info.geographic ? " on the ellipsoid" : ""));

  BedPath& r = made.record;
  // `fault` is still empty here, since each check above returned on a fault, so text in it after
  // this call comes from the hashing.
  r.sourceReadSha256 = GridReadSha256(*grid, read, fault);
  if (!fault.empty()) {
    fault = opt.grid + ": " + fault;
    return app::kExitInput;
  }
  r.sourceReadBlocks = static_cast<std::int64_t>(read.RowsColumns().size());
  r.sourceKind = "grid";
  r.sourcePath = opt.grid;
  r.sourceFormat = info.driver;
  r.crs = info.crsWkt;
  r.geographic = info.geographic;
  r.mapUnits = info.units;
  for (const Vertex& v : ContinuedPath(*grid, path)) {
    r.polylineX.push_back(v.x);
    r.polylineY.push_back(v.y);
  }
  r.pathFile = opt.pathFile;
  r.lengthM = samples.length;
  r.spacingM = spacing;
  if (opt.fillM) r.fillM = *opt.fillM;
  // Copied before the move on the next line and before gaps are filled, so the record keeps the
  // samples without data as they were found.
  r.sourcePoints = samples.points;
  made.points = std::move(samples.points);

  std::size_t filled = 0;
  // Without --fill the limit is 0 and the first gap is reported. With data at 100 m and next at
  // 160 m the gap's length is 60: --fill 61 bridges it, --fill 60 does not. An index equal to the
  // number of points means no gap is left.
  const Gap gap = FillGaps(made.points, opt.fillM.value_or(0), filled);
  if (gap.first < made.points.size()) {
    fault = opt.grid + ": no data at " + Where(made.points[gap.first]);
    // A gap open on one side has nothing to interpolate from, whatever --fill says. A finite
    // `from` means there is data before it, so the gap lies at the path's end.
    if (!gap.Bounded()) {
      fault += std::string(", at the path's ") + (std::isfinite(gap.from) ? "end" : "start") +
               ": no data on that side to fill from";
    } else {
      fault += " (no data from " + ShortestText(gap.from) + " m to " + ShortestText(gap.to) +
               " m); a --fill longer than " + ShortestText(gap.Length()) +
               " m interpolates across it";
    }
    return app::kExitBed;
  }
  if (filled > 0) {
    // Dereferencing fillM relies on the count above zero: points are filled only under a limit
    // that --fill has set.
    made.said.push_back("--fill " + ShortestText(*opt.fillM) + " m: " + std::to_string(filled) +
                        " point(s) without data filled");
  }
  if (opt.depthPositiveDown) {
    // A depth of 35 becomes -35. Negating a depth of 0 gives minus zero, and adding 0.0 makes it
    // plain zero again, so no "-0" reaches the files. The source points are turned as well, so
    // both sets share one sign convention.
    for (PathPoint& p : made.points) p.elevation = -p.elevation + 0.0;
    for (PathPoint& p : r.sourcePoints) p.elevation = -p.elevation + 0.0;
  }
  return app::kExitOk;
}

// The counterpart of FromGrid for a profile; its one failure is a file that cannot be read or
// used. Kilometres and the sign of depths are left to ReadProfile through its options, so neither
// may be applied again here.
int FromProfile(const Options& opt, Made& made, std::string& fault) {
  ProfileOptions po;
  po.xColumn = opt.x;
  po.zColumn = opt.z;
  po.km = opt.km;
  po.depthPositiveDown = opt.depthPositiveDown;
  Profile profile;
  fault = ReadProfile(opt.profile, po, profile);
  if (!fault.empty()) return app::kExitInput;
  if (profile.wasSorted) {
    made.said.push_back(opt.profile + ": the rows were not in order of location: sorted");
  }
  made.said.push_back(opt.profile + ": " + std::to_string(profile.points.size()) +
                      " points, location from '" + profile.xName + "', elevation from '" +
                      profile.zName + "'");
  BedPath& r = made.record;
  r.sourceKind = "profile";
  r.sourcePath = opt.profile;
  r.sourceFormat = "text";
  // Needs at least one point, and the points in order of location. Locations from 500 to 3500 give
  // a length of 3000, not 3500.
  r.lengthM = profile.points.back().location - profile.points.front().location;
  // A profile keeps its own uneven points, so there is no sampling step to record.
  r.spacingM = 0;
  r.km = opt.km;
  r.xColumn = profile.xName;
  r.zColumn = profile.zName;
  // Must stay a copy made before the move below, which empties the profile's own vector.
  r.sourcePoints = profile.points;
  made.points = std::move(profile.points);
  return app::kExitOk;
}

// Smoothing comes first, so that the tolerance of --simplify is measured against the smoothed
// elevations; the other way round, the mean would run over an already thinned profile. Only
// options that were given leave a value in the record.
void Shape(const Options& opt, Made& made) {
  if (opt.smoothM) {
    Smooth(made.points, *opt.smoothM);
    made.record.smoothM = *opt.smoothM;
    made.said.push_back("--smooth " + ShortestText(*opt.smoothM) + " m: running mean, " +
                        std::to_string(made.points.size()) + " points kept");
  }
  if (opt.simplifyM) {
    // Taken now because the next line replaces the vector, and the message reports both counts.
    const std::size_t before = made.points.size();
    made.points = Simplify(made.points, *opt.simplifyM);
    made.record.simplifyM = *opt.simplifyM;
    made.said.push_back("--simplify " + ShortestText(*opt.simplifyM) +
                        " m: " + std::to_string(made.points.size()) + " of " +
                        std::to_string(before) + " points kept");
  }
}

// The bed file's text as the bed reader reads it, a few thousand points at a time from point
// `next` on: the count, then one location, elevation pair a line (CR LF), each number the
// shortest text that reads back as the same double. Empty after the last.
std::string_view BedTextPiece(const std::vector<PathPoint>& points, std::size_t& next,
                              std::string& piece) {
  // The returned view looks into this buffer, so a piece is valid only until the next call clears
  // it.
  piece.clear();
  // `next` has one value beyond the number of points, meaning that the closing line end has gone
  // out too. With 5000 points the first call gives the count and 4096 pairs, the second the other
  // 904 and the line end, setting `next` to 5001, and the third returns empty.
  if (next > points.size()) return {};
  if (next == 0) piece = std::to_string(points.size());
  for (const std::size_t end = std::min(points.size(), next + 4096); next < end; ++next) {
    // The line end goes before each pair, closing the count's line or the previous pair's, so the
    // last pair needs its own one below.
    piece += "\r\n";
    piece += ShortestText(points[next].location);
    piece += ' ';
    piece += ShortestText(points[next].elevation);
  }
  if (next == points.size()) {
    piece += "\r\n";
    ++next;
  }
  return piece;
}

}  // namespace

// Nothing is written until the source has been read, the points shaped and the bed accepted, so a
// refusal up to there leaves existing files untouched.
int RunBed(int argc, char** argv, std::ostream& out, std::ostream& err) {
  Options opt;
  if (const std::string problem = ParseOptions(argc, argv, opt); !problem.empty()) {
    return app::UsageFault(err, kProgram, problem, kUsage);
  }
  if (opt.help) {
    app::PrintHelp(out, kUsage, kDescription);
    return app::kExitOk;
  }
  const std::string source = opt.grid.empty() ? opt.profile : opt.grid;
  const std::string pathJson = BedPathFileName(opt.out);
  // Compares both outputs with both possible inputs before reading starts. The path file's name is
  // empty for --path and for a profile, and is then skipped.
  for (const std::string& written : {opt.out, pathJson}) {
    for (const std::string& read : {source, opt.pathFile}) {
      if (!read.empty() && SameFileWritten(written, read)) {
        app::Say(err, kProgram,
                 "writing " + written + " would replace " + read + "; give the bed another name");
        return app::kExitResultFile;
      }
    }
  }

  // Needs its name: an unnamed temporary would restore GDAL's handler at the end of this statement
  // instead of at the return.
  const QuietGdal quiet;
  Made made;
  // Before it is read: a change while it is read shows as a later time than the one recorded.
  RecordFileState(source, made.record);
  std::string fault;
  const int status = opt.grid.empty() ? FromProfile(opt, made, fault) : FromGrid(opt, made, fault);
  if (status != app::kExitOk) {
    app::Say(err, kProgram, fault);
    return status;
  }
  Shape(opt, made);

  // What is written is what a run reads: the same checks, the same limits.
  BedPoints bed;
  for (const PathPoint& p : made.points) {
    bed.location.push_back(p.location);
    bed.elevation.push_back(p.elevation);
  }
  // Exists only to receive what the reader makes of the points; the verdict matters and the state
  // is dropped.
  ModelState check;
  if (const BedReadResult r = ReadBedPoints(bed, check); !r.ok) {
    app::Say(err, kProgram, source + ": the points make no bed a run accepts: " + r.message);
    return app::kExitBed;
  }
  for (const std::string& line : made.said) app::Say(err, kProgram, line);

  // Both files are written aside before either is put in place, so that a refusal or a failure
  // of the second leaves neither.
  Replacement bedFile(opt.out), pathFile(pathJson);
  // Kept outside the lambda because they carry the position and the buffer from one piece to the
  // next.
  std::size_t next = 0;
  std::string piece;
  std::string f =
      bedFile.Write([&](std::string&) { return BedTextPiece(made.points, next, piece); });
  BedPath& r = made.record;
  if (f.empty()) {
    r.bedFile = opt.out;
    // Hashes the finished side file, which is why the record is completed only after the bed has
    // been written aside. The rename does not change the bytes, so the hash holds for the final
    // name.
    r.bedSha256 = FileSha256(bedFile.Side()).value_or(std::string());
    r.sourceAbsolute = AbsolutePath(source);
    // A profile was read whole anyway; a grid only when asked, since that reads all of it.
    if (opt.hashSource || opt.grid.empty()) {
      r.sourceSha256 = FileSha256(source).value_or(std::string());
    }
    // A profile is read in full, so the hash of what was read is the hash of the file. For a grid,
    // FromGrid has already set the hash of the blocks read.
    if (opt.grid.empty()) r.sourceReadSha256 = r.sourceSha256;
    r.depthPositiveDown = opt.depthPositiveDown;
    // Possible only now that the bed's text, which is produced from these points, is complete. The
    // record must be whole before the JSON is built from it.
    r.points = std::move(made.points);
    BedPathJsonPieces json(r);
    f = pathFile.Write([&](std::string&) { return json.Next(); });
  }
  // The bed is renamed first, and the path file is committed only if that succeeded, so a new
  // record is never put beside a bed that failed to arrive.
  if (f.empty()) f = bedFile.Commit();
  if (f.empty() && !(f = pathFile.Commit()).empty()) {
    // An earlier path file describes an earlier bed: it must not pass for this one's.
    ::unlink(pathJson.c_str());
  }
  if (!f.empty()) {
    app::Say(err, kProgram, f);
    return app::kExitResultFile;
  }
  // Standard output carries just the two names, the bed first, so a script can read them without
  // sorting out messages.
  out << opt.out << '\n' << pathJson << '\n';
  return app::kExitOk;
}

}  // namespace dorv::bed
