// K(t; tau, sigma): a decay starting at t = 0 convolved with a unit-area Gaussian.
// On the early side of the peak (z >= 0) K = 0.5 exp(-t^2 / (2 sigma^2)) erfcx(z), which
// never forms a vanishing erfc or a huge exp(sigma^2 / (2 tau^2)); on the late side erfc(z)
// lies in [1, 2] and K = 0.5 exp(sigma^2 / (2 tau^2) - t / tau) erfc(z) is well conditioned.
#include "model/kernels.h"

#include <cmath>

#include "model/erfcx.h"
#include "model/exact_product.h"

namespace kestor {
namespace {

constexpr double kSqrtTwoPi = 2.5066282746310002;
constexpr double kInverseSqrtTwo = 0.70710678118654752440;
// Below this lifetime (ns) the decay is taken as instantaneous: a Gaussian of weight tau.
constexpr double kShortLifetime = 0.01;

double kernel(double t, double tau, double sigma) {
  if (tau < kShortLifetime) {
    return tau / (kSqrtTwoPi * sigma) * std::exp(-(t * t) / (2.0 * (sigma * sigma)));
  }
  // Two reciprocals instead of four divisions; each product adds at most an ulp.
  const double inverseTau = 1.0 / tau;
  const double inverseSigma = 1.0 / sigma;
  const double z = (sigma * sigma * inverseTau - t) * inverseSigma * kInverseSqrtTwo;
  if (z >= 0.0) {
    // The Gaussian exponent reaches about 700 before K underflows, so its rounding would
    // cost 1e-13; u^2 is carried as g + correction, with the remainders of t / sigma and u * u.
    const double u = t * inverseSigma;
    const double uRemainder = (t - u * sigma - productError(u, sigma, u * sigma)) * inverseSigma;
    const double g = u * u;
    // exp(-g / 2) underflows to 0 there, and an infinite g would turn the correction into NaN.
    if (g > 1500.0) return 0.0;
    const double correction = -0.5 * productError(u, u, g) - u * uRemainder;
    return 0.5 * std::exp(-0.5 * g) * (1.0 + correction) * erfcx(z);
  }
  // Also taken by a lifetime that is not a number, whose z is not a number either.
  const double ratio = sigma * inverseTau;
  return 0.5 * std::exp(0.5 * (ratio * ratio) - t * inverseTau) * std::erfc(z);
}

}  // namespace

double ExpGaussLeft(double x, double t0, double tau, double sigma, double p) {
  return kernel(x - t0 + p, tau, sigma);
}
double ExpGaussRight(double x, double t0, double tau, double sigma, double p) {
  return kernel(t0 - x + p, tau, sigma);
}

}  // namespace kestor
