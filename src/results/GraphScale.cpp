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

GraphAxes ScaleGraph(ModelState& ms) {
  GraphAxes axes;
  const double lastBed = ms.BedLoc[ms.NB];
  // Measured from the tail, while the labels run from PlotLeft.
  const std::int32_t extent = Extent(lastBed - ms.XTail);
  ms.PlotLeft = ms.XTail - ms.InitLen;
  ms.PlotXScale = 100 / (lastBed - ms.PlotLeft);
  ms.PlotYScale = 100 / ms.Dmax;

  const char* xPattern = extent > 100 ? "#0" : "#.000";
  for (int i = 0; i <= 10; ++i) {
    axes.xLabels[i] = FormatPattern(ms.PlotLeft + (lastBed - ms.PlotLeft) * i / 10, xPattern);
    axes.yLabels[i] = GeneralNumber(i * ms.Dmax / 10);
  }

  // The last bed point never gets a marker.
  for (int i = 1; i <= ms.NB - 1; ++i) {
    if (ms.BedLoc[i] > ms.PlotLeft) {
      axes.bedMarkersU.push_back((ms.BedLoc[i] - ms.PlotLeft) * ms.PlotXScale);
    }
  }
  return axes;
}

void ProfilePoints(const ModelState& ms, std::vector<std::pair<double, double>>& points) {
  points.clear();
  const auto add = [&points](double u, double v) {
    // A run gone unsound must not hand undefined coordinates to the drawing.
    if (std::isfinite(u) && std::isfinite(v)) points.emplace_back(u, v);
  };
  const auto u = [&ms](int i) { return (ms.XNode[i] - ms.PlotLeft) * ms.PlotXScale; };
  add(u(1), 0);
  for (int i = 2; i <= ms.NMax - 1; ++i) add(u(i), ms.DNode[i] * ms.PlotYScale);
  add(u(ms.NMax), 0);
}

}  // namespace dorv
