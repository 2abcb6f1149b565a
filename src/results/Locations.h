#pragma once
// Where the hazard of a sweep is asked for: locations on the bed's axis, each with its name, as
// --at gives them.

#include <string>
#include <string_view>
#include <vector>

namespace dorv {

// A location on the bed's axis where the hazard is asked for (a cable, a pipeline), with its
// name; the plain form of one location is unnamed.
struct NamedLocation {
  double x = 0;  // m
  std::string name;
};
// "X" (the plain form) or "X=NAME,X=NAME,...": names of letters, digits, '-', '_' and '.', none
// twice. Empty on success, else why the text is not one.
std::string ParseLocations(std::string_view text, std::vector<NamedLocation>& locations);
// The text ParseLocations reads back as the same locations.
std::string LocationsText(const std::vector<NamedLocation>& locations);
// One location without a name, as the plain form gives it: no table of locations.
bool PlainLocation(const std::vector<NamedLocation>& locations);

}  // namespace dorv
