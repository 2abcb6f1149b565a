#include "stats/Richardson.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dorv {
namespace {

// f(h) = 10 + c h^p at h = 1, 1/2, 1/4: the observed order is p and the extrapolation 10, where
// the first-order estimate is right only for p = 1.
TEST(Richardson, ObservedOrderRecoversTheValueAtNoStep) {
  struct Row {
    double c, p;
  };
  for (const Row r : {Row{3, 1}, Row{-2, 2}, Row{0.5, 1.5}}) {
    const auto f = [&](double h) { return 10 + r.c * std::pow(h, r.p); };
    const StepEstimate e = ObservedOrderEstimate(f(1), f(0.5), f(0.25));
    EXPECT_NEAR(e.order, r.p, 1e-12) << r.c << ", " << r.p;
    EXPECT_NEAR(e.extrapolated, 10, 1e-12) << r.c << ", " << r.p;
    EXPECT_NEAR(e.error, r.c, 1e-12) << r.c << ", " << r.p;
    const StepEstimate first = FirstOrderEstimate(f(1), f(0.5));
    EXPECT_EQ(first.order, 1);
    if (r.p == 1) {
      EXPECT_NEAR(first.extrapolated, 10, 1e-12);
    } else {
      EXPECT_GT(std::fabs(first.extrapolated - 10), 0.1);
    }
  }
}

// Differences that grow, change sign or vanish show no order: the first-order estimate stands.
TEST(Richardson, DifferencesThatDoNotShrinkShowNoOrder) {
  struct Row {
    double full, half, quarter;
  };
  for (const Row r : {Row{1, 2, 4}, Row{1, 2, 1.5}, Row{1, 2, 3}, Row{1, 1, 1}}) {
    const StepEstimate e = ObservedOrderEstimate(r.full, r.half, r.quarter);
    const StepEstimate first = FirstOrderEstimate(r.full, r.half);
    EXPECT_TRUE(std::isnan(e.order)) << r.full << ", " << r.half << ", " << r.quarter;
    EXPECT_EQ(e.error, first.error);
    EXPECT_EQ(e.extrapolated, first.extrapolated);
  }
}

}  // namespace
}  // namespace dorv
