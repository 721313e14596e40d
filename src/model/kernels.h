// One exponential decay convolved with one Gaussian, at one time: the innermost operation of a fit.
#pragma once

#include <vector>

#include "model/vector_math.h"

namespace kestor {

// The ordinary kernel, decay towards later times; time argument t = x - t0 + p.
// Integrates to tau over x. Pure and allocation-free. Below 0.01 ns a lifetime is taken as a
// Gaussian of weight tau, unless `exactShort` (the nodes of a lifetime distribution, which must
// follow the closed form down to 1e-4 sigma).
double ExpGaussLeft(double x, double t0, double tau, double sigma, double p, bool exactShort = false);
// The mirrored kernel, decay towards earlier times; time argument t = t0 - x + p.
double ExpGaussRight(double x, double t0, double tau, double sigma, double p, bool exactShort = false);

// The room the batched kernel works in; reused from call to call, owned by one thread. `path` picks
// the vector instructions (the widest by default; a test sets the narrower one to compare).
struct KernelWork {
  std::vector<double> t, z, argument, value, gaussian, scaled;
  std::vector<int> channel, region;
  VectorPath path = detectedVectorPath();
  // Room for `channels` channels in every array (they only grow).
  void reserveChannels(int channels);
};

// One term over many channels: sum[j] += factor * K(t_j) for j < n, with t_j = x[j] - t0 + p
// (or t0 - x[j] + p when mirrored), each value the product of factor and the kernel exactly as
// ExpGaussLeft/Right form it except that exp and erfc come from the vector library (a few ulps).
// Terms of the early side whose value stays below `negligible` are left out (0: none is).
struct KernelTerm {
  double factor, tau, sigma, position;
  bool exactShort;  // as for ExpGaussLeft
};
void addKernelTerm(const double* x, int n, double t0, bool mirrored, const KernelTerm& term,
                   double negligible, KernelWork& work, double* sum);

// The same over consecutive channels in ascending order, h apart (x[j] = x[0] + j h up to rounding),
// as the fitted range of a spectrum is: each region's channels are found by bisection instead of
// channel by channel, and the early side's negligible channels are never visited. Where erfc is
// needed the values have addKernelTerm's bits; where exp alone is, they follow a recurrence over
// the channels and lie within a few ulps of the exponent's size of them. h <= 0 (or inputs that
// are not finite) take addKernelTerm.
void addKernelTermOnChannels(const double* x, int n, double h, double t0, bool mirrored, const KernelTerm& term,
                             double negligible, KernelWork& work, double* sum);

// Whether the kernel takes the lifetime as a Gaussian of weight tau (see ExpGaussLeft).
bool kernelIsGaussian(double tau, double sigma, bool exactShort);

// The same kernels averaged over the channel [x - h/2, x + h/2] (h > 0): from K' = G - K / tau,
// the integral of K over [a, b] is tau (Phi(b / sigma) - Phi(a / sigma)) - tau (K(b) - K(a)).
double ExpGaussChannelLeft(double x, double t0, double tau, double sigma, double p, double h, bool exactShort);
double ExpGaussChannelRight(double x, double t0, double tau, double sigma, double p, double h, bool exactShort);
// Phi(b / sigma) - Phi(a / sigma) for a <= b, from the tail on the side of both (no cancellation
// of values near 1).
double gaussianShare(double a, double b, double sigma);

// Whether the batched kernel uses 4-wide AVX2 instructions on this processor (else 2-wide SSE2).
bool kernelUsesAvx2();

}  // namespace kestor
