#pragma once
// The steps that both stepping schemes share: everything of a step but the sweep over the nodes.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/ModelState.h"
#include "core/RunHost.h"

namespace dorv {

// A raw one-based view of an array, for the sweeps: no bounds, no reloads of the owner.
struct View1 {
  double* p;
  double& operator[](int i) const { return p[i - 1]; }
};
inline View1 ViewOf(Array1& a) { return View1{a.data()}; }

// The quotient 0 / 0 of this machine, the NaN that v / |v| gives for a zero or infinite v.
inline double QuotientNaN() {
  volatile double zero = 0;
  return zero / zero;
}

// v / |v| without the division: +-1 for a finite nonzero v, otherwise the NaN the quotient
// gives (`nan0` from QuotientNaN for 0 and +-inf, v itself for a NaN). A select, so that a
// loop of them vectorises.
inline double SignOf(double v, double nan0) {
  const double a = std::fabs(v);
  const bool unit = (a > 0) & (a <= DBL_MAX);
  const double other = v != v ? v : nan0;
  return unit ? std::copysign(1.0, v) : other;
}

// Two neighbouring nodes side by side, for the start-of-step terms of a sweep. Element-wise
// arithmetic on them is the same IEEE arithmetic as on single doubles, in the same order.
using Pair = double __attribute__((vector_size(16)));
using PairBits = std::int64_t __attribute__((vector_size(16)));  // as comparisons of Pairs give

// Elements i and i+1 of a one-based array.
inline Pair LoadPair(const double* base, int i) {
  Pair v;
  std::memcpy(&v, base + (i - 1), sizeof v);
  return v;
}
inline void StorePair(double* base, int i, Pair v) { std::memcpy(base + (i - 1), &v, sizeof v); }
inline Pair Splat(double x) { return Pair{x, x}; }

inline constexpr std::int64_t kSignBit = static_cast<std::int64_t>(0x8000000000000000ULL);

inline double Abs(double x) { return std::fabs(x); }
inline Pair Abs(Pair x) { return (Pair)((PairBits)x & (PairBits){~kSignBit, ~kSignBit}); }

inline Pair SignOf(Pair v, double nan0) {
  const Pair a = Abs(v);
  const PairBits unit = (PairBits)(a > Splat(0)) & (PairBits)(a <= Splat(DBL_MAX));
  const Pair one = (Pair)(((PairBits)v & (PairBits){kSignBit, kSignBit}) | (PairBits)Splat(1.0));
  const Pair other = v != v ? v : Splat(nan0);
  return unit ? one : other;
}

// S2: the cell means of the start-of-step velocities and the node thicknesses.
void UpdateGeometry(ModelState& ms);

// S4: a front that moves backwards or too slowly ends the run once the deposit had its chance.
void TestOutOfGas(ModelState& ms, RunHost& host);

// S5 and S6: moves the nodes, keeps the old velocities, recomputes the cell thicknesses. With
// CheckSoundness it returns false when a value is not finite or a cell has no positive width.
bool MoveNodes(ModelState& ms);

// Stops the run as unsound at the current time and keeps the message in ms.Unsound.
void MarkUnsound(ModelState& ms);

// Keeps the first write failure, for the sheet at `path`, and stops the run. Reads errno.
void NoteWriteFault(ModelState& ms, const std::string& path);

// One front row / one profile block at the current time; a failure is noted as above.
void WriteFrontRowOrNote(ModelState& ms);
void WriteProfileOrNote(ModelState& ms);

// S7, when a front row is due: serves the user interface, then draws, shows and writes.
// False when the loop must be left at once because a stop was requested.
bool ServeOutputs(ModelState& ms, RunHost& host);

// S1 to S8, with `sweep` as S3; returns when the run is over.
template <class Sweep>
void StepUntilDone(ModelState& ms, RunHost& host, Sweep&& sweep) {
  do {
    ms.TotalTime = ms.TotalTime + ms.dt;
    UpdateGeometry(ms);
    sweep();
    TestOutOfGas(ms, host);
    if (!MoveNodes(ms)) {
      MarkUnsound(ms);
      return;
    }
    if (!((ms.fwt - ms.TotalTime) / ms.dt > 1)) {
      if (!ServeOutputs(ms, host)) return;
    }
  } while (!(ms.StopRun || ms.TotalTime >= ms.EndTime));
}

}  // namespace dorv
