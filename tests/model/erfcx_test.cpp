#include "model/erfcx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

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

// Every z >= 0 the array form is handed: a dense grid, each piece boundary of the Chebyshev map
// (y = (z - 4) / (z + 4) at k/4 - 1) and the asymptotic bound with their neighbours a few ulps
// away, a logarithmic sweep to the largest double, and infinity.
std::vector<double> nonNegativeArguments() {
  std::vector<double> z;
  for (int i = 0; i <= 300000; ++i) z.push_back(i * 1e-4);
  std::vector<double> edges = {0.0, 1e8, std::numeric_limits<double>::denorm_min()};
  for (int k = 1; k < 8; ++k) {
    const double y = k / 4.0 - 1.0;
    edges.push_back(4.0 * (1.0 + y) / (1.0 - y));
  }
  for (double edge : edges) {
    double below = edge, above = edge;
    for (int step = 0; step < 8; ++step) {
      z.push_back(above);
      if (below > 0.0) z.push_back(below);
      above = std::nextafter(above, HUGE_VAL);
      below = std::nextafter(below, 0.0);
    }
  }
  for (double x = 1e-300; x < 1e300; x *= 1.01) z.push_back(x);
  z.push_back(std::numeric_limits<double>::max());
  z.push_back(HUGE_VAL);
  return z;
}

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// The same bits as the scalar function on every path, in channel order (whole vectors mostly of one
// piece), shuffled (lanes of different pieces) and at every remainder length.
TEST(Erfcx, ArrayFormGivesTheScalarBitsOnEveryPath) {
  std::vector<double> z = nonNegativeArguments();
  std::vector<double> shuffled = z;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(13));
  std::vector<VectorPath> paths = {VectorPath::Sse2};
  if (detectedVectorPath() == VectorPath::Avx2) paths.push_back(VectorPath::Avx2);
  for (VectorPath path : paths) {
    const std::string name = path == VectorPath::Avx2 ? "avx2" : "sse2";
    for (const std::vector<double>* arguments : {&z, &shuffled}) {
      const int n = static_cast<int>(arguments->size());
      std::vector<double> out(n, -1.0);
      erfcxNonNegativeArray(arguments->data(), n, out.data(), path);
      int mismatches = 0;
      for (int i = 0; i < n; ++i) {
        const double expected = erfcx((*arguments)[i]);
        if (bits(out[i]) != bits(expected) && ++mismatches <= 5) {
          ADD_FAILURE() << name << " z = " << (*arguments)[i] << ": " << out[i] << " against " << expected;
        }
      }
      EXPECT_EQ(mismatches, 0) << name;
    }
    for (int n = 1; n <= 9; ++n) {
      std::vector<double> out(n + 1, -1.0);
      erfcxNonNegativeArray(shuffled.data(), n, out.data(), path);
      for (int i = 0; i < n; ++i) EXPECT_EQ(bits(out[i]), bits(erfcx(shuffled[i]))) << name << " n " << n;
      EXPECT_EQ(out[n], -1.0) << name << ": wrote past n = " << n;
    }
  }
}

}  // namespace
}  // namespace kestor
