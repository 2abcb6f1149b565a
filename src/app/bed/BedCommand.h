#pragma once
// dorv-bed: a bed file from a bathymetry grid sampled along a path, or from a measured profile,
// with BED.path.json beside it to put the bed (and a run on it) back on the map.

#include <iosfwd>

namespace dorv::bed {

// Exits with app::ExitStatus: 0 the bed and its path file written; 1 usage; 2 input (a grid,
// profile or path that cannot be read or used); 3 bed (the path leaves the grid or meets no
// data, or the points make no bed the bed reader accepts); 4 result file. On 1 to 3 nothing is
// written.
int RunBed(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace dorv::bed
