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
  // Batched by region: the late side where exp alone is needed, the late side that needs erfc
  // too, and the early side (exp of the Gaussian exponent, then erfcx).
  const std::size_t room = static_cast<std::size_t>(n) + 4;
  if (work.argument.size() < 3 * room) {
    work.argument.resize(3 * room);
    work.z.resize(3 * room);
    work.value.resize(3 * room);
    work.channel.resize(3 * room);
  }
  double* argument[3] = {work.argument.data(), work.argument.data() + room, work.argument.data() + 2 * room};
  double* zs[3] = {work.z.data(), work.z.data() + room, work.z.data() + 2 * room};
  double* value[3] = {work.value.data(), work.value.data() + room, work.value.data() + 2 * room};
  int* channel[3] = {work.channel.data(), work.channel.data() + room, work.channel.data() + 2 * room};
  enum { ExpOnly, WithErfc, Early };
  int count[3] = {0, 0, 0};
  for (int j = 0; j < n; ++j) {
    const double t = mirrored ? t0 - x[j] + p : x[j] - t0 + p;
    const double z = (sigma * sigma * inverseTau - t) * inverseSigma * kInverseSqrtTwo;
    if (z >= 0.0) {
      // The Gaussian exponent reaches about 700 before K underflows, so its rounding would
      // cost 1e-13; u^2 is carried as g + correction, with the remainders of t / sigma and u * u.
      const double u = t * inverseSigma;
      const double g = u * u;
      // exp(-g / 2) underflows to 0 beyond 1500, where an infinite g would also turn the
      // correction into NaN; a value below `negligible` is left out.
      if (g > 1500.0 || g > negligibleSquare) continue;
      const double uRemainder = (t - u * sigma - productError(u, sigma, u * sigma)) * inverseSigma;
      const double correction = -0.5 * productError(u, u, g) - u * uRemainder;
      const int k = count[Early]++;
      argument[Early][k] = -0.5 * g;
      zs[Early][k] = z;
      value[Early][k] = 1.0 + correction;
      channel[Early][k] = j;
    } else {
      const int region = z <= kErfcIsTwo ? ExpOnly : WithErfc;
      const int k = count[region]++;
      argument[region][k] = offset - t * inverseTau;
      zs[region][k] = z;
      channel[region][k] = j;
    }
  }
  const VectorPath path = work.path;
  vectorExp(argument[ExpOnly], count[ExpOnly], value[ExpOnly], path);
  for (int k = 0; k < count[ExpOnly]; ++k) sum[channel[ExpOnly][k]] += factor * (0.5 * value[ExpOnly][k] * 2.0);
  vectorExpErfc(argument[WithErfc], zs[WithErfc], count[WithErfc], value[WithErfc], path);
  for (int k = 0; k < count[WithErfc]; ++k) sum[channel[WithErfc][k]] += factor * (0.5 * value[WithErfc][k]);
  // The early side's exp and erfcx go into the room of the late side's values, used up by now.
  double* gaussian = value[ExpOnly];
  double* scaledErfc = value[WithErfc];
  vectorExp(argument[Early], count[Early], gaussian, path);
  erfcxNonNegativeArray(zs[Early], count[Early], scaledErfc, path);
  for (int k = 0; k < count[Early]; ++k) {
    const double kernelValue = 0.5 * gaussian[k] * value[Early][k] * scaledErfc[k];
    sum[channel[Early][k]] += factor * kernelValue;
  }
}

}  // namespace kestor
