/*
 * Turns recorded chain values into quantiles and two measures of mixing, holding no state between
 * calls. Both chain functions read samples through the value(step, walker) callback, so the caller
 * chooses the storage layout. One averages autocorrelations over walkers, the other compares means
 * and variances of sub-chains.
 */
#include "fit/chain_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestor {

// The position is a fractional index. With five values and p = 0.9 it is 3.6, so the result lies
// 0.6 of the way from sorted[3] to sorted[4]. Empty input gives NaN, and at p = 1 both indices are
// the last one.
double sortedQuantile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return std::nan("");
  const double position = std::clamp(p, 0.0, 1.0) * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(position));
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  const double share = position - static_cast<double>(below);
  return sorted[below] + share * (sorted[above] - sorted[below]);
}

double integratedAutocorrelationTime(const ChainCoordinate& value, int steps, int walkers) {
  if (steps < 2 || walkers < 1) return 1.0;
  // Each walker's chain about its own mean, and its variance.
  std::vector<std::vector<double>> centred(static_cast<std::size_t>(walkers));
  std::vector<double> variance(static_cast<std::size_t>(walkers), 0.0);
  for (int w = 0; w < walkers; ++w) {
    std::vector<double>& c = centred[static_cast<std::size_t>(w)];
    c.resize(static_cast<std::size_t>(steps));
    double mean = 0.0;
    for (int t = 0; t < steps; ++t) mean += c[static_cast<std::size_t>(t)] = value(t, w);
    mean /= steps;
    double sum = 0.0;
    for (double& x : c) {
      x -= mean;
      sum += x * x;
    }
    variance[static_cast<std::size_t>(w)] = sum / steps;
  }
  int counted = 0;
  for (double v : variance) counted += v > 0.0;
  if (counted == 0) return 1.0;
  // tau(M) = 1 + 2 sum_{lag=1..M} rho(lag), with rho the average over walkers that move.
  // The largest partial sum up to the window: on a chain not much longer than its correlation the
  // centring pulls the later sums down again, and the window then closes too early.
  double tau = 1.0, largest = 1.0;
  for (int lag = 1; lag < steps; ++lag) {
    double rho = 0.0;
    for (int w = 0; w < walkers; ++w) {
      const double v = variance[static_cast<std::size_t>(w)];
      // A walker that never moved has variance 0 and would divide by zero below; `counted` leaves
      // it out of the average too.
      if (!(v > 0.0)) continue;
      const std::vector<double>& c = centred[static_cast<std::size_t>(w)];
      double sum = 0.0;
      for (int t = 0; t + lag < steps; ++t) sum += c[static_cast<std::size_t>(t)] * c[static_cast<std::size_t>(t + lag)];
      // Dividing by steps, not by the steps - lag products summed, damps the noisy long lags.
      rho += sum / (steps * v);
    }
    tau += 2.0 * rho / counted;
    largest = std::max(largest, tau);
    // With no correlation `largest` stays near 1 and the sum stops at about lag 5, which also
    // spares the long lags' cost.
    if (lag >= 5.0 * largest) break;
  }
  return std::clamp(largest, 1.0, static_cast<double>(steps));
}

double splitRhat(const ChainCoordinate& value, int steps, int walkers, int groups) {
  groups = std::clamp(groups, 1, std::max(walkers, 1));
  const int half = steps / 2;
  if (half < 2 || walkers < 1) return std::nan("");
  std::vector<double> means, variances;
  for (int g = 0; g < groups; ++g) {
    // Integer bounds spread a remainder: 10 walkers in 4 groups start at 0, 2, 5 and 7.
    const int first = g * walkers / groups, end = (g + 1) * walkers / groups;
    for (int part = 0; part < 2; ++part) {
      double sum = 0.0, squares = 0.0;
      long count = 0;
      for (int w = first; w < end; ++w) {
        // With an odd number of steps the last one belongs to neither half.
        for (int t = part * half; t < (part + 1) * half; ++t) {
          const double x = value(t, w);
          sum += x;
          squares += x * x;
          ++count;
        }
      }
      if (count < 2) continue;
      const double mean = sum / static_cast<double>(count);
      means.push_back(mean);
      // Rounding can make the difference slightly negative for nearly constant values.
      variances.push_back(std::max(0.0, (squares - count * mean * mean) / static_cast<double>(count - 1)));
    }
  }
  const auto chains = static_cast<double>(means.size());
  if (chains < 2) return std::nan("");
  double grand = 0.0, within = 0.0;
  for (std::size_t c = 0; c < means.size(); ++c) {
    grand += means[c];
    within += variances[c];
  }
  grand /= chains;
  within /= chains;
  double between = 0.0;  // the variance of the chains' means
  for (double m : means) between += (m - grand) * (m - grand);
  between /= chains - 1.0;
  // Chains that are each constant agree only if their means are equal; otherwise the ratio is
  // infinite.
  if (!(within > 0.0)) return between > 0.0 ? std::numeric_limits<double>::infinity() : 1.0;
  const double n = static_cast<double>(half) * walkers / groups;
  return std::sqrt(((n - 1.0) / n * within + between) / within);
}

}  // namespace kestor
