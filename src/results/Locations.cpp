/*
 * Converts between the text form of named locations and their list. Parsing takes one item per
 * comma and stops at the first fault, returning its message; the items before it stay in
 * `locations`, so the message must be checked first.
 */
#include "results/Locations.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "formats/NumberFormat.h"
#include "formats/Numbers.h"

namespace dorv {

std::string ParseLocations(std::string_view text, std::vector<NamedLocation>& locations) {
  locations.clear();
  for (;;) {
    const std::size_t comma = text.find(',');
    // Without a comma the length is npos and the item is all that is left; the cut at '=' works
    // the same way.
    const std::string_view item = text.substr(0, comma);
    const std::size_t eq = item.find('=');
    const std::string_view number = item.substr(0, eq);
    const std::optional<double> x = ParseNumber(number);
    if (!x || !std::isfinite(*x))
      return "a location is a number of metres, not '" + std::string(number) + "'";
    NamedLocation at{*x, {}};
    if (eq != std::string_view::npos) {
      at.name = std::string(item.substr(eq + 1));
      // The emptiness test is needed because all_of is true for an empty name.
      const bool word = !at.name.empty() && std::all_of(at.name.begin(), at.name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
      });
      if (!word)
        return "a location's name is of letters, digits, '-', '_' and '.', not '" + at.name + "'";
      for (const NamedLocation& l : locations) {
        if (l.name == at.name) return "the name '" + at.name + "' is given twice";
      }
    } else if (comma != std::string_view::npos || !locations.empty()) {
      return "several locations each take a name: X=NAME,X=NAME";
    }
    locations.push_back(std::move(at));
    if (comma == std::string_view::npos) return {};
    text.remove_prefix(comma + 1);
  }
}

std::string LocationsText(const std::vector<NamedLocation>& locations) {
  std::string s;
  for (const NamedLocation& l : locations) {
    if (!s.empty()) s += ',';
    s += ShortestText(l.x);
    if (!l.name.empty()) s += '=' + l.name;
  }
  return s;
}

bool PlainLocation(const std::vector<NamedLocation>& locations) {
  return locations.size() == 1 && locations.front().name.empty();
}

}  // namespace dorv
