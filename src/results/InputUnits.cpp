#include "results/InputUnits.h"

namespace dorv {

namespace {

struct Unit {
  std::string_view name, unit;
};
// As run.json's units give them; the ratios (an exponent or a ratio of strain rates, the
// smoothing) carry a dash, so that a missing unit reads as none rather than forgotten.
constexpr Unit kUnits[] = {
    {"XTail", "m"},
    {"InitLen", "m"},
    {"Dmax", "m"},
    {"GammaR", "1/s"},
    {"TauY", "Pa"},
    {"RhoMud", "kg/m³"},
    {"rhoambient", "kg/m³"},
    {"DeltaT", "s"},
    {"EndTime", "min"},
    {"WriteOutPeriod", "min"},
    {"HBExp", "–"},
    {"ArtVisc", "–"},
    // The physics options that are numbers (numerics/PhysicsOptions.h).
    {"friction_deg", "°"},
    {"pore_pressure_ratio", "–"},
    {"voellmy_xi", "m/s²"},
    {"drag_surface", "–"},
    {"drag_front", "–"},
    {"added_mass", "–"},
    {"tau_y_remoulded", "Pa"},
    {"remould_strain", "–"},
    {"hydroplane_froude", "–"},
    {"hydroplane_factor", "–"},
};

}  // namespace

std::string_view InputUnit(std::string_view name) {
  if (name.starts_with("txt")) name.remove_prefix(3);
  for (const Unit& u : kUnits) {
    if (name == u.name) return u.unit;
  }
  return {};
}

std::string InputWithUnit(std::string_view name) {
  const std::string_view unit = InputUnit(name);
  std::string s(name);
  if (!unit.empty()) s.append(" (").append(unit).append(")");
  return s;
}

}  // namespace dorv
