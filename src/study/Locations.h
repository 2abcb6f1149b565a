#pragma once
// Where a sweep's hazard is asked for: the named locations of --at, held to the bed its cases run
// on.

#include <string>
#include <vector>

#include "results/Locations.h"

namespace dorv::study {

// Why a location lies outside the bed in `bedFile` (before its first point or beyond its last),
// named as `option` gives it: "--at 9000=cable-C: outside the bed, which runs from 0 to 8000 m
// (FILE)". Empty when every location is on it, and when the bed cannot be read: whoever runs the
// cases tells that.
std::string LocationsFault(const std::vector<NamedLocation>& locations, const std::string& bedFile,
                           const std::string& option);

// The lines that tell, for each location, the share of the summary's sound cases whose front
// reaches it with its 90 % Wilson band, counted from the summary as dorv-plot counts it; a
// reason in `fault` when the summary cannot be read.
std::string ReachLines(const std::vector<NamedLocation>& locations, const std::string& summaryPath,
                       std::string& fault);

}  // namespace dorv::study
