#pragma once
// What dorv-bed does to a profile between reading it and writing the bed: gaps filled, a
// running mean, points that carry nothing dropped. Locations strictly increasing throughout.

#include <vector>

#include "results/BedPath.h"

namespace dorv::bed {

// A run of points without an elevation, between the points that bound it.
struct Gap {
  std::size_t first = 0;    // the first point without an elevation
  double from = 0, to = 0;  // the locations of the bounding points (NaN where there is none)
  bool Bounded() const;
  double Length() const { return to - from; }
};

// The first gap (its `first` past the end when there is none).
Gap FirstGap(const std::vector<PathPoint>& points, std::size_t from = 0);

// Fills every gap bounded on both sides and shorter than `longest` linearly between its
// bounding points. The first gap it cannot fill is returned; `filled` counts the points given
// an elevation.
Gap FillGaps(std::vector<PathPoint>& points, double longest, std::size_t& filled);

// Each elevation becomes the mean of the profile (linear between its points) over `window`
// metres centred on it, cut at the profile's ends. Every point is kept.
void Smooth(std::vector<PathPoint>& points, double window);

// The points kept, first and last among them, once every point is dropped whose elevation the
// profile through the kept ones (linear between them) is within `tolerance` of: the point
// farthest off a line is kept and either side is looked at again (Douglas and Peucker's way,
// distances measured vertically). Between the original points both
// profiles are linear, so nowhere along the bed does an elevation change by more.
std::vector<PathPoint> Simplify(const std::vector<PathPoint>& points, double tolerance);

}  // namespace dorv::bed
