// The mean positron lifetime of the diffusion trapping model in closed form, to check the series.
//
// Positrons start uniformly over the sample: the fraction eta in the grain-boundary layer, where
// they are trapped at once, the rest in spherical grains of radius R. In a grain the free density
// n obeys D lap n - (lambdaB + KV) n = dn/dt with the surface condition D dn/dr = -(alfa D / R) n,
// whose eigenvalues are the roots beta of beta cot beta + alfa - 1 = 0. Integrating over all time
// turns the equation into D lap N - lambda N = -n0 (lambda = lambdaB + KV, N the time integral),
// solved by N = n0 / lambda + A sinh(r / L) / r with L = sqrt(D / lambda). With z = R / L and
// g = z coth z - 1, the fraction of grain-born positrons that reaches the boundary is
//   p = 3 alfa g / (z^2 (g + alfa)),
// and each one spends on average tauFree = (1 - p) / lambda free. So
//   f = eta + (1 - eta) p            positrons annihilating in the grain boundary (lifetime tauD),
//   (1 - eta) tauFree KV              positrons trapped in vacancy clusters (lifetime tauV),
// and the mean lifetime is (1 - eta) tauFree (1 + KV tauV) + f tauD. Without vacancy clusters
// (KV = 0) every positron not trapped at the boundary annihilates free, so the mean lifetime is
// (1 - f) tau_f + f tau_gb with tau_f = tauB and tau_gb = tauD.
#pragma once

#include <cmath>

#include "model/dtm_series.h"

namespace kestor::test {

inline double closedFormMeanLifetime(const DtmSeriesInput& in) {
  const double lambda = 1.0 / in.tauB + in.KV;
  // D+ in cm^2/s and R in nm: D / R^2 = 1e5 D / R^2 per ns.
  const double z = in.R * std::sqrt(lambda / (1e5 * in.diffusionCoefficient));
  const double g = z / std::tanh(z) - 1.0;
  const double reached = 3.0 * in.alfa * g / (z * z * (g + in.alfa));
  const double tauFree = (1.0 - reached) / lambda;
  const double f = in.eta + (1.0 - in.eta) * reached;
  return (1.0 - in.eta) * tauFree * (1.0 + in.KV * in.tauV) + f * in.tauD;
}

// A coarse grain with a huge trapping parameter (alfa = 900), whose series needs 101
// free-positron components both in the evaluation and in the listing: the shares of the terms fall
// off only as the square of the root up to the root alfa.
struct LongSeriesCase {
  double tauB = 0.16, tauD = 0.3, R = 1000.0, roD = 3000.0, tauV = 0.1, KV = 0.0;
  double delta = 1.0, diffusionCoefficient = 1.0, nuD = 3e-4;
};

// A grain of a centimetre with a slow diffusion: its series would need more than the 100000 terms
// a series may have.
struct TooManyComponentsCase {
  double tauB = 0.16, tauD = 0.3, R = 1e7, roD = 3000.0, tauV = 0.1, KV = 0.0;
  double delta = 1.0, diffusionCoefficient = 0.1, nuD = 3e-4;
};

}  // namespace kestor::test
