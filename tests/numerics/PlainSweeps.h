#pragma once
// Plain one-node-at-a-time versions of the two sweeps, to hold the optimised ones to.

#include "numerics/ModelState.h"

namespace dorvtest {

// Which branches of the formulas a batch of plain sweeps went through, so that a test can show
// its states reach them.
struct PlainPaths {
  long tailGuard = 0;    // the tail's plug reversed after the guard time and was reset
  long lowLimit = 0;     // Uavg / Uplug not above ShapeU: raised to just above it
  long highLimit = 0;    // Uavg / Uplug at or above 1: lowered to 0.999 of Uplug
  long belowTable = 0;   // a lookup key at or below the first row, or not a number
  long aboveTable = 0;   // at or above the last row
  long insideTable = 0;  // between the rows
  long onTableKey = 0;   // exactly on a row's key inside the table
};

// One Herschel-Bulkley sweep over nodes 1..NMax, any exponent ms.HBExp. Needs the start-of-step
// cell means and node thicknesses (UpdateGeometry).
void PlainSweepHB(dorv::ModelState& ms, PlainPaths& paths);

// One bilinear sweep, ratio of strain rates ms.HBExp, reading the tables already built in ms.
void PlainSweepBilinear(dorv::ModelState& ms, PlainPaths& paths);

}  // namespace dorvtest
