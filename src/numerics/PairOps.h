#pragma once
// Two neighbouring nodes side by side, and the sign and absolute value the sweeps use, for one
// node or two. Element-wise arithmetic on a Pair is the same IEEE arithmetic as on single doubles,
// in the same order, so a paired sweep gives the plain sweep's results bit for bit.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dorv {

// A raw one-based view of an array, for the sweeps: no bounds, no reloads of the owner.
struct View1 {
  double* p;
  double& operator[](int i) const { return p[i - 1]; }
};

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

}  // namespace dorv
