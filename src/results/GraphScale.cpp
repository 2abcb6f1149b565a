#include "results/GraphScale.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "formats/NumberFormat.h"

namespace dorv {

namespace {

// Nearest whole number, ties to the even one; it only chooses a label pattern, so an absurd
// magnitude is held at the ends of the 32-bit range instead of overflowing.
std::int32_t Extent(double length) {
  if (std::isnan(length)) return 0;
  const double r = std::nearbyint(length);
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  if (r <= lo) return std::numeric_limits<std::int32_t>::min();
  if (r >= hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

}  // namespace

GraphAxes ScaleGraph(const ModelState& ms) {
  GraphAxes axes;
  GraphScale& g = axes.scale;
  const double lastBed = ms.BedLoc[ms.NB];
  // Measured from the tail, while the labels run from the graph's left end.
  const std::int32_t extent = Extent(lastBed - ms.XTail);
  g.left = ms.XTail - ms.InitLen;
  g.xScale = 100 / (lastBed - g.left);
  g.yScale = 100 / ms.Dmax;

  const char* xPattern = extent > 100 ? "#0" : "#.000";
  for (int i = 0; i <= 10; ++i) {
    axes.xLabels[i] = FormatPattern(g.left + (lastBed - g.left) * i / 10, xPattern);
    axes.yLabels[i] = GeneralNumber(i * ms.Dmax / 10);
  }

  // The last bed point never gets a marker.
  for (int i = 1; i <= ms.NB - 1; ++i) {
    if (ms.BedLoc[i] > g.left) {
      axes.bedMarkersU.push_back((ms.BedLoc[i] - g.left) * g.xScale);
    }
  }
  return axes;
}

void ProfilePoints(const ModelState& ms, const GraphScale& scale,
                   std::vector<std::pair<double, double>>& points) {
  points.clear();
  const auto add = [&points](double u, double v) {
    // A run gone unsound must not hand undefined coordinates to the drawing.
    if (std::isfinite(u) && std::isfinite(v)) points.emplace_back(u, v);
  };
  const auto u = [&](int i) { return (ms.XNode[i] - scale.left) * scale.xScale; };
  add(u(1), 0);
  for (int i = 2; i <= ms.NMax - 1; ++i) add(u(i), ms.DNode[i] * scale.yScale);
  add(u(ms.NMax), 0);
}

}  // namespace dorv
