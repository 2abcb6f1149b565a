#pragma once
// Variance-based sensitivity from a Saltelli design: first-order and total Sobol indices with
// bootstrap intervals.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace dorv {

// Where a case sits in a Saltelli design of k inputs: row r (from 0) of the matrix of block b,
// 0 for A, 1 for B and 2 + i for AB_i (A with column i from B). A row's k + 2 cases are
// consecutive, so that a sweep cut short leaves whole rows: case = r (k + 2) + b + 1.
struct SaltelliPlace {
  int row = 0, block = 0;
};
inline int SaltelliCase(int row, int block, int inputs) { return row * (inputs + 2) + block + 1; }
inline SaltelliPlace SaltelliPlaceOf(int caseNumber, int inputs) {
  return {(caseNumber - 1) / (inputs + 2), (caseNumber - 1) % (inputs + 2)};
}

// An estimate with its bootstrap 90 % interval (the 5 and 95 % of the resampled estimates).
struct Estimate {
  double value = 0, lo = 0, hi = 0;  // NaN when there is no usable row
};
struct SobolIndex {
  Estimate first, total;
};
struct SobolResult {
  std::vector<SobolIndex> inputs;
  std::size_t rows = 0;     // usable rows of the design
  std::size_t dropped = 0;  // rows left out whole: some case of theirs has no value
  double variance = 0;      // of f over A and B together
};

// fA, fB: the measure at the rows of A and B; fAB[i]: at the rows of AB_i; NaN where a case is
// unusable. First order (Saltelli et al. 2010): mean(fB (fABi - fA)) / V; total (Jansen 1999):
// mean((fA - fABi)^2) / (2 V); V the variance (divided by 2n - 1) of fA and fB together over the
// n usable rows. Intervals from `resamples` resamplings of the rows with replacement, seeded.
SobolResult SobolIndices(const std::vector<double>& fA, const std::vector<double>& fB,
                         const std::vector<std::vector<double>>& fAB, int resamples = 1000,
                         std::uint64_t seed = 1);

}  // namespace dorv
