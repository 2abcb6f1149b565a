#pragma once
// The Herschel-Bulkley scheme whose yield resistance can stop a node but never reverse it: the
// choice for deposits that are to come to rest. Beside the classic scheme, not instead of it.
// Its equations, the resistance, the stiff viscous term, the start from rest, the backward-Euler
// plug and the stop tests are in docs/model.md; its plain twin is PlainImplicitSweep in
// tests/numerics/ImplicitHBSweepTest.cpp (the scalar twins of the classic sweeps are in
// PlainSweeps.cpp). The order of floating-point operations is fixed on purpose: the sweep
// matches the twin's arranged order bit for bit.

#include <memory>

#include "numerics/ImplicitPhysics.h"
#include "numerics/ModelState.h"
#include "numerics/Scheme.h"

namespace dorv {

// The implicit-yield Herschel-Bulkley scheme for a run on the laid-out deposit.
std::unique_ptr<Scheme> PrepareImplicitHBScheme(ModelState& ms);

// The static test of a deposit at rest: at every node the driving force of gravity and the
// thickness gradient is within what the yield stress holds at its thickness, so that a node at
// rest among nodes at rest stays there. Reads the node thicknesses of the last geometry update.
// With the run's physics options (`phys`, formed for ms) gravity and the pressure gradient are
// tilted as the sweep tilts them, and a basal law's friction holds in the rheology's place.
bool YieldHoldsEveryNode(const ModelState& ms, ImplicitPhysics* phys = nullptr);

// The travel (m) a creeping deposit has still to go, estimated from its algebraic approach to
// rest: a layer's excess over what the yield stress holds decays as t^-n, so a node's distance
// to its rest is t |u| / n, taken no smaller than 2 t |u| (the approach T^-1/2 measured on the
// example bed). The greatest of any node: a front held at a bed point while the body behind
// still comes on has not settled.
double RemainingTravel(const ModelState& ms);

// The constants of one run of the implicit-yield scheme.
struct ImplicitHBConstants {
  double lambda = 0;  // delt / the time step the calculator proposes for this spacing
  // lambda * ArtVisc, capped: the smoothing a step applies grows with the step, not per step.
  double scaledArtVisc = 0;
};
ImplicitHBConstants ImplicitHBSetUp(const ModelState& ms);

// The largest smoothing coefficient a step may apply; it keeps 1 - 2e at least a half.
inline constexpr double kMaxStepSmoothing = 0.25;
// Up to this many times the proposed step the scheme stays first order and sound on the example
// and on a steeper bed (docs/model.md); the step for an answer stays there.
inline constexpr double kFirstOrderStepMultiple = 30;
// Ratios Uavg / Uplug stay in [ShapeU + kLowRatioMargin, kHighRatio].
inline constexpr double kLowRatioMargin = 0.001;
inline constexpr double kHighRatio = 0.999;
// A cell whose nodes close at speed c carries the extra pressure kSqueezeViscosity c^2 (per unit
// density), taken at the nodes' new velocities: it spreads a bore over a few cells at any
// spacing and step, and cannot overshoot.
inline constexpr double kSqueezeViscosity = 4;
// On fine meshes the step for an answer is bounded by the node spacing: the fastest front
// of the measured cases (up to 24.8 m/s) advances by at most this share of a spacing in a step, so
// that a bore's cells close by no more than the squeeze of the step before can follow (a quarter
// left one case of five unsound at 2001 nodes).
inline constexpr double kFastestFront = 25;  // m/s
inline constexpr double kFrontAdvancePerStep = 1.0 / 6;
// The viscous resistance a step takes explicitly is at most this fraction of the slip between
// plug and mean velocity, divided by the exponent.
inline constexpr double kExplicitViscous = 0.5;
// The run ends when the kinetic energy has stayed below this fraction of its peak so long.
inline constexpr double kQuietEnergyFraction = 1e-6;
inline constexpr double kQuietMinutes = 1;

}  // namespace dorv
