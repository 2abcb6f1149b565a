#pragma once
// Every number of one simulation. Whoever runs a case owns one; each run rebuilds all of it.
// Units are SI except times, which are in minutes; only the time step delt is in seconds.

#include <cstdint>

#include "numerics/Array1.h"
#include "numerics/PhysicsOptions.h"

namespace dorv {

inline constexpr double kGravity = 9.81;  // m/s^2, everywhere in the model

struct ModelState {
  // Inputs, handed over from the run's inputs before each run.
  double XTail = 0;       // m, initial position of the tail (node 1)
  double InitLen = 0;     // m
  double Dmax = 0;        // m
  double GammaR = 0;      // 1/s, reference strain rate
  double HBExp = 0;       // Herschel-Bulkley exponent n, or the bilinear ratio of strain rates
  double TauY = 0;        // Pa, yield strength (bilinear: apparent yield strength)
  double RhoMud = 0;      // kg/m^3
  double Rhoambient = 0;  // kg/m^3
  double ArtVisc = 0;     // artificial-viscosity coefficient
  std::int32_t NMax = 0;  // number of nodes, at most 32767
  double delt = 0;        // s, time step
  double EndTime = 0;     // min
  double owf = 0;         // min, interval between profile blocks
  double fwf = 0;         // min, interval between front rows (owf / 20)

  // The implicit scheme's options; all off for every other run.
  PhysicsOptions physics;

  // Derived by SetRunParams.
  std::int32_t NMaxless1 = 0;
  double dx = 0;          // m, initial node spacing
  double delrho = 0;      // relative density excess
  double gred = 0;        // m/s^2, reduced gravity
  double TauYRho = 0;     // m^2/s^2, kinematic yield strength
  double tscale = 0;      // min
  double earlytime = 0;   // min
  double latetime = 0;    // min
  double lateminvel = 0;  // m/s

  // Bilinear ratio of strain rates, copied from HBExp when a bilinear run starts.
  double r = 0;

  // Run clock and output cadence (minutes).
  double dt = 0;
  double TotalTime = 0;
  double fwt = 0;
  double owt = 0;

  // Node arrays, 1..NMax.
  Array1 XNode, Uavg, Uplug, UavgOld, UplugOld, DNode;
  // Cell arrays, 1..NMaxless1; cell j lies between nodes j and j+1.
  Array1 DCell, VolCell, UavgCell, UplugCell;
  // With remoulding: each cell's accumulated shear strain and its current yield strength (Pa),
  // 1..NMaxless1; empty otherwise.
  Array1 StrainCell, TauYCell;

  // Bed, 1..NB (BedSlope 1..NB-1).
  std::int32_t NB = 0;
  Array1 BedLoc, BedElev, BedSlope;

  // Flags.
  bool OutOfGas = false;  // the front stopped or slowed below the threshold: the run ends

  // Bilinear rheology tables, 1..41.
  FixedArray1<41> BLKey, BLUavgRatio, BLUsqRatio, BLBedRatio;
};

}  // namespace dorv
