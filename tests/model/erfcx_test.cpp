#include "model/erfcx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestor {
namespace {

struct ErfcxCase {
  double z;
  double expected;  // exp(z^2) erfc(z) in 50-digit arithmetic (mpmath)
};

// Both ends of the Chebyshev map (0 and far out), its centre 4, and the far tail where
// erfc itself has long underflowed; negative z go through exp(z^2) up to 1e293.
TEST(Erfcx, MatchesHighPrecisionValues) {
  const ErfcxCase cases[] = {
      {0, 1.0},
      {0.25, 7.7034654773099674392e-1},
      {1, 4.2758357615580700441e-1},
      {3.9, 1.4031418160068973267e-1},
      {4, 1.3699945762506138989e-1},
      {12, 4.685422101489376262e-2},
      {26.5, 2.1275046685371105955e-2},
      {100, 5.6416137829894329036e-3},
      {1e5, 5.6418958351954680777e-6},
      {1e9, 5.6418958354775628667e-10},
      {-0.5, 1.9523604891825570933},
      {-3, 1.6205988853999586625e+4},
      {-26, 7.6577249314905683515e+293},
  };
  for (const ErfcxCase& c : cases) {
    EXPECT_NEAR(erfcx(c.z) / c.expected, 1.0, 2e-15) << "z = " << c.z;
  }
}

TEST(Erfcx, LimitsAndNotANumber) {
  EXPECT_EQ(erfcx(std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_TRUE(std::isnan(erfcx(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isinf(erfcx(-30.0)));
}

}  // namespace
}  // namespace kestor
