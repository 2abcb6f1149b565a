#pragma once
// Graph units: u along the path (0 at the axis, 100 at its end), v upwards (0..100 for 0..Dmax).

#include <string>
#include <utility>
#include <vector>

#include "numerics/ModelState.h"

namespace dorv {

// Texts and positions of the graph, worked out before the first step.
struct GraphAxes {
  std::string xLabels[11];           // xtmlab(0..10)
  std::string yLabels[11];           // ytmlab(0..10)
  std::vector<double> bedMarkersU;   // u of each bed marker
};

// Sets PlotLeft, PlotXScale and PlotYScale and works out the labels and bed markers.
GraphAxes ScaleGraph(ModelState& ms);

// The profile as a polyline in graph units: the tail and the front on the axis. Reuses `points`.
void ProfilePoints(const ModelState& ms, std::vector<std::pair<double, double>>& points);

}  // namespace dorv
