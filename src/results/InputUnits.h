#pragma once
// The unit of each input, by its input box name, as the input form's labels give it: the one
// table every figure and report takes an axis title or a column's unit from.

#include <string>
#include <string_view>

namespace dorv {

// "Pa" for "TauY" (or "txtTauY"); "–" for a ratio; empty for a count, the rheology, or a name that
// is not an input box's. UTF-8.
std::string_view InputUnit(std::string_view name);

// "TauY (Pa)": the name as given with its unit; the name alone when it has none.
std::string InputWithUnit(std::string_view name);

}  // namespace dorv
