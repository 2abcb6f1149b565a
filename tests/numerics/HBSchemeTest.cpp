#include "numerics/HBScheme.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace dorv {
namespace {

// The Bingham case, in closed form: a = 2, ShapeU = 2/3, ShapeUU = 1/3 + 1/5.
TEST(HBCoefficients, BinghamExponentGivesClosedFormValues) {
  const HBCoefficients k = HBShape(1);
  EXPECT_EQ(k.a, 2.0);
  EXPECT_DOUBLE_EQ(k.ShapeU, 2.0 / 3);
  EXPECT_DOUBLE_EQ(k.ShapeUU, 8.0 / 15);
  EXPECT_EQ(k.Cbed, 2.0);
  EXPECT_NEAR(k.Cpp, 0.4, 1e-15);
  EXPECT_NEAR(k.Cap, 1.4, 1e-15);
}

// n = 0.5: a = 3, ShapeU = 3/4, ShapeUU = (1 - 1/2) + 1/7, Cbed = sqrt(3).
TEST(HBCoefficients, HalfExponentGivesClosedFormValues) {
  const HBCoefficients k = HBShape(0.5);
  EXPECT_EQ(k.a, 3.0);
  EXPECT_DOUBLE_EQ(k.ShapeU, 0.75);
  EXPECT_DOUBLE_EQ(k.ShapeUU, 0.5 + 1.0 / 7);
  EXPECT_DOUBLE_EQ(k.Cbed, 1.7320508075688772);
  EXPECT_DOUBLE_EQ(k.Cpp, (0.75 - (0.5 + 1.0 / 7)) / 0.25);
  EXPECT_DOUBLE_EQ(k.Cap, (1 - (0.5 + 1.0 / 7)) / 0.25);
}

// The first step starts from the deposit's ratio 9.999e-11 / 1.01e-10 = 0.99:
// (0.99 - 2/3) / (1/3) = 0.97 of the layer is plug.
TEST(HBCoefficients, InitialRatioGivesPlugOfNinetySevenPercent) {
  const double q = 9.999e-11 / 1.01e-10;
  const HBCoefficients k = HBShape(1);
  EXPECT_NEAR(q, 0.99, 1e-15);
  for (double D : {0.975, 5.0, 9.975}) EXPECT_NEAR(PlugThickness(q, D, k.ShapeU), 0.97 * D, 1e-13);
}

// The sweeps' powers are pow's values to the bit, whichever entry point of the library gives
// them: across the magnitudes shear rates take, and at the edges (zero, subnormal, huge,
// infinite, NaN), for the exponents the scheme and its tests use.
TEST(RaiseToPower, GivesPowsValuesBitForBit) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> inputs = {0.0,
                                DBL_TRUE_MIN,
                                DBL_MIN,
                                1e-300,
                                0.5,
                                1.0,
                                2.0,
                                1e300,
                                DBL_MAX,
                                inf,
                                std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 rng(0x90e5);
  std::uniform_real_distribution<double> decades(-12, 12);
  for (int j = 0; j < 20000; ++j) inputs.push_back(std::pow(10.0, decades(rng)));
  volatile double exponentSource = 0;  // so that no call is folded into another function
  for (const double exponent : {0.5, 0.3, 0.7, 1.7, 0.999, 1e-3}) {
    exponentSource = exponent;
    const double n = exponentSource;
    std::vector<double> raised = inputs;
    RaiseToPower(raised.data(), static_cast<int>(raised.size()), n);
    for (std::size_t j = 0; j < inputs.size(); ++j) {
      const double expected = std::pow(inputs[j], n);
      ASSERT_EQ(std::memcmp(&raised[j], &expected, sizeof expected), 0)
          << "pow(" << inputs[j] << ", " << n << "): " << raised[j] << " vs " << expected;
    }
  }
}

}  // namespace
}  // namespace dorv
