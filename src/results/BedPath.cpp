/*
 * Writes and reads the JSON text that ties a bed to its source and its place on the map. The
 * writer dumps a small skeleton with placeholders for the long lists, then hands out the text in
 * pieces, which BedPathJson joins. The reader parses a whole file into a fresh BedPath and moves
 * it to the caller only when everything has passed, so a fault leaves the caller's object as it
 * was. ReadBedPathBeside also compares the stored checksum with the bed file's present bytes.
 * Member names are spelled out in both halves and must change together.
 */
#include "results/BedPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "formats/FileOps.h"
#include "formats/Provenance.h"

namespace dorv {

namespace {

using Json = nlohmann::ordered_json;

// Written as "program" and compared on reading, so a changed name would make existing path files
// unreadable.
constexpr const char* kProgramName = "dorv-bed";
// A path file holds a few numbers per sample, and dorv-bed takes at most a million samples:
// some 180 MB at the most, below this. A larger one was not written by it, and is not parsed
// into memory some ten times its size.
constexpr std::size_t kMaxPathFileBytes = std::size_t{256} << 20;

// JSON has no NaN or infinity, so both become null, and an infinity comes back as NaN.
Json Number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
// The reverse of Text, which turns null back into an empty string: empty and unknown are the same
// thing here.
Json TextOrNull(const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); }
// A negative count stands for unknown and is read back as -1 by CountOf.
Json Count(std::int64_t n) { return n < 0 ? Json(nullptr) : Json(n); }

// One row a line: a path file of ten thousand samples stays ten thousand lines long.
std::string Rows(const std::vector<Json>& rows) {
  // An empty list stays on one line. The indents used below, four spaces for a row and two for the
  // closing bracket, fit a member at the top level of a dump indented by two.
  if (rows.empty()) return "[]";
  std::string text = "[";
  for (std::size_t k = 0; k < rows.size(); ++k) {
    text += k == 0 ? "\n    " : ",\n    ";
    text += rows[k].dump();
  }
  return text + "\n  ]";
}

// Rows `from` to `to` of the points laid out as Rows lays them out, a row dumped at a time: a
// million points are never a million JSON values at once.
void AppendPoints(const std::vector<PathPoint>& points, std::size_t from, std::size_t to,
                  std::string& text) {
  for (std::size_t k = from; k < to; ++k) {
    const PathPoint& p = points[k];
    // `k` counts from the start of the whole list, not of the piece, so a piece that begins at row
    // 4096 starts with the comma that joins it to the one before.
    text += k == 0 ? "\n    " : ",\n    ";
    // Four values in braces make a JSON array, and dump without an indent keeps it on one line.
    // The order must match the one ReadPoints takes them in.
    text += Json{Number(p.location), Number(p.elevation), Number(p.mapX), Number(p.mapY)}.dump();
  }
}

// The members laid out one row a line stand in the dump as these placeholders first.
std::string Placeholder(const char* key) { return std::string("\"@@") + key + "@@\""; }

// A member that must be a number, or null for NaN.
bool ReadNumber(const Json& j, double& v) {
  if (j.is_null()) {
    v = NAN;
    return true;
  }
  if (!j.is_number()) return false;
  v = j.get<double>();
  return true;
}

// A missing member, a null and a value of another type all give an empty string, so callers cannot
// tell them apart.
std::string Text(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// As lenient as Text: whatever is missing or not a number gives NaN.
double NumberOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  double v = NAN;
  if (it == object.end() || !ReadNumber(*it, v)) return NAN;
  return v;
}

// A count, or -1 when it is missing or null (a path file older than the member).
std::int64_t CountOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  // A number with a fraction is refused too and gives -1, as any negative count does.
  if (it == object.end() || !it->is_number_integer()) return -1;
  const std::int64_t n = it->get<std::int64_t>();
  return n < 0 ? -1 : n;
}

// Empty on success, else what is wrong with the list `key`.
std::string ReadPoints(const Json& run, const char* key, std::vector<PathPoint>& out) {
  const auto it = run.find(key);
  if (it == run.end() || !it->is_array()) return std::string("it has no list '") + key + "'";
  out.clear();
  out.reserve(it->size());
  for (std::size_t k = 0; k < it->size(); ++k) {
    const Json& p = (*it)[k];
    PathPoint point;
    // The size is checked before the entries are indexed. The location must be finite and greater
    // than the one before, while the other three may be null. Locations 0, 5, 5 fail at entry 3.
    // The strict order matters because MapAt divides by the difference of neighbouring locations.
    if (!p.is_array() || p.size() != 4 || !ReadNumber(p[0], point.location) ||
        !ReadNumber(p[1], point.elevation) || !ReadNumber(p[2], point.mapX) ||
        !ReadNumber(p[3], point.mapY) || !std::isfinite(point.location) ||
        (!out.empty() && !(point.location > out.back().location))) {
      return std::string("entry ") + std::to_string(k + 1) + " of '" + key +
             "' is not a location (increasing), an elevation and two map coordinates";
    }
    out.push_back(point);
  }
  return {};
}

}  // namespace

// The suffix follows the full name, extension included: "slope.csv" gives "slope.csv.path.json".
std::string BedPathFileName(const std::string& bedFile) { return bedFile + ".path.json"; }

bool BedPath::OnMap() const {
  // Every point must have both coordinates. One gap makes this false, although MapAt can still
  // answer between two neighbours that have theirs.
  return sourcePoints.size() >= 2 &&
         std::all_of(sourcePoints.begin(), sourcePoints.end(), [](const PathPoint& p) {
           return std::isfinite(p.mapX) && std::isfinite(p.mapY);
         });
}

bool BedPath::MapAt(double location, double& x, double& y) const {
  const std::size_t n = sourcePoints.size();
  // The comparisons are negated so that a NaN location fails them and returns false. On this
  // return `x` and `y` are not touched.
  if (n < 2 || !(location >= sourcePoints.front().location) ||
      !(location <= sourcePoints.back().location)) {
    return false;
  }
  // Finds the first point beyond `location`. The check above puts `location` at or after the first
  // point, so the index is at least 1 and `j - 1` is valid.
  const auto after = std::upper_bound(sourcePoints.begin(), sourcePoints.end(), location,
                                      [](double s, const PathPoint& p) { return s < p.location; });
  std::size_t j = static_cast<std::size_t>(after - sourcePoints.begin());
  // The last location has no point beyond it. With points at 0, 10 and 20, location 20 gives 3,
  // lowered to 2, and t is 1; location 10 gives 2 and t is 0.
  if (j >= n) j = n - 1;
  const PathPoint& a = sourcePoints[j - 1];
  const PathPoint& b = sourcePoints[j];
  const double t = (location - a.location) / (b.location - a.location);
  x = a.mapX + (b.mapX - a.mapX) * t;
  y = a.mapY + (b.mapY - a.mapY) * t;
  // A NaN in either neighbour carries through the sum, even at t = 0, and gives false. By then `x`
  // and `y` have been overwritten.
  return std::isfinite(x) && std::isfinite(y);
}

BedPathJsonPieces::BedPathJsonPieces(const BedPath& path) {
  // This JSON type keeps members in the order they are set, and the lists are later taken in that
  // order.
  Json run;
  run["program"] = kProgramName;
  run["version"] = ProgramVersion();
  run["date"] = NowIso8601();
  run["bed"] = {{"file", path.bedFile}, {"sha256", path.bedSha256}};
  run["source"] = {{"kind", path.sourceKind},
                   {"path", path.sourcePath},
                   {"absolute_path", path.sourceAbsolute},
                   {"sha256", TextOrNull(path.sourceSha256)},
                   {"format", path.sourceFormat},
                   {"crs", TextOrNull(path.crs)},
                   {"size_bytes", Count(path.sourceBytes)},
                   {"modified", TextOrNull(path.sourceModified)},
                   {"read_sha256", TextOrNull(path.sourceReadSha256)},
                   {"read_blocks", Count(path.sourceReadBlocks)}};
  // Empty units mean no map. The reader then leaves the units empty and `geographic` false.
  if (path.mapUnits.empty()) {
    run["map"] = nullptr;
  } else {
    run["map"] = {{"geographic", path.geographic}, {"units", path.mapUnits}};
  }
  std::string polyline = "null";
  if (!path.polylineX.empty()) {
    std::vector<Json> line;
    // Both coordinates are indexed by the length of `polylineX`, so `polylineY` must be as long.
    for (std::size_t k = 0; k < path.polylineX.size(); ++k) {
      line.push_back({Number(path.polylineX[k]), Number(path.polylineY[k])});
    }
    polyline = Rows(line);
  }
  // The dump puts quotes around this text, which gives exactly what Placeholder returns; replacing
  // it quotes and all leaves a bare list or null.
  run["polyline"] = "@@polyline@@";
  run["path_file"] = TextOrNull(path.pathFile);
  run["length_m"] = Number(path.lengthM);
  run["spacing_m"] = Number(path.spacingM);
  run["options"] = {{"depth_positive_down", path.depthPositiveDown},
                    {"km", path.km},
                    {"fill_m", Number(path.fillM)},
                    {"simplify_m", Number(path.simplifyM)},
                    {"smooth_m", Number(path.smoothM)},
                    {"x_column", TextOrNull(path.xColumn)},
                    {"z_column", TextOrNull(path.zColumn)}};
  run["columns"] = {"location_m", "elevation_m", "map_x", "map_y"};
  run["source_points"] = "@@source_points@@";
  run["points"] = "@@points@@";
  // Names are bytes; one that is not UTF-8 is kept readable rather than refused.
  skeleton_ = run.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  // The placeholders in the order the dump has them, the lists between the text around them.
  const std::string polylineAt = Placeholder("polyline");
  const std::size_t at = skeleton_.rfind(polylineAt);
  // The polyline goes in before the positions of the other two are taken, since the replacement
  // shifts all text after it.
  skeleton_.replace(at, polylineAt.size(), polyline);
  // Kept in the order they have in the skeleton, because Next only moves forward through it. Only
  // pointers to the points are stored.
  for (const auto& [key, list] :
       {std::pair{"source_points", &path.sourcePoints}, std::pair{"points", &path.points}}) {
    const std::string placeholder = Placeholder(key);
    lists_.push_back({skeleton_.rfind(placeholder), placeholder.size(), list});
  }
}

// Each call does one step: the text before a list, its opening bracket, a block of rows, or its
// closing bracket. `list_`, `text_`, `row_` and `opened_` hold the place between calls. The view
// points into `piece_`, so the next call invalidates it.
std::string_view BedPathJsonPieces::Next() {
  piece_.clear();
  // Goes round again when a step yields no text, as closing an empty list does, because an empty
  // piece tells the caller that the end is reached.
  while (piece_.empty() && list_ <= lists_.size()) {
    const std::size_t end = list_ < lists_.size() ? lists_[list_].at : skeleton_.size();
    if (text_ < end) {
      piece_.assign(skeleton_, text_, end - text_);
      text_ = end;
      break;
    }
    // Past the last list and the text after it nothing changes any more, so further calls keep
    // returning an empty piece.
    if (list_ == lists_.size()) break;
    const List& l = lists_[list_];
    const std::vector<PathPoint>& points = *l.points;
    if (row_ == 0 && !opened_) {
      piece_ = points.empty() ? "[]" : "[";
      opened_ = true;
      // An empty list is complete as "[]". Setting the row to 1, past its size of 0, sends the
      // next round to the closing step without a second bracket.
      if (points.empty()) row_ = points.size() + 1;
    } else if (row_ < points.size()) {
      // Ten thousand points come as blocks of 4096, 4096 and 1808 rows.
      const std::size_t to = std::min(points.size(), row_ + 4096);
      AppendPoints(points, row_, to, piece_);
      row_ = to;
    } else {
      if (row_ == points.size()) piece_ = "\n  ]";
      // Jumps over the placeholder, so that its own text is never handed out, and resets the row
      // state for the next list.
      text_ = l.at + l.size;
      ++list_;
      row_ = 0;
      opened_ = false;
    }
  }
  return piece_;
}

std::string BedPathJson(const BedPath& path) {
  BedPathJsonPieces pieces(path);
  std::string json;
  // Each piece is copied before Next is called again and overwrites it.
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) json += piece;
  return json;
}

std::string ReadBedPath(const std::string& file, BedPath& path) {
  std::string text;
  switch (ReadRegularFile(file, text, kMaxPathFileBytes)) {
    case RegularRead::kRead: break;
    case RegularRead::kTooLarge:
      return file + ": it is larger than 256 MiB, more than dorv-bed writes";
    case RegularRead::kFolder:
    case RegularRead::kNotRegular:
      return file + ": it is not a regular file (a folder, a device or a FIFO)";
    case RegularRead::kCannotRead: return file + ": cannot be read";
  }
  // Parsing without exceptions gives a discarded value for broken JSON. That is no object, so it
  // gets the same message as a file of another program.
  const Json run = Json::parse(text, nullptr, false);
  const auto fault = [&](const std::string& why) { return file + ": " + why; };
  if (!run.is_object() || Text(run, "program") != kProgramName) {
    return fault("not a path file of dorv-bed");
  }
  BedPath read;
  const auto bed = run.find("bed");
  const auto source = run.find("source");
  // These two objects must be there; the map, the polyline and the options may be missing and then
  // keep their defaults.
  if (bed == run.end() || !bed->is_object() || source == run.end() || !source->is_object()) {
    return fault("it has no 'bed' or no 'source'");
  }
  read.bedFile = Text(*bed, "file");
  read.bedSha256 = Text(*bed, "sha256");
  read.sourceKind = Text(*source, "kind");
  read.sourcePath = Text(*source, "path");
  read.sourceAbsolute = Text(*source, "absolute_path");
  read.sourceSha256 = Text(*source, "sha256");
  read.sourceFormat = Text(*source, "format");
  read.crs = Text(*source, "crs");
  read.sourceBytes = CountOf(*source, "size_bytes");
  read.sourceModified = Text(*source, "modified");
  read.sourceReadSha256 = Text(*source, "read_sha256");
  read.sourceReadBlocks = CountOf(*source, "read_blocks");
  if (const auto map = run.find("map"); map != run.end() && map->is_object()) {
    read.geographic = map->value("geographic", false);
    read.mapUnits = Text(*map, "units");
  }
  if (const auto line = run.find("polyline"); line != run.end() && line->is_array()) {
    for (const Json& v : *line) {
      double x = NAN, y = NAN;
      // A null coordinate is accepted as NaN. X and Y are pushed together, which keeps them
      // equally long, as the writer needs.
      if (!v.is_array() || v.size() != 2 || !ReadNumber(v[0], x) || !ReadNumber(v[1], y)) {
        return fault("a vertex of 'polyline' is not two numbers");
      }
      read.polylineX.push_back(x);
      read.polylineY.push_back(y);
    }
  }
  read.pathFile = Text(run, "path_file");
  // A missing length or spacing reads as NaN, not as the 0 a new BedPath starts with.
  read.lengthM = NumberOf(run, "length_m");
  read.spacingM = NumberOf(run, "spacing_m");
  if (const auto options = run.find("options"); options != run.end() && options->is_object()) {
    read.depthPositiveDown = options->value("depth_positive_down", false);
    read.km = options->value("km", false);
    read.fillM = NumberOf(*options, "fill_m");
    read.simplifyM = NumberOf(*options, "simplify_m");
    read.smoothM = NumberOf(*options, "smooth_m");
    read.xColumn = Text(*options, "x_column");
    read.zColumn = Text(*options, "z_column");
  }
  // Both lists are required, though either may be empty. The first letter of the key chooses where
  // the points go.
  for (const char* key : {"source_points", "points"}) {
    std::vector<PathPoint>& into = key[0] == 's' ? read.sourcePoints : read.points;
    if (std::string why = ReadPoints(run, key, into); !why.empty()) return fault(why);
  }
  path = std::move(read);
  return {};
}

std::string ReadBedPathBeside(const std::string& bedFile, BedPath& path, bool& found) {
  const std::string file = BedPathFileName(bedFile);
  // Something under the name that is no regular file is told, not passed over as no file.
  std::error_code ec;
  // With an error code the check does not throw; a lookup that fails counts as no file. `found` is
  // set before anything is read, so it is also true when a fault is returned.
  found = std::filesystem::exists(file, ec);
  if (!found) return {};
  BedPath read;
  if (std::string fault = ReadBedPath(file, read); !fault.empty()) return fault;
  // Hashes the bed as it is now. A bed that cannot be hashed is told in the same words as one that
  // differs, and in both cases `path` stays as it was.
  const std::optional<std::string> digest = FileSha256(bedFile);
  if (!digest || *digest != read.bedSha256) {
    return file + ": it describes another bed than " + bedFile +
           " (the bed file has changed since dorv-bed wrote it)";
  }
  path = std::move(read);
  return {};
}

}  // namespace dorv
