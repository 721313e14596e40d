// The model as the mean of every term over each channel instead of its value at the channel's
// centre (the command INTEGRATE): the exact integral of the exponential-Gaussian kernel over the
// channel, from its values and those of the Gaussian's distribution function at the channel edges.
#pragma once

#include <vector>

#include "model/kernels.h"
#include "state/model_records.h"

namespace kestor {

// Room of the integrated channel loop, reused from call to call, owned by one thread.
struct ChannelIntegralWork {
  std::vector<double> edge, kernelSum, z, tail;
  struct Gaussian {
    double sigma, position, weight;
  };
  std::vector<Gaussian> gaussians;
};

// sum[j] += the mean over channel j (centre x[j], width h) of the terms, ordinary (t = x - t0 + p)
// or mirrored (t = t0 - x + p); the channels must be consecutive, h apart. The kernels at the n + 1
// edges come from the batched kernel (`negligible` as there); the Gaussian part is summed per
// Gaussian, for all the decays it convolves at once.
void addChannelIntegrals(const double* x, int n, double h, double t0, bool mirrored, const ModelTerm* terms,
                         int count, double negligible, KernelWork& kernelWork, ChannelIntegralWork& work,
                         double* sum);

}  // namespace kestor
