// What a good fit's statistic reads: exact Poisson moments of the deviance, the incomplete gamma
// function of the p-value, and a simulation of both statistics from known curves.
#include "output/fit_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace kestor {
namespace {

double relative(double value, double reference) { return std::abs(value - reference) / std::abs(reference); }

// Mean and variance of 2[m - y + y ln(y/m)], y ~ Poisson(m), summed in 40-digit arithmetic (mpmath).
struct MomentCase {
  double m, mean, variance;
};
const MomentCase devianceCases[] = {
    {0.001, 0.013816896564699945, 0.13967563547875986},
    {0.05, 0.30300335394013188, 0.86109372565844579},
    {0.5, 1.0070175690293758, 0.72966911681691935},
    {1, 1.1468056182452405, 1.3646018792800878},
    {2, 1.1394038416869432, 2.2329749966700341},
    {7.3, 1.0276532879563069, 2.1433219840205289},
    {30, 1.0057537492748797, 2.0238701097354107},
    {150, 1.0011186141700493, 2.0045048881589442},
    {999.5, 1.0001669171931933, 2.0006683387497783},
    {1000, 1.0001668336509034, 2.0006680039094832},
    {1500, 1.0001111852791906, 2.0004450381939124},
    {20000, 1.0000083337500396, 2.0000333366671536},
    {1e6, 1.0000001666668333, 2.000000666668},
};

TEST(FitStatistics, DevianceMomentsMatchTheExactSums) {
  for (const MomentCase& c : devianceCases) {
    const ChannelMoments moments = devianceMoments(c.m);
    EXPECT_LT(relative(moments.mean, c.mean), 1e-12) << "m = " << c.m;
    EXPECT_LT(relative(moments.variance, c.variance), 1e-11) << "m = " << c.m;
  }
}

// The sum and the expansion agree where one takes over from the other, and well above.
TEST(FitStatistics, DevianceSumAndExpansionAgree) {
  for (double m : {devianceSeriesFrom, 3000.0, 40000.0}) {
    const ChannelMoments sum = devianceMomentsBySum(m);
    const ChannelMoments series = devianceMoments(m);
    EXPECT_LT(relative(sum.mean, series.mean), 1e-12) << "m = " << m;
    EXPECT_LT(relative(sum.variance, series.variance), 1e-11) << "m = " << m;
  }
}

// Q(a, x) from mpmath's gammainc(a, x, inf, regularized=True).
TEST(FitStatistics, UpperIncompleteGammaMatchesReferenceValues) {
  const double cases[][3] = {
      {0.5, 0.1, 0.65472084601857702},        {1, 1, 0.36787944117144232},
      {2.5, 10, 0.0012497305630313754},       {50, 60, 0.08440668109369183},
      {500, 520, 0.1846911490987436},         {2500, 2400, 0.97834031213463667},
      {5000, 5300, 1.5545115785517565e-5},    {20000, 20500, 0.00022502803564234128},
      {4000, 6000, 7.521840084056463e-167},   {3, 0.001, 0.99999999983345828},
      {1e5, 1.01e5, 0.00080842151292559073},  {400, 900, 8.4546027084538514e-79},
  };
  for (const auto& c : cases) EXPECT_LT(relative(upperIncompleteGamma(c[0], c[1]), c[2]), 1e-9) << c[0] << ", " << c[1];
}

// At large counts the Pearson statistic is chi-square: 1 +/- sqrt(2/dof) per degree of freedom
// and the p-value of the chi-square distribution.
TEST(FitStatistics, PearsonAtLargeCountsIsChiSquare) {
  const std::vector<double> model(400, 1e9);
  const GoodFitExpectation e = goodFitExpectation(model, ObjectiveKind::Pearson, 3, 397.0 * 1.1);
  EXPECT_NEAR(e.perDof, 1.0, 1e-12);
  EXPECT_NEAR(e.perDofSpread, std::sqrt(2.0 / 397), 1e-8);
  EXPECT_LT(relative(e.pValue, upperIncompleteGamma(397 / 2.0, 397 * 1.1 / 2)), 1e-6);
}

TEST(FitStatistics, UndefinedWithoutDegreesOfFreedomOrWithANonPositiveModel) {
  EXPECT_TRUE(std::isnan(goodFitExpectation({1.0, 2.0}, ObjectiveKind::Pearson, 2, 1.0).perDof));
  EXPECT_TRUE(std::isnan(goodFitExpectation({1.0, 0.0, 2.0}, ObjectiveKind::Poisson, 0, 1.0).perDof));
  EXPECT_TRUE(std::isnan(goodFitExpectation({1.0, 2.0, 3.0}, ObjectiveKind::Pearson, 0, std::nan("")).pValue));
}

struct Simulated {
  double mean = 0.0, spread = 0.0;
  double smallPValues = 0.0;  // share of replicas with p < 0.1
  GoodFitExpectation expected;
};

// Replicas of Poisson counts from `model`; with `fitLevel` the model is instead refitted as one
// constant per replica (its maximum-likelihood value, the mean count), one free parameter.
Simulated simulate(const std::vector<double>& model, ObjectiveKind objective, bool fitLevel, int replicas) {
  std::mt19937_64 random(20240611);
  Simulated result;
  double sum = 0.0, squares = 0.0;
  const int parameters = fitLevel ? 1 : 0;
  const double dof = static_cast<double>(model.size()) - parameters;
  for (int r = 0; r < replicas; ++r) {
    std::vector<double> counts;
    for (double m : model) counts.push_back(static_cast<double>(std::poisson_distribution<long>(m)(random)));
    std::vector<double> fitted = model;
    if (fitLevel) {
      double mean = 0.0;
      for (double y : counts) mean += y / static_cast<double>(counts.size());
      fitted.assign(model.size(), mean);
    }
    double statistic = 0.0;
    for (std::size_t j = 0; j < counts.size(); ++j) {
      const double y = counts[j], m = fitted[j];
      statistic += objective == ObjectiveKind::Pearson ? (y - m) * (y - m) / m
                                                      : 2.0 * (m - y + (y > 0.0 ? y * std::log(y / m) : 0.0));
    }
    const GoodFitExpectation e = goodFitExpectation(fitted, objective, parameters, statistic);
    if (e.pValue < 0.1) result.smallPValues += 1.0 / replicas;
    sum += statistic / dof;
    squares += statistic / dof * (statistic / dof);
  }
  result.mean = sum / replicas;
  result.spread = std::sqrt(squares / replicas - result.mean * result.mean);
  result.expected = goodFitExpectation(model, objective, parameters, 0.0);
  return result;
}

// A curve falling from 2 to 0.5 counts per channel, a flat one at 1 and one at 10^3. (Pearson's
// statistic with a fitted level is left out: the level absorbs the 1/m part of its variance, and
// the predicted spread is then an upper bound.)
TEST(FitStatistics, SimulatedStatisticsHaveThePredictedMeanAndSpread) {
  std::vector<double> falling;
  for (int j = 0; j < 300; ++j) falling.push_back(2.0 * std::exp(-std::log(4.0) * j / 299.0));
  struct Case {
    const char* name;
    std::vector<double> model;
    ObjectiveKind objective;
    bool fitLevel;
  };
  const Case cases[] = {
      {"falling, deviance", falling, ObjectiveKind::Poisson, false},
      {"falling, Pearson", falling, ObjectiveKind::Pearson, false},
      {"1 per channel, deviance, level fitted", std::vector<double>(40, 1.0), ObjectiveKind::Poisson, true},
      {"10^3, deviance", std::vector<double>(300, 1e3), ObjectiveKind::Poisson, false},
      {"10^3, Pearson", std::vector<double>(300, 1e3), ObjectiveKind::Pearson, false},
  };
  constexpr int replicas = 6000;
  for (const Case& c : cases) {
    const Simulated s = simulate(c.model, c.objective, c.fitLevel, replicas);
    // Within 4 standard errors of the mean; the spread within 4 % (its own error is about 1.5 %).
    EXPECT_NEAR(s.mean, s.expected.perDof, 4.0 * s.expected.perDofSpread / std::sqrt(replicas)) << c.name;
    EXPECT_NEAR(s.spread / s.expected.perDofSpread, 1.0, 0.04) << c.name;
    // Roughly uniform p-values: 10 % below 0.1 (a binomial error of 0.4 %; the approximation allows more).
    EXPECT_NEAR(s.smallPValues, 0.1, 0.025) << c.name;
  }
}

}  // namespace
}  // namespace kestor
