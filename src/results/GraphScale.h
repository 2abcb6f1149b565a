#pragma once
// Graph units: u along the path (0 at the axis, 100 at its end), v upwards (0..100 for 0..Dmax).

#include <string>
#include <utility>
#include <vector>

#include "numerics/ModelState.h"

namespace dorv {

// From metres to graph units: u = (x - left) * xScale, v = depth * yScale.
struct GraphScale {
  double left = 0;    // m, the location at u = 0: the tail less one deposit length
  double xScale = 0;  // 1/m
  double yScale = 0;  // 1/m
};

// Texts and positions of the graph, worked out before the first step.
struct GraphAxes {
  GraphScale scale;
  std::string xLabels[11];          // xtmlab(0..10)
  std::string yLabels[11];          // ytmlab(0..10)
  std::vector<double> bedMarkersU;  // u of each bed marker
};

// The scales, the labels and the bed markers of the laid-out deposit on its bed.
GraphAxes ScaleGraph(const ModelState& ms);

// The profile as a polyline in graph units: the tail and the front on the axis. Reuses `points`.
void ProfilePoints(const ModelState& ms, const GraphScale& scale,
                   std::vector<std::pair<double, double>>& points);

}  // namespace dorv
