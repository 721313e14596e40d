#include "model/channel_integrals.h"

namespace kestor {

void addChannelIntegrals(const double* x, int n, double h, double t0, bool mirrored, const ModelTerm* terms,
                         int count, double negligible, KernelWork& kernelWork, ChannelIntegralWork& work,
                         double* sum) {
  if (n <= 0) return;
  const std::size_t edges = static_cast<std::size_t>(n) + 1;
  work.edge.resize(edges);
  work.kernelSum.assign(edges, 0.0);
  work.share.resize(edges);
  for (int j = 0; j < n; ++j) work.edge[j] = x[j] - 0.5 * h;
  work.edge[n] = x[n - 1] + 0.5 * h;
  // Each term adds tau / h (G share - K(b) + K(a)); the kernel values at the edges are summed term
  // by term, the Gaussian shares once per Gaussian with the terms' weights added up.
  work.gaussians.clear();
  for (int i = 0; i < count; ++i) {
    const ModelTerm& t = terms[i];
    if (t.factor == 0.0) continue;
    const double weight = t.factor * t.lifetime / h;
    bool found = false;
    for (ChannelIntegralWork::Gaussian& g : work.gaussians) {
      if (g.sigma == t.sigma && g.position == t.position) {
        g.weight += weight;
        found = true;
        break;
      }
    }
    if (!found) work.gaussians.push_back({t.sigma, t.position, weight});
    if (kernelIsGaussian(t.lifetime, t.sigma, t.distributed)) continue;
    const KernelTerm term{weight, t.lifetime, t.sigma, t.position, t.distributed};
    addKernelTerm(work.edge.data(), n + 1, t0, mirrored, term, negligible, kernelWork, work.kernelSum.data());
  }
  const double* k = work.kernelSum.data();
  // Ordinary: t rises over the channel, the integral is share - (K(b) - K(a)) with a the lower edge;
  // mirrored: t falls, a is the upper edge.
  if (mirrored) {
    for (int j = 0; j < n; ++j) sum[j] += k[j + 1] - k[j];
  } else {
    for (int j = 0; j < n; ++j) sum[j] += k[j] - k[j + 1];
  }
  for (const ChannelIntegralWork::Gaussian& g : work.gaussians) {
    for (int j = 0; j < n; ++j) {
      const double low = mirrored ? t0 - work.edge[j + 1] + g.position : work.edge[j] - t0 + g.position;
      sum[j] += g.weight * gaussianShare(low, low + h, g.sigma);
    }
  }
}

}  // namespace kestor
