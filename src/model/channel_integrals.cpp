#include "model/channel_integrals.h"

#include <algorithm>
#include <cmath>

#include "model/vector_math.h"

namespace kestor {

void addChannelIntegrals(const double* x, int n, double h, double t0, bool mirrored, const ModelTerm* terms,
                         int count, double negligible, KernelWork& kernelWork, ChannelIntegralWork& work,
                         double* sum) {
  if (n <= 0) return;
  const std::size_t edges = static_cast<std::size_t>(n) + 1;
  work.edge.resize(edges);
  work.kernelSum.assign(edges, 0.0);
  work.zero.assign(edges, 0.0);
  work.z.resize(edges);
  work.tail.resize(edges);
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
  // The Gaussian's tail beyond |t| at every edge, batched; a channel's share is the difference of
  // the tails on the side of both edges (no values near 1 subtracted), or 1 less both tails.
  constexpr double kInverseSqrtTwo = 0.70710678118654752440;
  // erfc is 0 in double precision beyond 27.3: the clamp keeps the vector function in its range.
  constexpr double kErfcVanishes = 27.5;
  double* z = work.z.data();
  double* tail = work.tail.data();
  const double* edge = work.edge.data();
  for (const ChannelIntegralWork::Gaussian& g : work.gaussians) {
    const double scale = kInverseSqrtTwo / g.sigma;
    const double offset = mirrored ? t0 + g.position : g.position - t0;
    const double sign = mirrored ? -1.0 : 1.0;
    for (std::size_t e = 0; e < edges; ++e) z[e] = std::min(std::fabs(offset + sign * edge[e]) * scale, kErfcVanishes);
    vectorExpErfc(work.zero.data(), z, n + 1, tail, kernelWork.path);
    for (int j = 0; j < n; ++j) {
      // The channel's lower and upper times.
      const int lowEdge = mirrored ? j + 1 : j;
      const int highEdge = mirrored ? j : j + 1;
      const double low = offset + sign * edge[lowEdge];
      const double high = offset + sign * edge[highEdge];
      const double share = low >= 0.0   ? 0.5 * (tail[lowEdge] - tail[highEdge])
                           : high <= 0.0 ? 0.5 * (tail[highEdge] - tail[lowEdge])
                                         : 1.0 - 0.5 * (tail[lowEdge] + tail[highEdge]);
      sum[j] += g.weight * share;
    }
  }
}

}  // namespace kestor
