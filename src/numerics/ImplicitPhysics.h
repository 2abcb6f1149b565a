#pragma once
// What the implicit scheme's sweep takes of the physics options: gravity along the bed and the
// cosine of its angle at a node, and the resistance of a basal law in the yield-resistance
// framework (it can stop a node but never reverse it). Formed once per run; docs/model.md.

#include <cmath>
#include <cstdint>
#include <vector>

#include "numerics/BedSlope.h"
#include "numerics/ModelState.h"

namespace dorv {

class ImplicitPhysics {
 public:
  // Needs the bed read (its slopes) and the run parameters set.
  explicit ImplicitPhysics(const ModelState& ms);

  // A basal law stands for the rheology's bed resistance.
  bool basal = false;
  // The ambient fluid's skin friction acts on the upper surface.
  bool surface = false;
  // The yield strength softens with each cell's strain.
  bool remould = false;

  // The kinematic yield strength at node i where the mud remoulds: its two cells' mean (the end
  // cell's at an end), of the strengths after the last step.
  double NodeYield(int i) const { return nodeYield_[static_cast<std::size_t>(i)]; }
  // After a sweep: each cell's strain grows by its mean shear rate over the step, |U_p| / h with
  // its nodes' new plug speeds, and its yield strength and the nodes' follow (docs/model.md).
  void Remould(ModelState& ms);

  // The skin friction on the upper surface per unit of the mud's density, tau_s / rho_m, for a
  // plug (surface) speed `up` at the start of the step. It resists like the yield stress: in
  // the layer's resistance over h, in the plug's over its thickness (docs/model.md).
  double SurfaceStress(double up) const { return surface_ * (up * up); }

  // g' sin(theta) of the bed under x, with its cos(theta) in `cosTheta`; with small slopes g' S
  // and 1. Asked in order along the deposit, each search starts at the last segment found.
  double GravityAt(const ModelState& ms, double x, double& cosTheta) {
    segment_ = BedSegmentNear(ms, x, segment_);
    cosTheta = cos_[static_cast<std::size_t>(segment_)];
    return gred_ * sin_[static_cast<std::size_t>(segment_)];
  }

  // One step of the basal law at a node of thickness h moving at `speed` at the start of the
  // step: the friction R it takes off the trial speed, and the factor 1 + d the speed left is
  // divided by (the velocity-squared term, taken at the new speed times the old). `keep` is what
  // the smoothing leaves of the node's own trial velocity.
  void Basal(double h, double speed, double cosTheta, double delt, double keep, double& R,
             double& d) const {
    R = ((friction_ * cosTheta) * delt) * keep;
    d = turbulent_ > 0 ? (((turbulent_ * speed) / h) * delt) * keep : 0.0;
  }

  // The basal law's friction per unit mass where the bed's angle has cosine cosTheta: what holds
  // a node at rest.
  double Friction(double cosTheta) const { return friction_ * cosTheta; }

  // The ambient fluid's pressure drag on the front, or the fluid it carries along, acts.
  bool front = false;
  // With them the layer's momentum changes by the outer forces alone: each node's pressure,
  // squeeze and momentum flux act on its mass, the halves of the cells beside it, so that the
  // forces between nodes cancel (docs/model.md). An interior node between cells of thicknesses
  // hm, h and volumes summing to vsum: its pressure gradient -g' (h^2 - hm^2) / vsum, and
  // vsum for twice its mass.
  static void NodeBalance(double hm, double h, double vsum, double gred, double& P, double& mass2) {
    P = ((h - hm) * (h + hm)) * -gred / vsum;
    mass2 = vsum;
  }
  // An end node's: the push g' h^2 / 2 of its end cell's centre on the half cell, half the
  // gradient of the thickness falling to zero there.
  static double EndPush(double P) { return P / 2; }
  // The front node's inertia over its own, rho_m hf dx / 2, with the added mass C_m rho_a hf^2.
  double FrontInertia(double hf, double dx) const { return 1 + (addedMass_ * hf) / dx; }
  // The front's pressure drag, rho_a C_D uf^2 hf / 2 per unit width, on the front node's mass
  // rho_m hf dx / 2: a deceleration in which hf cancels.
  double FrontDrag(double uf, double dx) const { return frontDrag_ * (uf * uf) / dx; }

  // v taken towards zero by r >= 0, and no further.
  static double Slowed(double v, double r) {
    return std::fabs(v) <= r ? 0.0 : v - std::copysign(r, v);
  }

  // The new speed, along the motion, of a trial speed |ut| under R and d; 0 where R stops it.
  static double Slide(double speed, double R, double d) {
    return speed <= R ? 0.0 : (speed - R) / (1 + d);
  }

 private:
  double gred_ = 0;
  double friction_ = 0;            // mu (1 - lambda) g', m/s^2 on a level bed
  double turbulent_ = 0;           // g / xi, 1/m; 0 for Coulomb
  double surface_ = 0;             // C_f rho_a / (2 rho_m)
  double frontDrag_ = 0;           // C_D rho_a / rho_m
  double addedMass_ = 0;           // 2 C_m rho_a / rho_m
  std::vector<double> sin_, cos_;  // per bed segment, 1..NB-1
  double tauRemoulded_ = 0;        // Pa
  double tauSpan_ = 0;             // Pa, intact less remoulded
  double overStrain_ = 0;          // 1 / Gamma_r
  std::vector<double> nodeYield_;  // m^2/s^2, 1..NMax, with remoulding
  void NodeYields(const ModelState& ms);
  std::int32_t segment_ = 1;
};

}  // namespace dorv
