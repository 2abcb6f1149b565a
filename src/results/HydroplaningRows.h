#pragma once
// The head's hydroplaning as front.csv records it, read back for the figures.

#include <string>
#include <vector>

namespace dorv {

// The rows of front.csv that say how long the hydroplaning head was (0 where it did not
// hydroplane): by time, in minutes and metres.
struct HydroplaningRows {
  std::vector<double> time, length;
};

// Reads front.csv's time_min and hydroplaning_length_m. False, with nothing read, when there is
// no such regular file or it has no such column (a run without the option); a row that cannot be
// read ends what is read, and `fault` says where.
bool ReadHydroplaningRows(const std::string& frontCsv, HydroplaningRows& rows, std::string& fault);

}  // namespace dorv
