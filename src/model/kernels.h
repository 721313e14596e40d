// One exponential decay convolved with one Gaussian, at one time: the innermost operation of a fit.
#pragma once

namespace kestor {

// The ordinary kernel, decay towards later times; time argument t = x - t0 + p.
// Integrates to tau over x. Pure and allocation-free.
double ExpGaussLeft(double x, double t0, double tau, double sigma, double p);
// The mirrored kernel, decay towards earlier times; time argument t = t0 - x + p.
double ExpGaussRight(double x, double t0, double tau, double sigma, double p);

}  // namespace kestor
