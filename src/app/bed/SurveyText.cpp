/*
 * Reads profile tables and paths from text, returning an empty string on success and a message
 * otherwise. For tables, ReadTable splits the file into numbered rows, FindColumn picks the
 * columns from the header, and Field converts one cell at a time. ReadProfile builds its result
 * aside and hands it over only when everything has passed, whereas the path readers append
 * straight to the caller's vector, so a fault can leave it partly filled. CheckPath is a separate
 * step that the readers do not call; its caller runs it on the finished path.
 */
#include "app/bed/SurveyText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <numeric>
#include <optional>

#include "app/common/Messages.h"
#include "formats/FileOps.h"
#include "formats/Numbers.h"
#include "results/CsvFields.h"

namespace dorv::bed {

namespace {

// A survey table is text of a few numbers a line: far below this.
constexpr std::size_t kMaxTextBytes = std::size_t{1} << 31;

// The line number is the one in the file, counted from 1 with comments and blank lines included,
// so messages point to the right place.
struct Row {
  int line = 0;
  std::vector<std::string> fields;
};

struct Table {
  std::vector<Row> rows;  // the header (when there is one) first
};

// Strips blanks and tabs only; ReadTable has already taken off the carriage return.
std::string Trimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names pass through
// unaltered.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The separator of a table, from its first line: a comma, a semicolon, a tab, or else blanks.
char SeparatorOf(std::string_view line) {
  // The order decides when several occur: a line with both a comma and a semicolon is split at the
  // comma.
  for (char c : {',', ';', '\t'}) {
    if (line.find(c) != std::string_view::npos) return c;
  }
  return ' ';
}

// Runs of blanks count as one separator, but other separators keep empty fields: "a;;b" gives
// three fields, while "a  b" gives two. Keeping the empty ones holds later fields in their
// columns.
std::vector<std::string> Split(std::string_view line, char separator) {
  std::vector<std::string> fields;
  if (separator == ',') {
    // A line that SplitFields rejects becomes a single field, so the row is still kept with its
    // line number.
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
      fields.emplace_back(line.substr(b, e == std::string_view::npos ? e : e - b));
      if (e == std::string_view::npos) break;
      b = e + 1;
    }
  }
  for (std::string& f : fields) {
    f = Trimmed(f);
    // The length test matters because a lone quote is both the first and the last character.
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
  }
  return fields;
}

// Lines that are blank or start with '#' are skipped; CR LF and a byte order mark are taken.
std::string ReadTable(const std::string& file, const char* what, Table& table) {
  std::string text;
  if (!IsRegularFile(file)) {
    return "cannot read the " + std::string(what) + " '" + file + "': " + app::NotAFile(file);
  }
  if (!ReadWholeFile(file, text, kMaxTextBytes)) {
    return "cannot read the " + std::string(what) + " '" + file + "'";
  }
  // Left in place, the mark would become part of the first header name and stop it from matching.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  char separator = 0;
  std::size_t pos = 0;
  int line = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // The last line may lack its newline.
    if (end == std::string::npos) end = text.size();
    std::string_view l(text.data() + pos, end - pos);
    pos = end + 1;
    ++line;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    const std::string trimmed = Trimmed(l);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    // Chosen once, from the first line that is neither blank nor a comment, and then used for the
    // whole table.
    if (!separator) separator = SeparatorOf(trimmed);
    table.rows.push_back({line, Split(trimmed, separator)});
  }
  return {};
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
  // At most one suffix goes, and a name consisting of nothing but the suffix is left alone:
  // "depth_m" becomes "depth", "_m" stays.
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
  // The exact pass runs first so that "Z" and "z" can both be reached in one header. Numbers are
  // tried last, so a column actually named "2" wins over the second column.
  if (!asked.empty()) {
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (names[k] == asked) return column = k, std::string();
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (Lower(names[k]) == Lower(asked)) return column = k, std::string();
    }
    const std::optional<double> n = ParseNumber(asked);
    // The range is checked before the cast to an index, and the comparison with floor refuses 1.5.
    if (n && *n >= 1 && *n <= static_cast<double>(names.size()) && *n == std::floor(*n)) {
      column = static_cast<std::size_t>(*n) - 1;
      return {};
    }
    return where + "no column '" + asked + "' (" + option + "); the header names " + Names(names);
  }
  // Guessing succeeds only with a single match. A header with both "depth" and "elevation" is
  // reported as ambiguous instead of taking the first.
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
  // An empty option means the caller has no command-line switch for this column, so the advice is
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

// Converts one cell. Rows may be shorter than the header, hence the check of the column first. On
// a fault, value is left untouched.
std::string Field(const std::string& file, const Row& row, std::size_t column,
                  const std::string& name, double& value) {
  const std::string where = file + ": line " + std::to_string(row.line) + ": ";
  if (column >= row.fields.size()) {
    return where + std::to_string(row.fields.size()) + " field(s); column '" + name +
           "' is field " + std::to_string(column + 1);
  }
  const std::optional<double> v = ParseNumber(row.fields[column]);
  if (!v || !std::isfinite(*v)) {
    return where + "column '" + name + "': '" + row.fields[column] + "' is not a number";
  }
  value = *v;
  return {};
}

// Tells data from a header: one field that is not a number makes the row a header. The test for
// emptiness is needed because all_of is true for an empty range.
bool AllNumbers(const Row& row) {
  return !row.fields.empty() &&
         std::all_of(row.fields.begin(), row.fields.end(),
                     [](const std::string& f) { return ParseNumber(f).has_value(); });
}

// Peels off the wrappers in turn, a collection of one feature, then the feature, until the bare
// geometry is left. The pointer moves through doc without copying, so doc must outlive it.
std::string ReadGeoJsonPath(const std::string& file, const std::string& text,
                            std::vector<Vertex>& path) {
  // With exceptions switched off, malformed JSON yields a discarded value, which the object test
  // below turns into a fault.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  const auto fault = [&](const std::string& why) {
    return file + ": not a GeoJSON LineString: " + why;
  };
  if (!doc.is_object()) return fault("the file is not a JSON object");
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
    // A null geometry, which GeoJSON permits in a feature, ends up here and is reported as
    // missing.
    const std::string got = geometry->is_object() ? geometry->value("type", std::string()) : "";
    return fault("the geometry is " + (got.empty() ? std::string("missing") : "a " + got));
  }
  const auto coordinates = geometry->find("coordinates");
  if (coordinates == geometry->end() || !coordinates->is_array()) {
    return fault("the LineString has no coordinates");
  }
  for (std::size_t k = 0; k < coordinates->size(); ++k) {
    const nlohmann::json& c = (*coordinates)[k];
    // Further numbers in a position, such as a height, are accepted and ignored.
    if (!c.is_array() || c.size() < 2 || !c[0].is_number() || !c[1].is_number()) {
      return fault("position " + std::to_string(k + 1) + " is not [x, y]");
    }
    path.push_back({c[0].get<double>(), c[1].get<double>()});
  }
  return {};
}

}  // namespace

double KilometresToMetres(double km) {
  char text[40];
  // Printing to twelve significant digits drops the rounding error of the multiplication. The
  // longest such text has 19 characters, so the buffer suffices, and both calls follow the same
  // locale's decimal point.
  std::snprintf(text, sizeof text, "%.12g", km * 1000);
  return std::strtod(text, nullptr);
}

std::string ReadProfile(const std::string& file, const ProfileOptions& options, Profile& profile) {
  Table table;
  if (std::string fault = ReadTable(file, "profile", table); !fault.empty()) return fault;
  if (table.rows.empty()) return file + ": holds no header and no rows";
  const Row& header = table.rows.front();
  // Taking a row of numbers for the header would silently lose the first point.
  if (AllNumbers(header)) {
    return file + ": line " + std::to_string(header.line) +
           ": a header naming the columns must come first, not numbers";
  }
  std::size_t xc = 0, zc = 0;
  if (std::string fault = FindColumn(file, header, options.xColumn, "--x", "location",
                                     {"x", "distance", "dist", "location", "loc"}, xc);
      !fault.empty()) {
    return fault;
  }
  if (std::string fault =
          FindColumn(file, header, options.zColumn, "--z", "elevation",
                     {"z", "elevation", "elev", "depth", "height", "bathymetry"}, zc);
      !fault.empty()) {
    return fault;
  }
  // Possible when both options ask for the same column, for instance by its number.
  if (xc == zc) {
    return file + ": line " + std::to_string(header.line) +
           ": the location and the elevation "
           "are both column '" +
           header.fields[xc] + "'";
  }
  Profile read;
  read.xName = header.fields[xc];
  read.zName = header.fields[zc];
  // Runs parallel to read.points, giving the file line of each point for the message about equal
  // locations.
  std::vector<int> lines;
  for (std::size_t r = 1; r < table.rows.size(); ++r) {
    const Row& row = table.rows[r];
    double x = 0, z = 0;
    if (std::string fault = Field(file, row, xc, read.xName, x); !fault.empty()) return fault;
    if (std::string fault = Field(file, row, zc, read.zName, z); !fault.empty()) return fault;
    // Converted before the comparison below, so locations that become equal in metres are caught
    // as well.
    if (options.km) x = KilometresToMetres(x);
    if (options.depthPositiveDown) z = -z;
    // Adding 0.0 turns the -0 that comes from negating a zero depth into plain 0.
    read.points.push_back({x + 0.0, z + 0.0, NAN, NAN});
    lines.push_back(row.line);
  }
  if (read.points.size() < 2) {
    return file + ": holds " + std::to_string(read.points.size()) +
           " profile row(s); a bed needs two at least";
  }
  // Indices are sorted instead of the points, so that they still lead to the matching entry in
  // lines.
  std::vector<std::size_t> order(read.points.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Being stable, the sort keeps equal locations in file order, and the message names the earlier
  // line first.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return read.points[a].location < read.points[b].location;
  });
  // Equal locations are neighbours after the sort, so comparing adjacent pairs finds them. They
  // must differ because later interpolation divides by the distance between points.
  for (std::size_t k = 1; k < order.size(); ++k) {
    const std::size_t a = order[k - 1], b = order[k];
    if (read.points[a].location == read.points[b].location) {
      char where[40];
      std::snprintf(where, sizeof where, "%.17g", read.points[a].location);
      return file + ": lines " + std::to_string(lines[a]) + " and " + std::to_string(lines[b]) +
             " give the same location, " + where + " m: the locations must differ";
    }
  }
  // The indices ascend exactly when the rows were already in order: locations 0, 20, 10 give 0, 2,
  // 1, which sets the flag.
  read.wasSorted = !std::is_sorted(order.begin(), order.end());
  std::vector<PathPoint> sorted;
  sorted.reserve(order.size());
  for (std::size_t k : order) sorted.push_back(read.points[k]);
  read.points = std::move(sorted);
  profile = std::move(read);
  return {};
}

// Cuts the text at each colon and each item at its first comma: "0,0:10,5" gives (0, 0) and (10,
// 5). Empty text or a trailing colon leaves an empty item, which is refused as a vertex. A single
// vertex passes here; CheckPath is what demands two.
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
  if (!IsRegularFile(file)) {
    return "cannot read the path file '" + file + "': " + app::NotAFile(file);
  }
  if (!ReadWholeFile(file, text, kMaxTextBytes)) {
    return "cannot read the path file '" + file + "'";
  }
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // The content decides the format, not the file's name: a first visible character of '{' means
  // GeoJSON.
  if (first != std::string::npos && text[first] == '{') return ReadGeoJsonPath(file, text, path);

  Table table;
  if (std::string fault = ReadTable(file, "path file", table); !fault.empty()) return fault;
  if (table.rows.empty()) return file + ": holds no vertices";
  // Without a header the first two columns are x and y, and messages call them "1" and "2".
  std::size_t xc = 0, yc = 1;
  std::size_t from = 0;
  std::string xName = "1", yName = "2";
  if (!AllNumbers(table.rows.front())) {
    const Row& header = table.rows.front();
    // No column is asked for and no option exists, so the header has to match one of the guesses.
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
    // Skips the header, which has been used up.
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

// Compares neighbours only, and exactly, so a path may return to an earlier vertex or close on
// itself. The numbers in the message count from 1, so indices k - 1 and k appear as k and k + 1.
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
