/*
 * Turns path and profile text into vertices and points. Lines yields the lines of a text, NextRow
 * skips and splits them, FindColumn settles the columns once from the header, and Field converts
 * one cell of a row, with the file and line named in its message. ReadProfile streams its file
 * through these; ReadPathFile loads the whole file first, since its first character tells GeoJSON
 * from a table; ParsePathText cuts up its text alone. The readers return an empty string on
 * success and a message otherwise. They do not check the number of vertices or repeated ones: that
 * is CheckPath's part, once the path is read.
 */
#include "app/bed/SurveyText.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <numeric>
#include <optional>
#include <string_view>

#include "app/common/Messages.h"
#include "formats/FileOps.h"
#include "formats/Numbers.h"
#include "results/CsvFields.h"

namespace dorv::bed {

namespace {

// A path file is a few vertices; a profile is read a line at a time, each line far below this.
constexpr std::size_t kMaxPathFileBytes = std::size_t{64} << 20;
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

// `line` counts every line of the file, skipped ones too, so that a message points to where an
// editor shows the row.
struct Row {
  std::size_t line = 0;
  std::vector<std::string> fields;
};

struct Table {
  std::vector<Row> rows;  // the header (when there is one) first
};

std::string Trimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Changes ASCII letters only, whatever the locale; the bytes of UTF-8 names pass through as they
// are.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The separator of a table, from its first line: a comma, a semicolon, a tab, or else blanks.
char SeparatorOf(std::string_view line) {
  // The order decides when several occur: a first line with both a comma and a semicolon is split
  // at commas.
  for (char c : {',', ';', '\t'}) {
    if (line.find(c) != std::string_view::npos) return c;
  }
  return ' ';
}

std::vector<std::string> Split(std::string_view line, char separator) {
  std::vector<std::string> fields;
  if (separator == ',') {
    // A line that SplitFields refuses stays a row of one field rather than vanishing. Two
    // different columns are needed, so Field then reports it with its line number.
    if (!SplitFields(line, fields)) fields = {std::string(line)};
  } else if (separator == ' ') {
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      const std::size_t b = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      if (i > b) fields.emplace_back(line.substr(b, i - b));
    }
  } else {
    std::size_t b = 0;
    for (;;) {
      const std::size_t e = line.find(separator, b);
      // Here two separators in a row enclose an empty field, while a run of blanks counts as one
      // separator: "1;;3" gives three fields, "1  3" gives two.
      fields.emplace_back(line.substr(b, e == std::string_view::npos ? e : e - b));
      if (e == std::string_view::npos) break;
      b = e + 1;
    }
  }
  for (std::string& f : fields) {
    f = Trimmed(f);
    // A lone quote mark is front and back at once; the size check leaves it alone.
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
  }
  return fields;
}

// The lines of a text, from memory or read a piece at a time from a file: CR LF and a byte order
// mark are taken, a line longer than kMaxLineBytes is a fault.
class Lines {
 public:
  // Starts at the end of input, so Next never gets as far as reading from a descriptor.
  explicit Lines(std::string text) : buf_(std::move(text)), eof_(true) {}
  // Takes over the descriptor, which the destructor closes; the caller must not close it as well.
  // Copying is ruled out for the same reason.
  explicit Lines(int fd) : fd_(fd) {}
  ~Lines() {
    if (fd_ >= 0) ::close(fd_);
  }
  Lines(const Lines&) = delete;
  Lines& operator=(const Lines&) = delete;

  // The next line, false at the end or on a fault (then `fault` says what, without the file).
  bool Next(std::string_view& line, std::string& fault) {
    for (;;) {
      // Searching from `scanned_`, not `pos_`, keeps a long line that arrives in many pieces from
      // being searched from its start after each one.
      const std::size_t end = buf_.find('\n', scanned_);
      // Text without a line feed counts as a line only at the end of input; before that, the rest
      // of it may still be unread.
      if (end != std::string::npos || (eof_ && pos_ < buf_.size())) {
        const std::size_t stop = end == std::string::npos ? buf_.size() : end;
        // The view points into `buf_` and is good only until the next call, which may erase or
        // refill the buffer.
        line = std::string_view(buf_).substr(pos_, stop - pos_);
        // After a last line without a line feed this is one past the buffer's end; the search then
        // finds nothing and `eof_` ends the reading before `pos_` is used again.
        pos_ = scanned_ = stop + 1;
        ++number_;
        if (line.size() > kMaxLineBytes) {
          fault = TooLong();
          return false;
        }
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (number_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        return true;
      }
      if (eof_) return false;
      // Stops a file without line feeds from being gathered whole in memory. The line has not been
      // counted yet, so it is counted here for the message.
      if (buf_.size() - pos_ > kMaxLineBytes) {
        ++number_;
        fault = TooLong();
        return false;
      }
      // Reached only when no whole line is left, so just the unfinished tail is moved, once per
      // read instead of once per line.
      buf_.erase(0, pos_);
      pos_ = 0;
      scanned_ = buf_.size();
      char piece[65536];
      const ssize_t n = ::read(fd_, piece, sizeof piece);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        fault = std::string("a read failed: ") + ErrorText(errno);
        return false;
      }
      if (n == 0) eof_ = true;
      // At the end `n` is 0 and nothing is added; the loop runs once more to hand out a last line
      // without a line feed.
      buf_.append(piece, static_cast<std::size_t>(n));
    }
  }
  std::size_t Number() const { return number_; }

 private:
  std::string TooLong() const {
    return "line " + std::to_string(number_) + " is longer than " +
           std::to_string(kMaxLineBytes >> 20) + " MiB: not a table of a few numbers a line";
  }

  int fd_ = -1;
  std::string buf_;
  std::size_t pos_ = 0, scanned_ = 0;
  bool eof_ = false;
  std::size_t number_ = 0;
};

// The next row of a table: blank lines and lines starting with '#' are skipped, the separator
// taken from the first row. False at the end or on a fault.
bool NextRow(Lines& lines, char& separator, Row& row, std::string& fault) {
  std::string_view l;
  while (lines.Next(l, fault)) {
    // A copy, as the view ends with the next read; the fields are split from it into strings of
    // their own.
    const std::string trimmed = Trimmed(l);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    // 0 means not yet known. Later rows are split the same way, whatever other characters they
    // hold.
    if (!separator) separator = SeparatorOf(trimmed);
    row.line = lines.Number();
    row.fields = Split(trimmed, separator);
    return true;
  }
  return false;
}

// The whole file (at most `maxBytes`), or the fault.
std::string ReadSmallFile(const std::string& file, const char* what, std::size_t maxBytes,
                          std::string& text) {
  const std::string cannot = "cannot read the " + std::string(what) + " '" + file + "'";
  switch (ReadRegularFile(file, text, maxBytes)) {
    case RegularRead::kRead: return {};
    case RegularRead::kCannotRead:
      return IsRegularFile(file) ? cannot : cannot + ": " + app::NotAFile(file);
    case RegularRead::kFolder:
    case RegularRead::kNotRegular: return cannot + ": " + app::NotAFile(file);
    case RegularRead::kTooLarge:
      return cannot + ": it is larger than " + std::to_string(maxBytes >> 20) +
             " MiB, far beyond a path's vertices";
  }
  return cannot;
}

std::string Names(const std::vector<std::string>& header) {
  std::string names;
  for (const std::string& h : header) names += (names.empty() ? "'" : ", '") + h + "'";
  return names;
}

// A header name stripped of its unit: "Distance (km)" and "distance_km" are "distance".
std::string BaseName(const std::string& name) {
  std::string s = Lower(name);
  const std::size_t cut = s.find_first_of("([");
  if (cut != std::string::npos) s = Trimmed(s.substr(0, cut));
  // The unit is dropped, not applied: a column "distance_km" is found as "distance", but
  // ReadProfile converts it only when `options.km` is set. The size check keeps a name that is
  // nothing but a unit from becoming empty.
  for (const char* unit : {"_km", "_m", " km", " m"}) {
    const std::string u = unit;
    if (s.size() > u.size() && s.compare(s.size() - u.size(), u.size(), u) == 0) {
      s.resize(s.size() - u.size());
      break;
    }
  }
  return s;
}

// The column asked for by name (exact, then ignoring case) or by its number from 1; else the
// one column whose name is one of `guesses`. Empty on success.
std::string FindColumn(const std::string& file, const Row& header, const std::string& asked,
                       const char* option, const char* what,
                       std::initializer_list<const char*> guesses, std::size_t& column) {
  const std::vector<std::string>& names = header.fields;
  const std::string where = file + ": line " + std::to_string(header.line) + ": ";
  if (!asked.empty()) {
    // An exact match wins over one that ignores case, so "X" and "x" can both be asked for in one
    // header.
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (names[k] == asked) return column = k, std::string();
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (Lower(names[k]) == Lower(asked)) return column = k, std::string();
    }
    // Names were tried first, so a column headed "2" is taken before the second column. Fractions,
    // 0 and numbers past the last column fall through to the fault.
    const std::optional<double> n = ParseNumber(asked);
    if (n && *n >= 1 && *n <= static_cast<double>(names.size()) && *n == std::floor(*n)) {
      column = static_cast<std::size_t>(*n) - 1;
      return {};
    }
    return where + "no column '" + asked + "' (" + option + "); the header names " + Names(names);
  }
  std::vector<std::size_t> found;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string base = BaseName(names[k]);
    for (const char* g : guesses) {
      if (base == g) {
        found.push_back(k);
        break;
      }
    }
  }
  std::string guessed;
  for (const char* g : guesses) guessed += (guessed.empty() ? "'" : ", '") + std::string(g) + "'";
  if (found.size() == 1) return column = found[0], std::string();
  // ReadPathFile passes an empty `option`, as it has none for choosing columns; the advice is then
  // to rename one.
  const std::string give = *option ? std::string("give ") + option + " COL" : "rename one";
  if (found.empty()) {
    return where + "no column for the " + what + " (one named " + guessed +
           (*option ? std::string("; or give ") + option + " COL" : std::string()) +
           "); the header names " + Names(names);
  }
  return where + "both '" + names[found[0]] + "' and '" + names[found[1]] + "' could be the " +
         what + "; " + give;
}

std::string Field(const std::string& file, const Row& row, std::size_t column,
                  const std::string& name, double& value) {
  const std::string where = file + ": line " + std::to_string(row.line) + ": ";
  // Only a row too short for this column is a fault; fields beyond the columns in use are ignored.
  if (column >= row.fields.size()) {
    return where + std::to_string(row.fields.size()) + " field(s); column '" + name +
           "' is field " + std::to_string(column + 1);
  }
  const std::optional<double> v = ParseNumber(row.fields[column]);
  // An infinity or NaN is refused here, so the sorting and comparing of locations later can count
  // on ordered numbers.
  if (!v || !std::isfinite(*v)) {
    return where + "column '" + name + "': '" + row.fields[column] + "' is not a number";
  }
  value = *v;
  return {};
}

// Tells a header from data: one field that is no number makes the row a header.
bool AllNumbers(const Row& row) {
  return !row.fields.empty() &&
         std::all_of(row.fields.begin(), row.fields.end(),
                     [](const std::string& f) { return ParseNumber(f).has_value(); });
}

std::string ReadGeoJsonPath(const std::string& file, const std::string& text,
                            std::vector<Vertex>& path) {
  // With exceptions off, text that does not parse gives a discarded value, which is no object and
  // so fails the check below.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  const auto fault = [&](const std::string& why) {
    return file + ": not a GeoJSON LineString: " + why;
  };
  if (!doc.is_object()) return fault("the file is not a JSON object");
  // Moves inward from the document: a collection to its one feature, a feature to its geometry. A
  // bare LineString passes both steps untouched.
  const nlohmann::json* geometry = &doc;
  const std::string type = doc.value("type", std::string());
  if (type == "FeatureCollection") {
    const auto features = doc.find("features");
    if (features == doc.end() || !features->is_array() || features->size() != 1) {
      return fault("a feature collection must hold exactly one feature, the path");
    }
    geometry = &(*features)[0];
  }
  if (geometry->is_object() && geometry->value("type", std::string()) == "Feature") {
    const auto g = geometry->find("geometry");
    if (g == geometry->end()) return fault("the feature has no geometry");
    geometry = &*g;
  }
  if (!geometry->is_object() || geometry->value("type", std::string()) != "LineString") {
    const std::string got = geometry->is_object() ? geometry->value("type", std::string()) : "";
    return fault("the geometry is " + (got.empty() ? std::string("missing") : "a " + got));
  }
  const auto coordinates = geometry->find("coordinates");
  if (coordinates == geometry->end() || !coordinates->is_array()) {
    return fault("the LineString has no coordinates");
  }
  for (std::size_t k = 0; k < coordinates->size(); ++k) {
    const nlohmann::json& c = (*coordinates)[k];
    // Further numbers, such as a height, are allowed and ignored.
    if (!c.is_array() || c.size() < 2 || !c[0].is_number() || !c[1].is_number()) {
      return fault("position " + std::to_string(k + 1) + " is not [x, y]");
    }
    path.push_back({c[0].get<double>(), c[1].get<double>()});
  }
  return {};
}

}  // namespace

// Rounds to 12 significant digits to remove the noise of the multiplication: 1.001 * 1000 is
// 1000.9999999999999 in doubles, and comes back as 1001.
double KilometresToMetres(double km) {
  char text[40];
  std::snprintf(text, sizeof text, "%.12g", km * 1000);
  return std::strtod(text, nullptr);
}

std::string ReadProfile(const std::string& file, const ProfileOptions& options, Profile& profile) {
  int fd = -1;
  switch (OpenRegularFile(file, fd)) {
    case RegularRead::kRead: break;
    case RegularRead::kFolder:
    case RegularRead::kNotRegular:
      return "cannot read the profile '" + file + "': " + app::NotAFile(file);
    default:
      return "cannot read the profile '" + file + "'" +
             (IsRegularFile(file) ? std::string() : ": " + app::NotAFile(file));
  }
  // From here the descriptor belongs to `lines`, which closes it on every return below.
  Lines lines(fd);
  const auto failed = [&](const std::string& why) {
    return file + ": line " + std::to_string(lines.Number()) + ": " + why;
  };
  char separator = 0;
  Row header;
  std::string fault;
  if (!NextRow(lines, separator, header, fault)) {
    return fault.empty() ? file + ": holds no header and no rows" : failed(fault);
  }
  if (AllNumbers(header)) {
    return file + ": line " + std::to_string(header.line) +
           ": a header naming the columns must come first, not numbers";
  }
  std::size_t xc = 0, zc = 0;
  if (std::string f = FindColumn(file, header, options.xColumn, "--x", "location",
                                 {"x", "distance", "dist", "location", "loc"}, xc);
      !f.empty()) {
    return f;
  }
  if (std::string f = FindColumn(file, header, options.zColumn, "--z", "elevation",
                                 {"z", "elevation", "elev", "depth", "height", "bathymetry"}, zc);
      !f.empty()) {
    return f;
  }
  // Can happen when an option names the column that the other search takes as well.
  if (xc == zc) {
    return file + ": line " + std::to_string(header.line) +
           ": the location and the elevation "
           "are both column '" +
           header.fields[xc] + "'";
  }
  Profile read;
  read.xName = header.fields[xc];
  read.zName = header.fields[zc];
  // Only the two numbers and the line of each row are kept, never the row's text.
  struct Point {
    double x, z;
    std::size_t line;
  };
  std::vector<Point> points;
  Row row;
  while (NextRow(lines, separator, row, fault)) {
    // Tested before the row is added, so exactly kMaxSurveyPoints rows pass and the next one is
    // refused.
    if (points.size() == kMaxSurveyPoints) {
      return file + ": line " + std::to_string(row.line) + ": more than " +
             std::to_string(kMaxSurveyPoints) +
             " profile rows, more than dorv-bed takes; thin the profile first";
    }
    double x = 0, z = 0;
    if (std::string f = Field(file, row, xc, read.xName, x); !f.empty()) return f;
    if (std::string f = Field(file, row, zc, read.zName, z); !f.empty()) return f;
    if (options.km) x = KilometresToMetres(x);
    if (options.depthPositiveDown) z = -z;
    // Adding 0.0 turns -0 into 0, which negating a depth of 0 would otherwise leave in the bed.
    points.push_back({x + 0.0, z + 0.0, row.line});
  }
  if (!fault.empty()) return failed(fault);
  if (points.size() < 2) {
    return file + ": holds " + std::to_string(points.size()) +
           " profile row(s); a bed needs two at least";
  }
  // True when the rows were out of order and had to be sorted. Equal neighbours count as in order
  // here and are caught below.
  read.wasSorted = !std::is_sorted(points.begin(), points.end(),
                                   [](const Point& a, const Point& b) { return a.x < b.x; });
  if (read.wasSorted) {
    // Stable, so rows at the same location keep the file's order and the message below names the
    // earlier line first.
    std::stable_sort(points.begin(), points.end(),
                     [](const Point& a, const Point& b) { return a.x < b.x; });
  }
  for (std::size_t k = 1; k < points.size(); ++k) {
    const Point& a = points[k - 1];
    const Point& b = points[k];
    // After sorting, equal locations are neighbours, so one pass finds them. They are compared in
    // metres, after the rounding of KilometresToMetres.
    if (a.x == b.x) {
      char where[40];
      std::snprintf(where, sizeof where, "%.17g", a.x);
      return file + ": lines " + std::to_string(a.line) + " and " + std::to_string(b.line) +
             " give the same location, " + where + " m: the locations must differ";
    }
  }
  read.points.reserve(points.size());
  for (const Point& p : points) read.points.push_back({p.x, p.z, NAN, NAN});
  // The caller's profile is touched only on success.
  profile = std::move(read);
  return {};
}

// "170,5:-170,5" is cut at the colon into "170,5" and "-170,5", then each at its first comma,
// giving (170, 5) and (-170, 5). On a fault `path` keeps the vertices read before it.
std::string ParsePathText(const std::string& text, std::vector<Vertex>& path) {
  path.clear();
  std::size_t b = 0;
  for (int k = 1;; ++k) {
    const std::size_t e = text.find(':', b);
    const std::string item = text.substr(b, e == std::string::npos ? e : e - b);
    const std::size_t comma = item.find(',');
    const std::optional<double> x =
        comma == std::string::npos ? std::nullopt : ParseNumber(item.substr(0, comma));
    const std::optional<double> y =
        comma == std::string::npos ? std::nullopt : ParseNumber(item.substr(comma + 1));
    // An empty item has no comma and ends here, so an empty text, a doubled colon or one at the
    // end is a fault, not skipped.
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) {
      return "--path: vertex " + std::to_string(k) + ", '" + item + "', is not X,Y";
    }
    path.push_back({*x, *y});
    if (e == std::string::npos) return {};
    b = e + 1;
  }
}

std::string ReadPathFile(const std::string& file, std::vector<Vertex>& path) {
  path.clear();
  std::string text;
  if (std::string fault = ReadSmallFile(file, "path file", kMaxPathFileBytes, text);
      !fault.empty()) {
    return fault;
  }
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && text[first] == '{') return ReadGeoJsonPath(file, text, path);

  Table table;
  {
    Lines lines(std::move(text));
    char separator = 0;
    Row row;
    std::string fault;
    while (NextRow(lines, separator, row, fault)) table.rows.push_back(std::move(row));
    if (!fault.empty()) return file + ": line " + std::to_string(lines.Number()) + ": " + fault;
  }
  if (table.rows.empty()) return file + ": holds no vertices";
  // Without a header the first two columns are x and y, messages call them "1" and "2", and the
  // first row is already a vertex.
  std::size_t xc = 0, yc = 1;
  std::size_t from = 0;
  std::string xName = "1", yName = "2";
  if (!AllNumbers(table.rows.front())) {
    const Row& header = table.rows.front();
    if (std::string fault = FindColumn(file, header, "", "", "x coordinate",
                                       {"x", "lon", "longitude", "easting"}, xc);
        !fault.empty()) {
      return fault;
    }
    if (std::string fault = FindColumn(file, header, "", "", "y coordinate",
                                       {"y", "lat", "latitude", "northing"}, yc);
        !fault.empty()) {
      return fault;
    }
    xName = header.fields[xc];
    yName = header.fields[yc];
    from = 1;
  }
  for (std::size_t r = from; r < table.rows.size(); ++r) {
    Vertex v;
    if (std::string fault = Field(file, table.rows[r], xc, xName, v.x); !fault.empty()) {
      return fault;
    }
    if (std::string fault = Field(file, table.rows[r], yc, yName, v.y); !fault.empty()) {
      return fault;
    }
    path.push_back(v);
  }
  return {};
}

// Only neighbours are compared, so a path may cross itself or return to its start. A leg without
// length would make SamplePath take two points at one location, while a bed's locations must
// strictly increase.
std::string CheckPath(const std::vector<Vertex>& path, const std::string& where) {
  if (path.size() < 2) {
    return where + ": a path needs two vertices at least; it has " + std::to_string(path.size());
  }
  for (std::size_t k = 1; k < path.size(); ++k) {
    if (path[k].x == path[k - 1].x && path[k].y == path[k - 1].y) {
      return where + ": vertices " + std::to_string(k) + " and " + std::to_string(k + 1) +
             " are the same point";
    }
  }
  return {};
}

}  // namespace dorv::bed
