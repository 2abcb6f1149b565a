#pragma once
// Cases stepped straight through a scheme, without sheets or a host: for measurements of a
// scheme's behaviour over whole runs.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "bed/BedFile.h"
#include "numerics/Deposit.h"
#include "numerics/ModelState.h"
#include "numerics/Rheology.h"
#include "numerics/RunParams.h"
#include "numerics/Scheme.h"
#include "numerics/Stepping.h"
#include "setup/ParamFile.h"
#include "setup/Validation.h"

namespace dorvtest {

// A deposit, its mud and its numerics; the bed is either a file or a uniform slope.
struct SchemeCase {
  double InitLen = 100;
  double Dmax = 10;
  double GammaR = 5;
  double HBExp = 1;
  double TauY = 100;
  double RhoMud = 1600;
  double Rhoambient = 1000;
  double ArtVisc = 0.005;
  int nodes = 21;
  double stepFactor = 1;  // the time step as a multiple of the calculator's proposal
  double delt = 0;        // s; when not 0, used instead of stepFactor
  double EndTime = 10;    // min
  double slope = 0.1;     // of the uniform bed, when bedFile is empty
  double flatFrom = 0;    // m; when not 0, the uniform bed turns flat here
  std::string bedFile;
  // The parabola raised by 4/3 and cut off at Dmax: a layer of uniform thickness over the
  // middle half of its length, between flanks a third steeper than the parabola's ends.
  bool plateau = false;
  bool fromRest = false;  // every velocity exactly zero at the start, not the deposit's own
};

// The calculator's proposed time step for a deposit of this length and node count.
inline double ProposedStep(double initLen, int nodes) {
  return 0.0006 * std::sqrt(initLen / (nodes - 1) / dorv::kGravity);
}

// The example deposit of the README (examples/hb with examples/slope.bed).
inline SchemeCase ReadmeCase() {
  dorv::InputTexts in;
  dorv::LoadParam(std::string(DORV_SOURCE_DIR) + "/examples/hb/dorvparm.prm", in);
  in.BedFile = std::string(DORV_SOURCE_DIR) + "/examples/slope.bed";
  dorv::ModelState ms;
  dorv::HandOver(std::get<dorv::RunInputs>(dorv::ParseInputs(in, false)), ms);
  SchemeCase c;
  c.InitLen = ms.InitLen;
  c.Dmax = ms.Dmax;
  c.GammaR = ms.GammaR;
  c.HBExp = ms.HBExp;
  c.TauY = ms.TauY;
  c.RhoMud = ms.RhoMud;
  c.Rhoambient = ms.Rhoambient;
  c.ArtVisc = ms.ArtVisc;
  c.nodes = ms.NMax;
  c.delt = ms.delt;
  c.EndTime = ms.EndTime;
  c.bedFile = std::string(DORV_SOURCE_DIR) + "/examples/slope.bed";
  return c;
}

// The laid-out deposit, clock at zero, no output ever due. A uniform bed runs from 1 km behind
// the tail to 100 km ahead.
inline void LayCase(const SchemeCase& c, dorv::ModelState& ms) {
  ms = dorv::ModelState{};
  ms.XTail = 0;
  ms.InitLen = c.InitLen;
  ms.Dmax = c.Dmax;
  ms.GammaR = c.GammaR;
  ms.HBExp = c.HBExp;
  ms.TauY = c.TauY;
  ms.RhoMud = c.RhoMud;
  ms.Rhoambient = c.Rhoambient;
  ms.ArtVisc = c.ArtVisc;
  ms.NMax = c.nodes;
  ms.delt = c.delt != 0 ? c.delt : ProposedStep(c.InitLen, c.nodes) * c.stepFactor;
  ms.EndTime = c.EndTime;
  ms.owf = 1e30;
  ms.fwf = 1e30;
  dorv::SetRunParams(ms);
  if (c.bedFile.empty() && c.flatFrom != 0) {
    ms.NB = 3;
    ms.BedLoc.Create(3);
    ms.BedElev.Create(3);
    ms.BedSlope.Create(2);
    ms.BedLoc[1] = -1000;
    ms.BedElev[1] = 1000 * c.slope;
    ms.BedLoc[2] = c.flatFrom;
    ms.BedElev[2] = -c.flatFrom * c.slope;
    ms.BedLoc[3] = 100000;
    ms.BedElev[3] = ms.BedElev[2];
    ms.BedSlope[1] = c.slope;
    ms.BedSlope[2] = 0;
  } else if (c.bedFile.empty()) {
    ms.NB = 2;
    ms.BedLoc.Create(2);
    ms.BedElev.Create(2);
    ms.BedSlope.Create(1);
    ms.BedLoc[1] = -1000;
    ms.BedElev[1] = 1000 * c.slope;
    ms.BedLoc[2] = 100000;
    ms.BedElev[2] = -100000 * c.slope;
    ms.BedSlope[1] = c.slope;
  } else {
    dorv::ReadBedFile(c.bedFile, ms);
  }
  dorv::SetInitialDeposit(ms);
  if (c.plateau) {
    for (int j = 1; j < ms.NMax; ++j) {
      const double xi = ((j - 1) * ms.dx + ms.dx / 2) / ms.InitLen;
      ms.DCell[j] = std::fmin(1.0, (xi - xi * xi) * 4 / 0.75) * c.Dmax;
      ms.VolCell[j] = (ms.XNode[j + 1] - ms.XNode[j]) * ms.DCell[j];
    }
  }
  if (c.fromRest) {
    for (int i = 1; i <= ms.NMax; ++i) {
      ms.Uavg[i] = ms.Uplug[i] = ms.UavgOld[i] = ms.UplugOld[i] = 0;
    }
  }
  ms.TotalTime = 0;
  ms.dt = ms.delt / 60;
  ms.fwt = ms.fwf;
  ms.owt = ms.owf;
}

inline std::unique_ptr<dorv::Scheme> PrepareFor(dorv::SchemeVariant v, dorv::ModelState& ms) {
  const dorv::RheologyInfo& rh = dorv::RheologyOf(dorv::Rheology::HerschelBulkley);
  return v == dorv::SchemeVariant::Implicit ? rh.prepareImplicit(ms) : rh.prepare(ms);
}

// How a stepped case ended.
struct CaseEnd {
  dorv::StepPause pause = dorv::StepPause::Budget;
  double time = 0;   // min
  double front = 0;  // m
};

// Steps until `minutes` of simulated time have passed or the scheme stops; the front at the
// time asked for is interpolated between the two steps around it.
inline CaseEnd StepFor(dorv::ModelState& ms, dorv::Scheme& scheme, double minutes) {
  CaseEnd end;
  double before = ms.XNode[ms.NMax];
  double tBefore = ms.TotalTime;
  for (;;) {
    if (ms.TotalTime >= minutes) break;
    before = ms.XNode[ms.NMax];
    tBefore = ms.TotalTime;
    const dorv::StepPause p = scheme.Step(ms, 1);
    if (p != dorv::StepPause::Budget) {
      end.pause = p;
      end.time = ms.TotalTime;
      end.front = ms.XNode[ms.NMax];
      return end;
    }
  }
  const double after = ms.XNode[ms.NMax];
  const double w = (minutes - tBefore) / (ms.TotalTime - tBefore);
  end.time = minutes;
  end.front = before + (after - before) * w;
  return end;
}

}  // namespace dorvtest
