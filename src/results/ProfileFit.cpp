/*
 * Loads an observed thickness profile from comma-separated text and measures how far a deposit
 * lies from it. ReadObservedProfile fetches the bytes and ParseObservedProfile checks them line by
 * line, filling parallel vectors in which index k is one point; the error vector ends up either
 * empty or as long as the others. The misfit functions pass RmsOver a way to look up the deposit's
 * thickness, by node or by cell, and the standardised ones first require one error per point.
 */
#include "results/ProfileFit.h"

#include <algorithm>
#include <cmath>

#include "formats/FileOps.h"
#include "formats/Numbers.h"

namespace dorv {

namespace {

// The fields of a line split at its commas, spaces around each trimmed.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    // Without a comma, find returns npos and substr takes the whole rest, so even an empty line
    // yields one field. A trailing comma adds an empty field: "1,2," has three.
    const std::size_t comma = line.find(',');
    std::string_view f = line.substr(0, comma);
    while (!f.empty() && (f.front() == ' ' || f.front() == '\t')) f.remove_prefix(1);
    while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.remove_suffix(1);
    fields.push_back(f);
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

}  // namespace

std::string ParseObservedProfile(std::string_view bytes, const std::string& name,
                                 ObservedProfile& profile) {
  // Cleared first, so points from an earlier call don't mix with these. After an error message the
  // profile may still hold the points accepted before the bad line.
  profile = {};
  if (bytes.size() > kMaxProfileBytes)
    return name + ": larger than " + std::to_string(kMaxProfileBytes >> 20) +
           " MiB: not a profile of location and thickness";
  std::size_t lineNumber = 0;
  bool first = true;
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    // A last line without a line end consumes all that remains, which ends the loop.
    bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
    // Counted before blank lines are skipped, so messages give the line's place in the file.
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    const std::string where = name + ":" + std::to_string(lineNumber) + ": ";
    const std::vector<std::string_view> f = Fields(line);
    const bool fields = f.size() == 2 || f.size() == 3;
    // The field count is tested before indexing, since a one-field line has no f[1].
    const std::optional<double> x = fields ? ParseNumber(f[0]) : std::nullopt;
    const std::optional<double> h = fields ? ParseNumber(f[1]) : std::nullopt;
    const std::optional<double> e = f.size() == 3 ? ParseNumber(f[2]) : std::nullopt;
    // The first line may name the columns.
    const bool header = first && fields && !x && !h && (f.size() == 2 || !e);
    // The first non-blank line uses up the chance of a header, whether it was one or not. A first
    // line such as "x,5" is no header, because its thickness parses, and is reported for its
    // location.
    first = false;
    if (header) continue;
    if (!fields)
      return where + "a point is a location and a thickness (m), two fields, not " +
             std::to_string(f.size()) + " (a third, when given, is its error)";
    if (!x || !std::isfinite(*x)) return where + "the location is not a number";
    if (!h || !std::isfinite(*h)) return where + "the thickness is not a number";
    if (*h < 0) return where + "a thickness cannot be below zero";
    const bool errors = f.size() == 3;
    // The first stored point decides for the whole file. This keeps `error` index-aligned with the
    // other vectors, as RmsOver needs.
    if (!profile.location.empty() && errors != !profile.error.empty())
      return where + "every point has an error or none: this line has " + std::to_string(f.size()) +
             " fields, the first point " + (errors ? "2" : "3");
    if (errors && !(e && *e > 0 && std::isfinite(*e)))
      return where + "an error (one standard deviation, m) must be a finite number above zero";
    // Tested before the push, so exactly kMaxProfilePoints points are accepted and the next one is
    // refused.
    if (profile.location.size() == kMaxProfilePoints)
      return where + "a profile holds at most " + std::to_string(kMaxProfilePoints) + " points";
    profile.location.push_back(*x);
    profile.thickness.push_back(*h);
    if (errors) profile.error.push_back(*e);
  }
  if (profile.location.empty()) return name + ": no point of location and thickness";
  // This scale is the divisor when a misfit is given as a percent, so it must be above zero.
  if (!(ProfileScale(profile) > 0))
    return name + ": the thickness is zero everywhere, so a misfit has nothing to be a percent of";
  return {};
}

std::string ReadObservedProfile(const std::string& path, ObservedProfile& profile) {
  // Cleared here too, because the failures below return before the parser does it.
  profile = {};
  std::string bytes;
  // A FIFO or a device is refused unopened for reading: it might never end, or never begin.
  switch (ReadRegularFile(path, bytes, kMaxProfileBytes)) {
    case RegularRead::kRead: break;
    case RegularRead::kCannotRead: return path + ": cannot be read";
    case RegularRead::kFolder:
    case RegularRead::kNotRegular:
      return path + ": not a regular file (a folder, a device or a FIFO), so not a profile";
    case RegularRead::kTooLarge:
      return path + ": larger than " + std::to_string(kMaxProfileBytes >> 20) +
             " MiB: not a profile of location and thickness";
  }
  return ParseObservedProfile(bytes, path, profile);
}

namespace {

// The deposit's thickness at an observed location: linear between the nodes (ascending), zero
// beyond its ends.
double NodeThicknessAt(double x, std::span<const double> nodeLocation,
                       std::span<const double> nodeThickness) {
  // Only nodes that have both a location and a thickness count if the lengths differ.
  const std::size_t n = std::min(nodeLocation.size(), nodeThickness.size());
  if (n == 0 || x < nodeLocation[0] || x > nodeLocation[n - 1]) return 0;
  // The first node at or beyond x; x lies between it and the one before.
  const std::size_t j = static_cast<std::size_t>(
      std::lower_bound(nodeLocation.begin(), nodeLocation.begin() + n, x) - nodeLocation.begin());
  // An exact hit returns the node's own thickness; with repeated locations, lower_bound picks the
  // first. Past this line x lies strictly between nodes j - 1 and j, so the division below has a
  // nonzero length. Nodes at 0 and 10 with thickness 2 and 4 give f = 0.25 and 2.5 at x = 2.5.
  if (j == 0 || nodeLocation[j] == x) return nodeThickness[j];
  const double f = (x - nodeLocation[j - 1]) / (nodeLocation[j] - nodeLocation[j - 1]);
  return nodeThickness[j - 1] + (nodeThickness[j] - nodeThickness[j - 1]) * f;
}

// The mean thickness of the cell an observed location lies in, zero beyond the deposit's ends.
double CellThicknessAt(double x, std::span<const double> nodeLocation,
                       std::span<const double> cellVolume) {
  // n nodes bound n - 1 cells, hence the one added to the cell count.
  const std::size_t n = std::min(nodeLocation.size(), cellVolume.size() + 1);
  if (n <= 1 || x < nodeLocation[0] || x > nodeLocation[n - 1]) return 0;
  // The first node beyond x ends the cell x lies in; a cell of no length is passed over.
  const std::size_t j = static_cast<std::size_t>(
      std::upper_bound(nodeLocation.begin(), nodeLocation.begin() + n, x) - nodeLocation.begin());
  // The range check above makes j at least 1, so the subtraction cannot wrap. With nodes 0, 10,
  // 20, x = 10 gives j = 2 and cell 1; x = 20 gives j = 3, which min lowers to 2, again cell 1.
  // The step back below matters at the front node: for nodes 0, 10, 10, x = 10 starts at the empty
  // cell 1 and moves to cell 0.
  std::size_t cell = std::min(j, n - 1) - 1;
  while (cell > 0 && !(nodeLocation[cell + 1] > nodeLocation[cell])) --cell;
  return CellMeanDepth(nodeLocation[cell], nodeLocation[cell + 1], cellVolume[cell]);
}

// The RMS over the observed points of the difference from `thicknessAt`, each divided by its
// error when `standardised`.
template <class ThicknessAt>
double RmsOver(const ObservedProfile& observed, bool standardised, ThicknessAt thicknessAt) {
  // Differences of 3 and 4 give sqrt(25 / 2), about 3.54. When `standardised`, the caller must
  // have checked that there is an error for each point.
  double sum = 0;
  for (std::size_t k = 0; k < observed.location.size(); ++k) {
    double d = thicknessAt(observed.location[k]) - observed.thickness[k];
    if (standardised) d = d / observed.error[k];
    sum += d * d;
  }
  return observed.location.empty() ? 0
                                   : std::sqrt(sum / static_cast<double>(observed.location.size()));
}

}  // namespace

double ProfileRms(const ObservedProfile& observed, std::span<const double> nodeLocation,
                  std::span<const double> nodeThickness) {
  return RmsOver(observed, false,
                 [&](double x) { return NodeThicknessAt(x, nodeLocation, nodeThickness); });
}

double ProfileRmsOfCells(const ObservedProfile& observed, std::span<const double> nodeLocation,
                         std::span<const double> cellVolume) {
  return RmsOver(observed, false,
                 [&](double x) { return CellThicknessAt(x, nodeLocation, cellVolume); });
}

double ProfileZ(const ObservedProfile& observed, std::span<const double> nodeLocation,
                std::span<const double> nodeThickness) {
  // A profile read without errors gives NaN, which can't be mistaken for a perfect fit of 0.
  if (observed.error.size() != observed.location.size()) return std::nan("");
  return RmsOver(observed, true,
                 [&](double x) { return NodeThicknessAt(x, nodeLocation, nodeThickness); });
}

double ProfileZOfCells(const ObservedProfile& observed, std::span<const double> nodeLocation,
                       std::span<const double> cellVolume) {
  if (observed.error.size() != observed.location.size()) return std::nan("");
  return RmsOver(observed, true,
                 [&](double x) { return CellThicknessAt(x, nodeLocation, cellVolume); });
}

double ProfileLogNorm(const ObservedProfile& observed) {
  constexpr double kTwoPi = 6.283185307179586;
  double sum = 0;
  // Summing logarithms avoids forming the product of many errors, which could overflow or
  // underflow. An error of 1 adds about 0.919; a profile without errors gives 0.
  for (const double e : observed.error) sum += std::log(e * std::sqrt(kTwoPi));
  return sum;
}

double ProfileScale(const ObservedProfile& observed) {
  double sum = 0;
  // Taken about zero, not about the mean, so a uniform thickness of 2 gives 2.
  for (double h : observed.thickness) sum += h * h;
  return observed.thickness.empty()
             ? 0
             : std::sqrt(sum / static_cast<double>(observed.thickness.size()));
}

}  // namespace dorv
