// K(t; tau, sigma): a decay starting at t = 0 convolved with a unit-area Gaussian.
// On the early side of the peak (z >= 0) K = 0.5 exp(-t^2 / (2 sigma^2)) erfcx(z), which
// never forms a vanishing erfc or a huge exp(sigma^2 / (2 tau^2)); on the late side erfc(z)
// lies in [1, 2] and K = 0.5 exp(sigma^2 / (2 tau^2) - t / tau) erfc(z) is well conditioned.
#include "model/kernels.h"

#include <cmath>
#include <limits>

#include "model/erfcx.h"
#include "model/exact_product.h"
#include "model/vector_math.h"

namespace kestor {
namespace {

constexpr double kSqrtTwoPi = 2.5066282746310002;
constexpr double kInverseSqrtTwo = 0.70710678118654752440;
// Below this lifetime (ns) the decay is taken as instantaneous: a Gaussian of weight tau.
constexpr double kShortLifetime = 0.01;
// At and below this z, erfc(z) is 2 in double precision: the late side needs exp alone.
constexpr double kErfcIsTwo = -6.0;

double gaussianKernel(double t, double tau, double sigma) {
  return tau / (kSqrtTwoPi * sigma) * std::exp(-(t * t) / (2.0 * (sigma * sigma)));
}

// The early side, z >= 0.
double earlyKernel(double t, double inverseSigma, double sigma, double z) {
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

double kernel(double t, double tau, double sigma) {
  if (tau < kShortLifetime) return gaussianKernel(t, tau, sigma);
  // Two reciprocals instead of four divisions; each product adds at most an ulp.
  const double inverseTau = 1.0 / tau;
  const double inverseSigma = 1.0 / sigma;
  const double z = (sigma * sigma * inverseTau - t) * inverseSigma * kInverseSqrtTwo;
  if (z >= 0.0) return earlyKernel(t, inverseSigma, sigma, z);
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

bool kernelUsesAvx2() { return vectorMathUsesAvx2(); }

void addKernelTerm(const double* x, int n, double t0, bool mirrored, const KernelTerm& term,
                   double negligible, KernelWork& work, double* sum) {
  const double tau = term.tau;
  const double sigma = term.sigma;
  const double p = term.position;
  const double factor = term.factor;
  if (!(tau >= kShortLifetime)) {
    // Short lifetimes and a lifetime that is not a number: the scalar kernel, channel by channel.
    for (int j = 0; j < n; ++j) sum[j] += factor * kernel(mirrored ? t0 - x[j] + p : x[j] - t0 + p, tau, sigma);
    return;
  }
  const double inverseTau = 1.0 / tau;
  const double inverseSigma = 1.0 / sigma;
  const double ratio = sigma * inverseTau;
  const double offset = 0.5 * (ratio * ratio);
  // The early side is bounded by exp(-u^2 / 2): beyond this u^2 the value stays below `negligible`.
  const double negligibleSquare = negligible > 0.0 && factor > 0.0
                                      ? 2.0 * std::log(factor / negligible)
                                      : std::numeric_limits<double>::infinity();
  // The late side, batched: first the channels that need exp alone, then those that need erfc too.
  const std::size_t room = static_cast<std::size_t>(n) + 4;
  if (work.argument.size() < 2 * room) {
    work.argument.resize(2 * room);
    work.z.resize(2 * room);
    work.value.resize(2 * room);
    work.channel.resize(2 * room);
  }
  double* argument = work.argument.data();
  double* z = work.z.data();
  int* channel = work.channel.data();
  int expOnly = 0;
  int withErfc = 0;
  double* argumentErfc = argument + room;
  double* zErfc = z + room;
  int* channelErfc = channel + room;
  for (int j = 0; j < n; ++j) {
    const double t = mirrored ? t0 - x[j] + p : x[j] - t0 + p;
    const double zj = (sigma * sigma * inverseTau - t) * inverseSigma * kInverseSqrtTwo;
    if (zj >= 0.0) {
      const double u = t * inverseSigma;
      if (u * u > negligibleSquare) continue;
      sum[j] += factor * earlyKernel(t, inverseSigma, sigma, zj);
    } else if (zj <= kErfcIsTwo) {
      argument[expOnly] = offset - t * inverseTau;
      channel[expOnly++] = j;
    } else {
      argumentErfc[withErfc] = offset - t * inverseTau;
      zErfc[withErfc] = zj;
      channelErfc[withErfc++] = j;
    }
  }
  double* value = work.value.data();
  vectorExp(argument, expOnly, value);
  for (int k = 0; k < expOnly; ++k) sum[channel[k]] += factor * (0.5 * value[k] * 2.0);
  double* valueErfc = value + room;
  vectorExpErfc(argumentErfc, zErfc, withErfc, valueErfc);
  for (int k = 0; k < withErfc; ++k) sum[channelErfc[k]] += factor * (0.5 * valueErfc[k]);
}

}  // namespace kestor
