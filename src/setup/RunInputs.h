#pragma once
// The inputs of one run as numbers: what the input form's texts mean once they have passed its
// checks, or what a caller without a form (a sweep, a script) hands in directly.

#include <cstdint>
#include <string>
#include <variant>

#include "numerics/BedPoints.h"
#include "numerics/PhysicsOptions.h"
#include "numerics/Rheology.h"

namespace dorv {

struct RunInputs {
  double XTail = 0;       // m
  double InitLen = 0;     // m
  double Dmax = 0;        // m
  double GammaR = 0;      // 1/s
  double HBExp = 1;       // Herschel-Bulkley n, or the bilinear ratio of strain rates
  double TauY = 0;        // Pa
  double RhoMud = 0;      // kg/m^3
  double rhoambient = 0;  // kg/m^3
  double ArtVisc = 0.005;
  std::int32_t Nodes = 21;
  double DeltaT = 0;          // s
  double EndTime = 0;         // min
  double WriteOutPeriod = 0;  // min
  Rheology rheology = Rheology::HerschelBulkley;
  // Not in the parameter file; the run refuses them with any scheme but the implicit one.
  PhysicsOptions physics;
  // The bed: the path of a bed elevation file, or its points.
  std::variant<std::string, BedPoints> bed;
  // Where the two sheets go; unused by a run that writes none.
  std::string OutPath, OutFile = "outfile.csv", FrontFile = "frntfile.csv";

  // The bed file's path; empty for a bed given as points.
  const std::string& BedFile() const;
};

}  // namespace dorv
