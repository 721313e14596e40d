// Placeholder: the accurate kernels replace it.
#include "model/kernels.h"

#include <cmath>

namespace kestor {
namespace {

double kernel(double t, double tau, double sigma) {
  if (tau < 0.01) {
    return tau / (2.5066282746310002 * sigma) * std::exp(-t * t / (2.0 * sigma * sigma));
  }
  const double z = (sigma * sigma / tau - t) / (1.4142135623730951 * sigma);
  return 0.5 * std::exp(sigma * sigma / (2.0 * tau * tau) - t / tau + std::log(std::erfc(z)));
}

}  // namespace

double ExpGaussLeft(double x, double t0, double tau, double sigma, double p) {
  return kernel(x - t0 + p, tau, sigma);
}
double ExpGaussRight(double x, double t0, double tau, double sigma, double p) {
  return kernel(t0 - x + p, tau, sigma);
}

}  // namespace kestor
