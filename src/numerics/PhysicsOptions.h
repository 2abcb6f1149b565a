#pragma once
// The implicit scheme's opt-in physics: inputs beside the parameter file's sixteen, each off by
// default. With every option off a run is today's, bit for bit. Equations in docs/model.md.

#include <string_view>

namespace dorv {

// What resists the layer at the bed: its own rheology, or a basal law in its place.
enum class BasalLaw { Rheology, Coulomb, Voellmy };
// Small: the bed gradient S stands for sin(theta), cos(theta) is 1. Exact: both of the local bed.
enum class SlopeForm { Small, Exact };

struct PhysicsOptions {
  BasalLaw basal = BasalLaw::Rheology;
  double frictionDeg = 0;        // basal friction angle (degrees), Coulomb and Voellmy
  double porePressureRatio = 0;  // lambda, the share of the normal stress the pore fluid bears
  double voellmyXi = 0;          // m/s^2, Voellmy's turbulence coefficient
  SlopeForm slope = SlopeForm::Small;
  double dragSurface = 0;    // C_f, skin friction of the ambient fluid on the upper surface
  double dragFront = 0;      // C_D, pressure drag of the ambient fluid on the front
  double addedMass = 0;      // C_m, the ambient fluid the front carries along
  double tauYRemoulded = 0;  // Pa, tau_y,r: the yield strength the mud is sheared down to
  double remouldStrain = 0;  // Gamma_r, the strain scale of the softening; 0: no remoulding

  // The yield strength softens with the strain each cell accumulates.
  bool Remoulds() const { return remouldStrain != 0; }

  // Some option differs from its default.
  bool Any() const {
    return basal != BasalLaw::Rheology || frictionDeg != 0 || porePressureRatio != 0 ||
           voellmyXi != 0 || slope != SlopeForm::Small || dragSurface != 0 || dragFront != 0 ||
           addedMass != 0 || tauYRemoulded != 0 || remouldStrain != 0;
  }
};

// Their names in every record of a run: "rheology", "coulomb", "voellmy"; "small", "exact".
inline const char* BasalKey(BasalLaw b) {
  return b == BasalLaw::Coulomb ? "coulomb" : b == BasalLaw::Voellmy ? "voellmy" : "rheology";
}
inline const char* SlopeKey(SlopeForm s) { return s == SlopeForm::Exact ? "exact" : "small"; }

// The options by their names in every record of a run (--set, sweep.toml, run.json, the Python
// Case), in the order they are shown and recorded.
inline constexpr const char* kPhysicsNames[] = {
    "basal",        "friction_deg", "pore_pressure_ratio", "voellmy_xi",      "slope",
    "drag_surface", "drag_front",   "added_mass",          "tau_y_remoulded", "remould_strain"};

// Option `name`'s key where it is a word (basal, slope), else nullptr.
inline const char* PhysicsWord(const PhysicsOptions& p, std::string_view name) {
  if (name == "basal") return BasalKey(p.basal);
  if (name == "slope") return SlopeKey(p.slope);
  return nullptr;
}
// Where option `name` is kept where it is a number, else nullptr.
inline double* PhysicsNumber(PhysicsOptions& p, std::string_view name) {
  if (name == "friction_deg") return &p.frictionDeg;
  if (name == "pore_pressure_ratio") return &p.porePressureRatio;
  if (name == "voellmy_xi") return &p.voellmyXi;
  if (name == "drag_surface") return &p.dragSurface;
  if (name == "drag_front") return &p.dragFront;
  if (name == "added_mass") return &p.addedMass;
  if (name == "tau_y_remoulded") return &p.tauYRemoulded;
  if (name == "remould_strain") return &p.remouldStrain;
  return nullptr;
}
inline double PhysicsNumber(const PhysicsOptions& p, std::string_view name) {
  PhysicsOptions copy = p;
  const double* number = PhysicsNumber(copy, name);
  return number ? *number : 0.0;
}

}  // namespace dorv
