// What a good fit's goodness-of-fit statistic would read: its mean and spread under the fitted
// model with Poisson counts, and the probability of a value at least as large as the one seen.
#pragma once

#include <vector>

#include "state/run_control.h"

namespace kestor {

struct ChannelMoments {
  double mean = 0.0;
  double variance = 0.0;
};

// Pearson's (y - m)^2 / m for y ~ Poisson(m): mean 1, variance 2 + 1/m.
ChannelMoments pearsonMoments(double m);

// The deviance 2[m - y + y ln(y/m)] for y ~ Poisson(m), by its sum over y up to
// devianceSeriesFrom and by its expansion in 1/m above.
ChannelMoments devianceMoments(double m);
// The sum over y alone, truncated where the probability left out is below 1e-17.
ChannelMoments devianceMomentsBySum(double m);
constexpr double devianceSeriesFrom = 1000.0;

// The regularised upper incomplete gamma function Q(a, x) = Gamma(a, x) / Gamma(a).
double upperIncompleteGamma(double a, double x);

struct GoodFitExpectation {
  double perDof = 0.0;        // expected statistic per degree of freedom; NaN where undefined
  double perDofSpread = 0.0;  // its standard deviation
  double pValue = 0.0;        // P(statistic >= observed)
};

// For the statistic `observedSum` of `objective` over channels with fitted values `model` (all
// positive), after a fit of `freeParameters` parameters.
GoodFitExpectation goodFitExpectation(const std::vector<double>& model, ObjectiveKind objective,
                                      int freeParameters, double observedSum);

}  // namespace kestor
