// What a chain of samples says: quantiles, the integrated autocorrelation time of an ensemble of
// walkers, and the split-R-hat convergence check over groups of walkers.
#pragma once

#include <functional>
#include <vector>

namespace kestor {

// The p-quantile (0 <= p <= 1) of the values, linear between order statistics; `sorted` ascending.
double sortedQuantile(const std::vector<double>& sorted, double p);

// One coordinate of an ensemble chain: value(step, walker).
using ChainCoordinate = std::function<double(int step, int walker)>;

// The integrated autocorrelation time in steps: the walkers' normalised autocorrelation functions
// averaged, summed over lags up to Sokal's window (the first lag M >= 5 tau(M)), the largest partial
// sum taken. 1 for a constant coordinate; never more than the steps.
double integratedAutocorrelationTime(const ChainCoordinate& value, int steps, int walkers);

// Split R-hat: the walkers in `groups` contiguous groups, each group's chain cut into its first and
// second half; the potential scale reduction of those 2 * groups chains (1 when they agree).
double splitRhat(const ChainCoordinate& value, int steps, int walkers, int groups = 4);

}  // namespace kestor
