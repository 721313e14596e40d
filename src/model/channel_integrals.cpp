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
    addKernelTermOnChannels(work.edge.data(), n + 1, h, t0, mirrored, term, negligible, kernelWork,
                            work.kernelSum.data());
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
  const int edgeCount = n + 1;
  for (const ChannelIntegralWork::Gaussian& g : work.gaussians) {
    const double scale = kInverseSqrtTwo / g.sigma;
    const double offset = mirrored ? t0 + g.position : g.position - t0;
    const double sign = mirrored ? -1.0 : 1.0;
    // Only the edges whose tail can matter: erfc(z) < exp(-z^2) for z >= 1, so beyond this z a
    // tail times the weight stays below the negligible (and erfc vanishes beyond kErfcVanishes).
    // The edges lie h apart, so those with |t| below the bound are one run, widened by two edges
    // on either side against rounding; the others' tails are 0.
    double reach = kErfcVanishes;
    const double weight = std::fabs(g.weight);
    if (negligible > 0.0 && weight > 0.0 && weight > 2.0 * negligible) {
      reach = std::min(reach, std::max(1.0, std::sqrt(std::log(weight / (2.0 * negligible)))));
    }
    const double span = reach / scale;  // the largest |t| kept
    // t at edge e is offset + sign (edge[0] + e h); |t| < span between these edges.
    const double from = sign > 0.0 ? (-span - offset - edge[0]) / h : (offset - edge[0] - span) / h;
    const double to = from + 2.0 * span / h;
    int lowest = 0;
    int end = edgeCount;
    // A time zero or position that is not a finite number takes every edge (and gives NaN).
    if (std::isfinite(from) && std::isfinite(to)) {
      lowest = static_cast<int>(std::clamp(std::floor(from) - 2.0, 0.0, static_cast<double>(edgeCount)));
      end = static_cast<int>(std::clamp(std::ceil(to) + 3.0, 0.0, static_cast<double>(edgeCount)));
    }
    if (lowest >= end) continue;
    for (int e = lowest; e < end; ++e) z[e] = std::min(std::fabs(offset + sign * edge[e]) * scale, kErfcVanishes);
    vectorErfc(z + lowest, end - lowest, tail + lowest, kernelWork.path);
    for (int e = 0; e < lowest; ++e) tail[e] = 0.0;
    for (int e = end; e < edgeCount; ++e) tail[e] = 0.0;
    // A channel with both edges outside the run has a share of 0 (it cannot straddle t = 0).
    const int firstChannel = std::max(0, lowest - 1);
    const int endChannel = std::min(n, end);
    for (int j = firstChannel; j < endChannel; ++j) {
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
