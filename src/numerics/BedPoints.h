#pragma once
// A bed given as its points, for callers that have no bed file.

#include <vector>

namespace dorv {

struct BedPoints {
  std::vector<double> location;   // m, strictly increasing
  std::vector<double> elevation;  // m, one per location
};

}  // namespace dorv
