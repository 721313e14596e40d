/*
 * Starts the ensemble sampler from the minimiser's state. Values, errors, limits and covariance
 * are gathered by free parameter in internal order, so one index means the same parameter in every
 * vector; the sampler then gets them with an objective that evaluates batches of points through
 * the minimiser.
 */
#include "fit/posterior_sampling.h"

#include <algorithm>

namespace kestor {

PosteriorChain samplePosterior(TMinuit& minuit, int parameterCount, const McmcRequest& request) {
  PosteriorChain chain;
  chain.seed = request.seed;
  const int d = minuit.GetNumFreePars();
  std::vector<double> start(static_cast<std::size_t>(d));
  chain.parameters.assign(static_cast<std::size_t>(d), -1);
  chain.names.resize(static_cast<std::size_t>(d));
  SamplerBounds bounds;
  bounds.limited.assign(static_cast<std::size_t>(d), false);
  bounds.lower.assign(static_cast<std::size_t>(d), 0.0);
  bounds.upper.assign(static_cast<std::size_t>(d), 0.0);
  std::vector<double> errors(static_cast<std::size_t>(d), 0.0);
  for (int k = 0; k < parameterCount; ++k) {
    std::string name;
    double value = 0, error = 0, lower = 0, upper = 0;
    int internal = 0;
    minuit.mnpout(k, name, value, error, lower, upper, internal);
    // Internal numbers count from 1, and parameters that are not free have none: number 3 fills
    // slot 2.
    if (internal <= 0 || internal > d) continue;
    const auto i = static_cast<std::size_t>(internal - 1);
    start[i] = value;
    chain.parameters[i] = k;
    chain.names[i] = name;
    errors[i] = error;
    // MINUIT reports a parameter without limits as 0 and 0, which fails this test.
    if (upper > lower) {
      bounds.limited[i] = true;
      bounds.lower[i] = lower;
      bounds.upper[i] = upper;
    }
  }
  std::vector<double> covariance(static_cast<std::size_t>(d) * d, 0.0);
  if (d > 0) minuit.mnemat(covariance.data(), d);
  // Without a matrix the parabolic errors spread the start.
  bool any = false;
  // The matrix was filled with zeros, so one that is still all zero counts as absent.
  for (double c : covariance) any = any || c != 0.0;
  if (!any) {
    // Only the diagonal is set, without correlations: an error of 0.2 becomes a variance of 0.04.
    for (int i = 0; i < d; ++i) covariance[static_cast<std::size_t>(i) * d + i] = errors[static_cast<std::size_t>(i)] * errors[static_cast<std::size_t>(i)];
  }
  // A start a hair outside its limits (a parameter at a limit) is moved inside.
  for (int i = 0; i < d; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (!bounds.limited[k]) continue;
    // The margin scales with the width: for limits 0 and 10 it is 1e-8, so a start at 10 moves to
    // 9.99999999.
    const double margin = 1e-9 * (bounds.upper[k] - bounds.lower[k]);
    start[k] = std::clamp(start[k], bounds.lower[k] + margin, bounds.upper[k] - margin);
  }
  SamplerSettings settings;
  settings.samples = request.samples;
  settings.seed = request.seed;
  const BatchObjective f = [&minuit](const std::vector<std::vector<double>>& points) {
    return minuit.EvaluateAt(points);
  };
  chain.run = sampleEnsemble(f, start, covariance, bounds, settings);
  return chain;
}

}  // namespace kestor
