#include "output/fit_statistics.h"

#include <cmath>
#include <numbers>
#include <unsupported/Eigen/SpecialFunctions>

namespace kestor {
namespace {

// (1 + u) ln(1 + u) - u without the cancellation near u = 0, where its series converges fast.
double shiftedEntropy(double u) {
  if (std::abs(u) >= 0.1) return (1.0 + u) * std::log1p(u) - u;
  double sum = 0.0, power = u * u;
  for (int k = 2; k < 40; ++k) {
    const double term = power / (k * (k - 1.0));
    sum += (k % 2 == 0) ? term : -term;
    if (std::abs(term) < 1e-18 * std::abs(sum)) break;
    power *= u;
  }
  return sum;
}

// 2[m - y + y ln(y/m)] = 2 m h((y - m) / m).
double devianceTerm(double y, double m) { return y > 0.0 ? 2.0 * m * shiftedEntropy((y - m) / m) : 2.0 * m; }

// ln y! - [(y + 1/2) ln y - y + ln sqrt(2 pi)], the error of Stirling's formula.
double stirlingError(double y) {
  if (y <= 15.0) return std::lgamma(y + 1.0) - (y + 0.5) * std::log(y) + y - 0.5 * std::log(2.0 * std::numbers::pi);
  const double inverse = 1.0 / y, square = inverse * inverse;
  return inverse * (1.0 / 12 - square * (1.0 / 360 - square * (1.0 / 1260 - square * (1.0 / 1680 - square / 1188))));
}

// Poisson probability of y from its deviance term: ln P(y) = -d/2 - ln sqrt(2 pi y) - stirlingError(y),
// which keeps its precision where y ln m and ln y! are both large.
double poissonProbability(double y, double m, double deviance) {
  if (y == 0.0) return std::exp(-m);
  return std::exp(-0.5 * deviance - stirlingError(y)) / std::sqrt(2.0 * std::numbers::pi * y);
}

}  // namespace

ChannelMoments pearsonMoments(double m) { return {1.0, 2.0 + 1.0 / m}; }

ChannelMoments devianceMomentsBySum(double m) {
  constexpr double leftOut = 1e-17;
  double total = 0.0, first = 0.0, second = 0.0;
  const auto add = [&](double y) {
    const double d = devianceTerm(y, m);
    const double p = poissonProbability(y, m, d);
    total += p;
    first += p * d;
    second += p * d * d;
    return p;
  };
  const double mode = std::floor(m);
  // Upwards: the probability above y is below P(y) r / (1 - r) with r = m / (y + 1) once y + 1 > m.
  for (double y = mode;; ++y) {
    const double p = add(y);
    const double r = m / (y + 1.0);
    if (r < 1.0 && p * r / (1.0 - r) < leftOut) break;
  }
  // Downwards: the probability below y is below P(y) r / (1 - r) with r = y / m.
  for (double y = mode - 1.0; y >= 0.0; --y) {
    const double p = add(y);
    const double r = y / m;
    if (p * r / (1.0 - r) < leftOut) break;
  }
  // Normalised by the sum taken: the rounding of the probabilities cancels.
  const double mean = first / total;
  return {mean, second / total - mean * mean};
}

ChannelMoments devianceMoments(double m) {
  if (m < devianceSeriesFrom) return devianceMomentsBySum(m);
  // The expansion's coefficients come from the exact sums; its next terms, 3.4/m^5 and 72/m^5, are
  // below 1e-13 of the moments from m = 1000 on.
  const double x = 1.0 / m;
  const double mean = 1.0 + x * (1.0 / 6 + x * (1.0 / 6 + x * (19.0 / 60 + x * 9.0 / 10)));
  const double variance = 2.0 + x * (2.0 / 3 + x * (4.0 / 3 + x * (701.0 / 180 + x * 449.0 / 30)));
  return {mean, variance};
}

double upperIncompleteGamma(double a, double x) { return Eigen::numext::igammac(a, x); }

GoodFitExpectation goodFitExpectation(const std::vector<double>& model, ObjectiveKind objective,
                                      int freeParameters, double observedSum) {
  const double undefined = std::nan("");
  GoodFitExpectation expectation{undefined, undefined, undefined};
  const int dof = static_cast<int>(model.size()) - freeParameters;
  if (dof <= 0) return expectation;
  double mean = 0.0, variance = 0.0;
  for (double m : model) {
    if (!(m > 0.0) || !std::isfinite(m)) return expectation;
    const ChannelMoments channel = objective == ObjectiveKind::Poisson ? devianceMoments(m) : pearsonMoments(m);
    mean += channel.mean;
    variance += channel.variance;
  }
  // Fitting p parameters projects the normalised residuals onto a space p dimensions smaller: in
  // the Gaussian limit the sum loses a chi-square of p degrees of freedom, of mean p and variance 2p
  // (and reads chi-square with n - p degrees of freedom, as the dof count says); to first order the
  // same holds at low counts, where the channels' own moments carry what is not Gaussian.
  mean -= freeParameters;
  variance -= 2.0 * freeParameters;
  if (!(mean > 0.0) || !(variance > 0.0)) return expectation;
  expectation.perDof = mean / dof;
  expectation.perDofSpread = std::sqrt(variance) / dof;
  // A gamma distribution of that mean and variance: a sum of many independent non-negative terms,
  // skewed to the right, whose Gaussian limit it reproduces as the chi-square distribution
  // (shape dof/2, scale 2); a normal one would understate the upper tail that the p-value reads.
  const double shape = mean * mean / variance;
  const double scale = variance / mean;
  expectation.pValue = std::isfinite(observedSum) && observedSum >= 0.0
                           ? upperIncompleteGamma(shape, observedSum / scale)
                           : undefined;
  return expectation;
}

}  // namespace kestor
