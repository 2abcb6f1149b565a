#pragma once
// The misfit map of a calibration sweep: each case's misfit over two varied inputs, the region
// within the tolerance contoured, one panel per value of a third input.

#include <optional>
#include <string>
#include <vector>

#include "figures/Figure.h"
#include "figures/RunFigures.h"
#include "results/SummaryTable.h"

namespace dorv {

// A target as dorv-sweep holds a case against it: a summary column, the observed value, and
// what its tolerance is a percent of.
struct MapTarget {
  std::string measure;
  double target = 0;
  double scale = 1;
};

struct MapTargets {
  std::vector<MapTarget> targets;
  double tolerance = 1;  // percent
};

// A varied input of the map, by its place in the summary, on a log axis when it was sampled on a
// log scale (the contour is then traced in the logarithm of its values).
struct MapAxis {
  std::size_t input = 0;
  bool log = false;
};

// The greatest misfit over the targets in percent, as dorv-sweep ranks a case: NaN for a case
// that is no answer (not complete or out of gas), infinite where the case lacks a measure.
double MapMisfit(const SweepSummary& summary, const SweepSummary::Case& c,
                 const MapTargets& targets);

// Cases as points coloured by their misfit, the fits marked; on a full grid of the two inputs
// the tolerance's contour by marching squares, on a scattered sample the fits alone (no
// contour). With `by`, one panel per value of that input.
Figure MisfitMapFigure(const SweepSummary& summary, const MapAxis& x, const MapAxis& y,
                       std::optional<std::size_t> by, const MapTargets& targets,
                       Warnings& warnings);

}  // namespace dorv
