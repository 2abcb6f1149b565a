// The sweeps start their searches from a guess; whatever the guess, they must land where the full
// searches land, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "numerics/BedSlope.h"
#include "numerics/BilinearTables.h"
#include "numerics/ModelState.h"

namespace dorv {
namespace {

// Every bed point itself, points between and beyond them, and a value that is not a number.
std::vector<double> Probes(const ModelState& ms) {
  std::vector<double> xs = {std::numeric_limits<double>::quiet_NaN(), -1e300, 1e300};
  for (int k = 1; k <= ms.NB; ++k) {
    xs.push_back(ms.BedLoc[k]);
    xs.push_back(std::nextafter(ms.BedLoc[k], -1e308));
    xs.push_back(std::nextafter(ms.BedLoc[k], 1e308));
    if (k < ms.NB) xs.push_back((ms.BedLoc[k] + ms.BedLoc[k + 1]) / 2);
  }
  return xs;
}

TEST(BedSegmentNear, AgreesWithTheFullSearchForEveryGuess) {
  for (int nb : {2, 3, 4, 5, 40}) {
    ModelState ms;
    ms.NB = nb;
    ms.BedLoc.Create(nb);
    std::mt19937 rng(nb);
    double x = -250;
    for (int k = 1; k <= nb; ++k)
      ms.BedLoc[k] = x += 1 + std::uniform_real_distribution<>(0, 99)(rng);
    for (double probe : Probes(ms)) {
      const std::int32_t full = BedSegmentAt(ms, probe);
      for (std::int32_t guess = -1; guess <= nb + 1; ++guess) {
        EXPECT_EQ(BedSegmentNear(ms, probe, guess), full)
            << "NB " << nb << ", x " << probe << ", guess " << guess;
      }
    }
  }
}

TEST(LookupBilinearNear, AgreesWithTheFullLookupForEveryGuess) {
  for (double r : {1.0, 10.0}) {
    ModelState ms;
    ms.r = r;
    BuildBilinearTables(ms);
    std::vector<double> xs = {std::numeric_limits<double>::quiet_NaN(), -1, 0, 1e-9, 1e3};
    for (int k = 1; k <= kBLRows; ++k) {
      xs.push_back(ms.BLKey[k]);
      xs.push_back(std::nextafter(ms.BLKey[k], 0.0));
      xs.push_back(std::nextafter(ms.BLKey[k], 1e9));
      if (k < kBLRows) xs.push_back((ms.BLKey[k] + ms.BLKey[k + 1]) / 2);
    }
    for (double x : xs) {
      double a, b, c;
      LookupBilinear(ms, x, a, b, c);
      for (int guess = 1; guess < kBLRows; ++guess) {
        int row = guess;
        double a2, b2, c2;
        LookupBilinearNear(ms, x, row, a2, b2, c2);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a2), std::bit_cast<std::uint64_t>(a)) << x;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(b2), std::bit_cast<std::uint64_t>(b)) << x;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(c2), std::bit_cast<std::uint64_t>(c)) << x;
        // The row it keeps for next time is a valid guess.
        EXPECT_GE(row, 1);
        EXPECT_LT(row, kBLRows);
      }
    }
  }
}

}  // namespace
}  // namespace dorv
