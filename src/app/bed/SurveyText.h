#pragma once
// The text inputs of dorv-bed: a profile table (CSV or columns separated by blanks, with a
// header, in any column order) and a path as typed on the command line, as a CSV of vertices or
// as a GeoJSON LineString. Every fault names the file (or option) and the line.

#include <cstddef>
#include <string>
#include <vector>

#include "app/bed/GridSampler.h"
#include "results/BedPath.h"

namespace dorv::bed {

// The most points dorv-bed reads from a profile or samples along a path: every one goes into the
// path file, which the tidy tables and dorv-plot read whole.
inline constexpr std::size_t kMaxSurveyPoints = 1000000;

struct ProfileOptions {
  std::string xColumn, zColumn;  // a header name or a column's number from 1; empty: guessed
  bool km = false;               // locations in km
  bool depthPositiveDown = false;
};

struct Profile {
  std::vector<PathPoint> points;  // sorted by location, in metres, elevation up
  std::string xName, zName;       // the header names of the columns read
  bool wasSorted = false;         // the rows were not in order of location
};

// Empty on success, else the fault (the file and the line named).
std::string ReadProfile(const std::string& file, const ProfileOptions& options, Profile& profile);

// "X1,Y1:X2,Y2[:...]"; empty on success, else the fault, naming --path.
std::string ParsePathText(const std::string& text, std::vector<Vertex>& path);
// A CSV of vertices (an x and a y column, a header optional) or a GeoJSON LineString.
std::string ReadPathFile(const std::string& file, std::vector<Vertex>& path);
// Two vertices at least, no vertex twice in a row; `where` names the path in the message.
std::string CheckPath(const std::vector<Vertex>& path, const std::string& where);

// x km as metres, to twelve digits: 1.234 km is 1234 m, not 1233.9999999999998.
double KilometresToMetres(double km);

}  // namespace dorv::bed
