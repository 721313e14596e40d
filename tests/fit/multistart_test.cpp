// Where the global stage starts: the current point first, then quasi-random points inside each
// parameter's range, lifetimes on a log scale and each set of intensities on the simplex.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <set>

#include "fit/multistart.h"

namespace kestor {
namespace {

StartSpace space() {
  StartSpace s;
  s.ranges = {{100.0, 150.0, false, false},   // T0-like, no limits
              {0.05, 0.5, true, true},        // lifetime with limits
              {0.0, 100.0, false, true},      // intensity
              {0.2, 1.0, true, true},         // lifetime
              {0.0, 100.0, false, true}};     // intensity
  s.intensitySets = {{2, 4}};
  return s;
}

TEST(MultistartPoints, TheFirstIsTheCurrentPointAndTheOthersStayInside) {
  const std::vector<double> current{125.0, 0.16, 70.0, 0.4, 20.0};
  const StartSpace s = space();
  const std::vector<std::vector<double>> points = multistartPoints(current, s, 64);
  ASSERT_EQ(points.size(), 64u);
  EXPECT_EQ(points[0], current);
  std::set<std::vector<double>> distinct(points.begin(), points.end());
  EXPECT_EQ(distinct.size(), points.size());
  for (std::size_t i = 1; i < points.size(); ++i) {
    for (std::size_t j = 0; j < s.ranges.size(); ++j) {
      EXPECT_GT(points[i][j], s.ranges[j].low) << i << " " << j;
      EXPECT_LT(points[i][j], s.ranges[j].high) << i << " " << j;
    }
    // The last intensity of the set, 100 % minus the others, is never negative or zero.
    EXPECT_LT(points[i][2] + points[i][4], 100.0) << i;
    EXPECT_GT(points[i][2], 0.0);
  }
  EXPECT_EQ(multistartPoints(current, s, 64), points);  // deterministic
}

TEST(MultistartPoints, LogarithmicRangesAreCoveredEvenlyInTheLogarithm) {
  StartSpace s;
  s.ranges = {{0.01, 10.0, true, true}};
  const std::vector<std::vector<double>> points = multistartPoints({1.0}, s, 401);
  int lowDecade = 0, highDecade = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    lowDecade += points[i][0] < 0.1;
    highDecade += points[i][0] > 1.0;
  }
  // A third of the logarithm each, within a few points.
  EXPECT_NEAR(lowDecade, 133, 8);
  EXPECT_NEAR(highDecade, 133, 8);
}

TEST(MultistartPoints, EveryCoordinateIsSpreadOverItsWholeRange) {
  StartSpace s;
  for (int j = 0; j < 12; ++j) s.ranges.push_back({0.0, 1.0, false, true});
  const std::vector<std::vector<double>> points = multistartPoints(std::vector<double>(12, 0.5), s, 16);
  for (int j = 0; j < 12; ++j) {
    double low = 1.0, high = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
      low = std::min(low, points[i][static_cast<std::size_t>(j)]);
      high = std::max(high, points[i][static_cast<std::size_t>(j)]);
    }
    EXPECT_LT(low, 0.2) << j;
    EXPECT_GT(high, 0.8) << j;
  }
}

TEST(SameMinimum, ToleranceSeparatesMeaningfulDifferences) {
  EXPECT_GT(sameMinimumTolerance(1000.0), 1e-4);  // two converged MIGRADs to one point
  EXPECT_LT(sameMinimumTolerance(1000.0), 0.01);
  EXPECT_LT(sameMinimumTolerance(1e6), 0.01);
}

}  // namespace
}  // namespace kestor
