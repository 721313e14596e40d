// The ensemble sampler against densities whose answers are known, the chain statistics against
// chains whose answers are known, and the sampler's independence of how its points are evaluated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fit/chain_statistics.h"
#include "fit/ensemble_sampler.h"

namespace kestor {
namespace {

// -2 log of a normal density with standard deviations `sigma` and correlation rho of the first two.
BatchObjective correlatedNormal(const std::vector<double>& mean, const std::vector<double>& sigma, double rho) {
  return [=](const std::vector<std::vector<double>>& points) {
    std::vector<double> f;
    for (const std::vector<double>& x : points) {
      double sum = 0.0;
      std::vector<double> z(x.size());
      for (std::size_t j = 0; j < x.size(); ++j) z[j] = (x[j] - mean[j]) / sigma[j];
      sum = (z[0] * z[0] - 2 * rho * z[0] * z[1] + z[1] * z[1]) / (1 - rho * rho);
      for (std::size_t j = 2; j < x.size(); ++j) sum += z[j] * z[j];
      f.push_back(sum);
    }
    return f;
  };
}

SamplerBounds noBounds(int d) {
  return {std::vector<bool>(static_cast<std::size_t>(d), false), std::vector<double>(static_cast<std::size_t>(d)),
          std::vector<double>(static_cast<std::size_t>(d))};
}

std::vector<double> coordinate(const SamplerRun& run, int j) {
  std::vector<double> values;
  for (int t = 0; t < run.samples; ++t) {
    for (int w = 0; w < run.walkers; ++w) values.push_back(run.at(t, w, j));
  }
  std::sort(values.begin(), values.end());
  return values;
}

// A strongly correlated normal density, started from a covariance that is wrong by a factor of
// ten in scale: medians and both central intervals come out as the density has them.
TEST(EnsembleSampler, FindsTheQuantilesOfACorrelatedNormalDensity) {
  const std::vector<double> mean{1.0, -2.0, 5.0, 0.0}, sigma{0.5, 2.0, 0.1, 3.0};
  const double rho = 0.95;
  SamplerSettings settings;
  settings.samples = 1500;
  settings.seed = 11;
  std::vector<double> covariance(16, 0.0);
  for (int j = 0; j < 4; ++j) covariance[static_cast<std::size_t>(j * 5)] = 0.01 * sigma[static_cast<std::size_t>(j)] * sigma[static_cast<std::size_t>(j)];
  const SamplerRun run = sampleEnsemble(correlatedNormal(mean, sigma, rho), mean, covariance, noBounds(4), settings);
  EXPECT_EQ(run.walkers, 16);
  EXPECT_GE(run.burnIn, 100);
  EXPECT_GT(run.acceptance, 0.2);
  EXPECT_LT(run.acceptance, 0.9);
  for (int j = 0; j < 4; ++j) {
    const std::vector<double> v = coordinate(run, j);
    const double s = sigma[static_cast<std::size_t>(j)], m = mean[static_cast<std::size_t>(j)];
    EXPECT_NEAR(sortedQuantile(v, 0.5), m, 0.1 * s) << j;
    EXPECT_NEAR(sortedQuantile(v, 0.841344746) - sortedQuantile(v, 0.158655254), 2 * s, 0.15 * 2 * s) << j;
    EXPECT_NEAR(sortedQuantile(v, 0.975) - sortedQuantile(v, 0.025), 3.92 * s, 0.15 * 3.92 * s) << j;
  }
}

// A flat density within limits: no sample leaves them, and the samples spread evenly over them.
TEST(EnsembleSampler, AFlatDensityWithinLimitsIsSampledUniformly) {
  const BatchObjective flat = [](const std::vector<std::vector<double>>& points) {
    return std::vector<double>(points.size(), 3.0);
  };
  SamplerBounds bounds{{true, true}, {0.0, -1.0}, {1.0, 1.0}};
  SamplerSettings settings;
  settings.samples = 1000;
  const SamplerRun run = sampleEnsemble(flat, {0.5, 0.0}, {0.01, 0.0, 0.0, 0.01}, bounds, settings);
  for (int j = 0; j < 2; ++j) {
    const std::vector<double> v = coordinate(run, j);
    EXPECT_GT(v.front(), bounds.lower[static_cast<std::size_t>(j)]);
    EXPECT_LT(v.back(), bounds.upper[static_cast<std::size_t>(j)]);
    const double span = bounds.upper[static_cast<std::size_t>(j)] - bounds.lower[static_cast<std::size_t>(j)];
    EXPECT_NEAR(sortedQuantile(v, 0.1), bounds.lower[static_cast<std::size_t>(j)] + 0.1 * span, 0.04 * span) << j;
    EXPECT_NEAR(sortedQuantile(v, 0.9), bounds.lower[static_cast<std::size_t>(j)] + 0.9 * span, 0.04 * span) << j;
  }
}

// The points of one batch evaluated in any order, or some of them where the density is zero, give
// the same chain: the random numbers belong to the seed, the step and the walker.
TEST(EnsembleSampler, TheChainDependsOnTheSeedOnlyNotOnTheOrderOfEvaluation) {
  const BatchObjective inOrder = correlatedNormal({0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, 0.5);
  const BatchObjective backwards = [&](const std::vector<std::vector<double>>& points) {
    std::vector<double> f(points.size());
    for (std::size_t i = points.size(); i-- > 0;) f[i] = inOrder({points[i]}).front();
    return f;
  };
  SamplerSettings settings;
  settings.samples = 60;
  settings.seed = 5;
  const std::vector<double> cov{1, 0, 0, 0, 1, 0, 0, 0, 1};
  const SamplerRun a = sampleEnsemble(inOrder, {0, 0, 0}, cov, noBounds(3), settings);
  const SamplerRun b = sampleEnsemble(backwards, {0, 0, 0}, cov, noBounds(3), settings);
  EXPECT_EQ(a.points, b.points);
  EXPECT_EQ(a.objective, b.objective);
  EXPECT_EQ(a.evaluations, b.evaluations);
  settings.seed = 6;
  const SamplerRun c = sampleEnsemble(inOrder, {0, 0, 0}, cov, noBounds(3), settings);
  EXPECT_NE(a.points, c.points);
}

// A density that is undefined (infinite objective) on half the space: no sample goes there.
TEST(EnsembleSampler, NeverKeepsAPointWhereTheObjectiveIsUndefined) {
  const BatchObjective half = [](const std::vector<std::vector<double>>& points) {
    std::vector<double> f;
    for (const auto& x : points) f.push_back(x[0] < 0.0 ? INFINITY : x[0] * x[0] + x[1] * x[1]);
    return f;
  };
  SamplerSettings settings;
  settings.samples = 200;
  const SamplerRun run = sampleEnsemble(half, {0.5, 0.0}, {1, 0, 0, 1}, noBounds(2), settings);
  EXPECT_GE(coordinate(run, 0).front(), 0.0);
  for (double f : run.objective) EXPECT_TRUE(std::isfinite(f));
}

TEST(CounterUniform, IsInsideTheOpenIntervalAndDiffersByEveryKey) {
  const double u = counterUniform(1, 2, 3, 4);
  EXPECT_GT(u, 0.0);
  EXPECT_LT(u, 1.0);
  EXPECT_EQ(u, counterUniform(1, 2, 3, 4));
  for (double other : {counterUniform(2, 2, 3, 4), counterUniform(1, 3, 3, 4), counterUniform(1, 2, 4, 4),
                       counterUniform(1, 2, 3, 5)}) {
    EXPECT_NE(u, other);
  }
  double mean = 0.0;
  for (int i = 0; i < 10000; ++i) mean += counterUniform(9, static_cast<std::uint64_t>(i), 0, 0);
  EXPECT_NEAR(mean / 10000, 0.5, 0.01);
}

// An AR(1) chain x' = phi x + noise has the integrated autocorrelation time (1 + phi) / (1 - phi).
TEST(ChainStatistics, AutocorrelationTimeOfAnAutoregressiveChain) {
  for (double phi : {0.0, 0.5, 0.9}) {
    const int steps = 4000, walkers = 8;
    std::vector<double> chain(static_cast<std::size_t>(steps) * walkers);
    for (int w = 0; w < walkers; ++w) {
      double x = 0.0;
      for (int t = 0; t < steps; ++t) {
        const double u = counterUniform(3, static_cast<std::uint64_t>(t), static_cast<std::uint64_t>(w), 0);
        const double v = counterUniform(3, static_cast<std::uint64_t>(t), static_cast<std::uint64_t>(w), 1);
        x = phi * x + std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
        chain[static_cast<std::size_t>(t) * walkers + w] = x;
      }
    }
    const ChainCoordinate value = [&](int t, int w) { return chain[static_cast<std::size_t>(t) * walkers + w]; };
    const double expected = (1 + phi) / (1 - phi);
    EXPECT_NEAR(integratedAutocorrelationTime(value, steps, walkers), expected, 0.15 * expected) << phi;
    EXPECT_NEAR(splitRhat(value, steps, walkers), 1.0, 0.01) << phi;
  }
  // A constant chain, and a chain shorter than its correlation: never below 1 or above its length.
  EXPECT_EQ(integratedAutocorrelationTime([](int, int) { return 2.0; }, 100, 4), 1.0);
  const double drift = integratedAutocorrelationTime([](int t, int w) { return t + 0.1 * w; }, 50, 4);
  EXPECT_GE(drift, 10.0);
  EXPECT_LE(drift, 50.0);
}

// Groups of walkers that stay in different places give a large split R-hat, as does a chain that
// drifts between its halves.
TEST(ChainStatistics, SplitRhatSeesGroupsThatDisagreeAndChainsThatDrift) {
  const auto noise = [](int t, int w) { return counterUniform(8, static_cast<std::uint64_t>(t), static_cast<std::uint64_t>(w), 0) - 0.5; };
  EXPECT_LT(splitRhat(noise, 400, 16), 1.01);
  EXPECT_GT(splitRhat([&](int t, int w) { return noise(t, w) + (w < 8 ? 0.0 : 1.0); }, 400, 16), 1.1);
  EXPECT_GT(splitRhat([&](int t, int w) { return noise(t, w) + t / 200.0; }, 400, 16), 1.1);
}

TEST(ChainStatistics, SortedQuantileInterpolatesBetweenOrderStatistics) {
  const std::vector<double> v{1.0, 2.0, 4.0, 8.0, 16.0};
  EXPECT_EQ(sortedQuantile(v, 0.0), 1.0);
  EXPECT_EQ(sortedQuantile(v, 1.0), 16.0);
  EXPECT_EQ(sortedQuantile(v, 0.5), 4.0);
  EXPECT_DOUBLE_EQ(sortedQuantile(v, 0.625), 6.0);
  EXPECT_TRUE(std::isnan(sortedQuantile({}, 0.5)));
}

}  // namespace
}  // namespace kestor
