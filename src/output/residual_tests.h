// Goodness of fit beyond chi-square: structure in the normalised residuals that a sum of squares
// does not see.
#pragma once

#include <vector>

namespace kestor {

struct ResidualTests {
  // Lag-1 autocorrelation of the residuals about their mean; about 0 for independent residuals,
  // towards 1 where the model misses a slow shape.
  double autocorrelation = 0.0;
  // Wald-Wolfowitz runs test on the signs (zeros skipped): (runs - expected) / spread. Strongly
  // negative when residuals of one sign cluster.
  int runs = 0;
  double expectedRuns = 0.0;
  double runsZ = 0.0;
};

// NaN fields where they are undefined (fewer than two residuals, or only one sign).
ResidualTests residualTests(const std::vector<double>& residuals);

}  // namespace kestor
