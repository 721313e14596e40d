// The command MCMC: samples the posterior density exp(-objective/2) of the free parameters, flat
// within their limits, from the minimiser's current point and covariance, the objective's calls side
// by side on the minimiser's threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fit/ensemble_sampler.h"
#include "input/command_words.h"
#include "minuit/TMinuit.h"

namespace kestor {

struct PosteriorChain {
  std::uint64_t seed = 0;
  std::vector<int> parameters;   // parameter index (0-based) of each free parameter, internal order
  std::vector<std::string> names;  // the minimiser's names of them
  SamplerRun run;
};

// The minimiser's parameters 0 .. parameterCount-1 are read; its state is left as it was.
PosteriorChain samplePosterior(TMinuit& minuit, int parameterCount, const McmcRequest& request);

}  // namespace kestor
