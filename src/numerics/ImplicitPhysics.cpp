/*
 * Folds a run's physics options into bed angles per segment and constant coefficients that the
 * inline methods combine with node values during a sweep. These are fixed at construction, so
 * later changes to the options, densities or bed don't reach them. With remoulding, strain and
 * yield strength live per cell in ModelState, and Remould advances them after a sweep and
 * refreshes the node yields kept here.
 */
#include "numerics/ImplicitPhysics.h"

namespace dorv {

ImplicitPhysics::ImplicitPhysics(const ModelState& ms)
    : gred_(ms.gred),
      sin_(static_cast<std::size_t>(ms.NB) + 1, 0.0),
      cos_(static_cast<std::size_t>(ms.NB) + 1, 1.0) {
  const PhysicsOptions& p = ms.physics;
  const bool exact = p.slope == SlopeForm::Exact;
  for (std::int32_t k = 1; k < ms.NB; ++k) {
    const double S = ms.BedSlope[k];
    const auto at = static_cast<std::size_t>(k);
    if (exact) {
      // The bed falls S per unit of horizontal distance: tan(theta) = S.
      const double c = 1 / std::sqrt(1 + S * S);
      // A slope of 0.75 gives a cosine of 0.8 and a sine of 0.6.
      sin_[at] = S * c;
      cos_[at] = c;
    } else {
      sin_[at] = S;
    }
  }
  basal = p.basal != BasalLaw::Rheology;
  if (basal) {
    constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;
    friction_ = std::tan(p.frictionDeg * kRadiansPerDegree) * (1 - p.porePressureRatio) * ms.gred;
  }
  if (p.basal == BasalLaw::Voellmy) turbulent_ = kGravity / p.voellmyXi;
  surface = p.dragSurface > 0;
  if (surface) surface_ = (p.dragSurface * ms.Rhoambient) / (2 * ms.RhoMud);
  front = p.dragFront > 0 || p.addedMass > 0;
  frontDrag_ = (p.dragFront * ms.Rhoambient) / ms.RhoMud;
  addedMass_ = (2 * p.addedMass * ms.Rhoambient) / ms.RhoMud;
  remould = p.Remoulds();
  if (remould) {
    tauRemoulded_ = p.tauYRemoulded;
    tauSpan_ = ms.TauY - p.tauYRemoulded;
    overStrain_ = 1 / p.remouldStrain;
    nodeYield_.assign(static_cast<std::size_t>(ms.NMax) + 1, 0.0);
    // Reads TauYCell, so the cell strengths must be filled before construction; the first sweep
    // needs node yields before any Remould call.
    NodeYields(ms);
  }
}

void ImplicitPhysics::Remould(ModelState& ms) {
  const Array1 &Up = ms.Uplug, &DC = ms.DCell;
  for (int j = 1; j < ms.NMax; ++j) {
    // The magnitudes: where the plug turns within a cell, both parts of it shear.
    const double rate = ((std::fabs(Up[j]) + std::fabs(Up[j + 1])) * 0.5) / DC[j];
    ms.StrainCell[j] = ms.StrainCell[j] + rate * ms.delt;
    // Computed from the total strain, not from the previous strength: at zero strain it is TauY,
    // at one strain scale about 37% of the span remains.
    ms.TauYCell[j] = tauRemoulded_ + tauSpan_ * std::exp(-(ms.StrainCell[j] * overStrain_));
  }
  // Must follow the loop, since an interior node averages the updated strengths of both its cells.
  NodeYields(ms);
}

void ImplicitPhysics::NodeYields(const ModelState& ms) {
  const int N = ms.NMax;
  const Array1& T = ms.TauYCell;
  const double rho = ms.RhoMud;
  nodeYield_[1] = T[1] / rho;
  for (int i = 2; i < N; ++i)
    nodeYield_[static_cast<std::size_t>(i)] = ((T[i - 1] + T[i]) * 0.5) / rho;
  nodeYield_[static_cast<std::size_t>(N)] = T[N - 1] / rho;
}

}  // namespace dorv
