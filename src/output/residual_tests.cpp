/*
 * Computes the autocorrelation and then the runs test in separate passes over the residuals; the
 * floating-point results start as NaN and are replaced only where they can be computed.
 */
#include "output/residual_tests.h"

#include <cmath>

namespace kestor {

ResidualTests residualTests(const std::vector<double>& residuals) {
  ResidualTests tests;
  const double undefined = std::nan("");
  const std::size_t n = residuals.size();
  tests.autocorrelation = undefined;
  tests.expectedRuns = undefined;
  tests.runsZ = undefined;
  if (n >= 2) {
    double mean = 0.0;
    for (double r : residuals) mean += r;
    mean /= static_cast<double>(n);
    double lagged = 0.0, squares = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      squares += (residuals[k] - mean) * (residuals[k] - mean);
      if (k + 1 < n) lagged += (residuals[k] - mean) * (residuals[k + 1] - mean);
    }
    if (squares > 0.0) tests.autocorrelation = lagged / squares;
  }
  double positive = 0.0, negative = 0.0;
  int lastSign = 0;
  for (double r : residuals) {
    const int sign = r > 0.0 ? 1 : r < 0.0 ? -1 : 0;
    // Skipped before lastSign is updated, so a zero does not break a run: 1, 2, -1, 0, -2, 3 has 3
    // runs.
    if (sign == 0) continue;
    (sign > 0 ? positive : negative) += 1.0;
    if (sign != lastSign) ++tests.runs;
    lastSign = sign;
  }
  const double total = positive + negative;
  if (positive > 0.0 && negative > 0.0 && total > 1.0) {
    const double product = 2.0 * positive * negative;
    tests.expectedRuns = product / total + 1.0;
    // With 3 positive and 2 negative residuals, product is 12, expectedRuns 3.4 and the variance
    // 12 * 7 / (25 * 4) = 0.84; 3 runs then give about -0.44. One residual of each sign gives
    // variance 0 and leaves runsZ NaN.
    const double variance = product * (product - total) / (total * total * (total - 1.0));
    if (variance > 0.0) tests.runsZ = (tests.runs - tests.expectedRuns) / std::sqrt(variance);
  }
  return tests;
}

}  // namespace kestor
