// Central differences where the function is smooth around the point, one-sided ones where a
// neighbour lies on another branch or gives no value.
#include "output/numerical_gradient.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestor {
namespace {

TEST(NumericalGradient, LinearAndQuadraticFunctionsGetTheirExactDerivatives) {
  // f0 = 3 x0 - 2 x1 + 7, f1 = x0^2 (central differences are exact for a parabola), x2 untouched.
  const BranchFunction f = [](const std::vector<double>& x) {
    return BranchValues{{3 * x[0] - 2 * x[1] + 7, x[0] * x[0] + 0 * x[2]}, 0};
  };
  const auto rows = numericalGradients(f, {1.5, -4.0, 2.0}, {0, 1}, {1e-3, 0.25});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NEAR(rows[0][0], 3.0, 1e-10);
  EXPECT_NEAR(rows[0][1], 3.0, 1e-10);
  EXPECT_NEAR(rows[1][0], -2.0, 1e-12);
  EXPECT_NEAR(rows[1][1], 0.0, 1e-12);
}

TEST(NumericalGradient, ANeighbourOnAnotherBranchOrWithoutValueIsLeftOut) {
  // x + a jump of 1 beyond 1.0005, marked as a branch: the jump must not enter the derivative.
  const BranchFunction jump = [](const std::vector<double>& x) {
    const bool beyond = x[0] > 1.0005;
    return BranchValues{{x[0] * x[0] + (beyond ? 1.0 : 0.0)}, beyond ? 1 : 0};
  };
  const double h = 1e-3;
  EXPECT_NEAR(numericalGradients(jump, {1.0}, {0}, {h})[0][0], (1.0 - (1 - h) * (1 - h)) / h, 1e-12);
  EXPECT_NEAR(numericalGradients(jump, {1.001}, {0}, {h})[0][0],
              ((1.002 * 1.002) - (1.001 * 1.001)) / h, 1e-9);

  // The logarithm has no value left of 0: the step to the right serves alone.
  const BranchFunction log = [](const std::vector<double>& x) { return BranchValues{{std::log(x[0])}, 0}; };
  EXPECT_NEAR(numericalGradients(log, {1e-4}, {0}, {2e-4})[0][0], (std::log(3e-4) - std::log(1e-4)) / 2e-4,
              1e-9);
  // Neither side usable: no derivative.
  const BranchFunction spike = [](const std::vector<double>& x) {
    return BranchValues{{x[0]}, x[0] == 0.0 ? 0 : 1};
  };
  EXPECT_TRUE(std::isnan(numericalGradients(spike, {0.0}, {0}, {0.1})[0][0]));
}

}  // namespace
}  // namespace kestor
