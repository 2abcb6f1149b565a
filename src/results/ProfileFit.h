#pragma once
// An observed deposit's thickness profile (from sub-bottom profiles, cores) and how far a run's
// final deposit is from it.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dorv {

struct ObservedProfile {
  std::vector<double> location;   // m, on the bed's axis
  std::vector<double> thickness;  // m
  // m, one standard deviation of each point's thickness, from the file's third column; empty
  // when the file has two.
  std::vector<double> error;
};

// A profile holds at most this many points, its file at most kMaxProfileBytes.
inline constexpr std::size_t kMaxProfilePoints = 100000;
inline constexpr std::size_t kMaxProfileBytes = 16 << 20;

// A CSV of location and thickness, one point per line (comma-separated, LF or CRLF line ends),
// with or without a header line first; blank lines are skipped. A third column, on every line
// or on none, is each point's error: one standard deviation in metres, a finite number above
// zero. Each returns an empty string on
// success, else a message naming the file and the line.
std::string ParseObservedProfile(std::string_view bytes, const std::string& name,
                                 ObservedProfile& profile);
std::string ReadObservedProfile(const std::string& path, ObservedProfile& profile);

// The root-mean-square difference (m) between a deposit's thickness at the observed locations
// and the observed thickness. The deposit is given at its nodes (ascending locations), its
// thickness linear between them and zero beyond its ends, where there is no mud.
double ProfileRms(const ObservedProfile& observed, std::span<const double> nodeLocation,
                  std::span<const double> nodeThickness);

// A cell's mean thickness: its volume per unit width over its length. The profile of these
// means, constant over each cell, holds the deposit's volume exactly, which the thickness linear
// between the nodes does not where the cells are unequal.
inline double CellMeanDepth(double xFrom, double xTo, double volume) {
  return volume / (xTo - xFrom);
}

// The same misfit against the cell-mean profile: at an observed location the mean thickness of
// the cell it lies in (at a node shared by two cells, the cell downstream of it; at the front
// node, the last cell), zero beyond the deposit's ends. The cells lie between the nodes given
// (ascending), `cellVolume` one fewer than `nodeLocation`.
double ProfileRmsOfCells(const ObservedProfile& observed, std::span<const double> nodeLocation,
                         std::span<const double> cellVolume);

// With the profile's errors: the root mean square of the standardised differences
// (thickness - observed) / error, at the nodes or over the cells as the two above take the
// thickness; a case's Gaussian log-likelihood of the profile is -n/2 times its square less the
// sum of ln(error sqrt(2 pi)) (ProfileLogNorm).
double ProfileZ(const ObservedProfile& observed, std::span<const double> nodeLocation,
                std::span<const double> nodeThickness);
double ProfileZOfCells(const ObservedProfile& observed, std::span<const double> nodeLocation,
                       std::span<const double> cellVolume);
double ProfileLogNorm(const ObservedProfile& observed);

// The observed profile's own RMS thickness (m): what the misfit of a profile is a percent of.
double ProfileScale(const ObservedProfile& observed);

}  // namespace dorv
