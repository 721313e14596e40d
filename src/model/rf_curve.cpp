/*
 * Samples each spectrum's resolution function over a window fitted to its Gaussians and measures
 * the full width at half maximum from the samples. computeRfCurve fills the time axis, the curve
 * of each Gaussian and their sum, then calls sampledFwhm on that sum. The two print functions run
 * it for all spectra: printInitialRf on the start values, which it saves or restores first, and
 * printFinalRf on what reportResolutionFunction has stored.
 */
#include "model/rf_curve.h"

#include <algorithm>
#include <cmath>

#include "model/model_evaluator.h"
#include "model/resolution_function.h"

namespace kestor {
namespace {

constexpr double sqrtTwoPi = 2.5066282746310002;

// Linear interpolation of the time where the curve crosses `half` between samples a and b.
double crossing(const RfCurve& c, int a, int b, double half) {
  // Each time is weighted by the other sample's distance from half. With 0.6 at 1.0 ns, 0.3 at 1.1
  // ns and half 0.5, the result is (1.0 * 0.2 + 1.1 * 0.1) / 0.3 = 1.033 ns. The callers pass an a
  // strictly above half, so the divisor is not zero.
  const double da = std::fabs(half - c.total[a]);  // positive: sample a lies above half
  const double db = std::fabs(half - c.total[b]);
  return (c.time[a] * db + c.time[b] * da) / (da + db);
}

}  // namespace

double sampledFwhm(const RfCurve& c) {
  constexpr int last = RfCurve::points - 1;
  double maximum = 0.0;
  int top = -1;
  for (int i = 0; i < RfCurve::points; ++i) {
    if (c.total[i] > maximum) {
      maximum = c.total[i];
      top = i;
    }
  }
  if (top < 0) return 0.0;
  // Both walks start at the maximum and stop at the first sample not above half. A second peak
  // beyond a dip below half therefore does not widen the result.
  const double half = maximum / 2.0;
  // Where the half maximum is not reached inside the window, the edge sample stands in for it.
  int j = top;
  while (j <= last && c.total[j] > half) ++j;
  // The sample at top is itself above half, so j has moved at least one step and j - 1 is a valid
  // index.
  const double right = j > last ? c.time[last] : crossing(c, j - 1, j, half);
  j = top;
  while (j >= 0 && c.total[j] > half) --j;
  const double left = j < 0 ? c.time[0] : crossing(c, j + 1, j, half);
  return right - left;
}

void computeRfCurve(ResolutionFunction& rf, int s) {
  RfCurve& curve = rf.curve[s];
  const int n = rf.gaussianCount;
  // Widths come from rf.fwhm, not from rf.sigma, so a change to the sigmas alone does not show in
  // the curve.
  auto sigma = [&](int g) { return rf.fwhm[s][g] / fwhmPerSigma; };
  auto position = [&](int g) {
    if (rf.model == 1) return g == 0 ? rf.dt[s] : -rf.dt[s];
    return rf.position[s][g];
  };
  auto weight = [&](int g) { return rf.model == 3 ? rf.weight[s][g] : 0.5; };

  double lower = 0.0;
  double upper = 0.0;
  if (rf.model == 1) {
    // Half of DT, although the Gaussians sit at +DT and -DT.
    const double widest = std::max(sigma(0), sigma(1));
    upper = 3.0 * widest + std::fabs(rf.dt[s]) / 2.0;
    lower = -3.0 * widest - std::fabs(rf.dt[s]) / 2.0;
  } else if (rf.model == 2) {
    const double widest = std::max(sigma(0), sigma(1));
    upper = std::max(position(0), position(1)) + 3.0 * widest;
    lower = std::min(position(0), position(1)) - 3.0 * widest;
  } else {
    double squares = 0.0;
    double highest = position(0);
    double lowest = position(0);
    for (int g = 0; g < n; ++g) {
      squares += std::pow(sigma(g), 2.0);
      highest = std::max(highest, position(g));
      lowest = std::min(lowest, position(g));
    }
    // The root of the summed squares is at least the largest sigma, so the margin covers three
    // sigmas of every Gaussian. Sigmas of 0.3 and 0.4 ns give a spread of 0.5 and a margin of 1.5
    // ns.
    const double spread = std::sqrt(squares);
    upper = highest + 3.0 * spread;
    lower = lowest - 3.0 * spread;
  }

  // The last sample lies one step short of the upper end.
  const double step = (upper - lower) / RfCurve::points;
  curve.perGaussian.resize(n);
  for (int i = 0; i < RfCurve::points; ++i) {
    const double t = lower + i * step;
    curve.time[i] = t;
    curve.total[i] = 0.0;
  }
  for (int g = 0; g < n; ++g) {
    const double sg = sigma(g);
    const double pg = position(g);
    const double wg = weight(g);
    for (int i = 0; i < RfCurve::points; ++i) {
      const double t = curve.time[i];
      const double value =
          wg / (sg * sqrtTwoPi) * std::exp(-std::pow(t - pg, 2.0) / (2.0 * std::pow(sg, 2.0)));
      curve.perGaussian[g][i] = value;
    }
  }
  for (int i = 0; i < RfCurve::points; ++i) {
    double total = 0.0;
    for (int g = 0; g < n; ++g) total += curve.perGaussian[g][i];
    curve.total[i] = total;
  }
  curve.totalFwhm = sampledFwhm(curve);
}

void printInitialRf(MemberData& state) {
  ResolutionFunction& rf = state.rf;
  // The first call saves the start widths and DT; later calls put them back, because the RF report
  // overwrites both with fitted values.
  if (rf.startFwhm.empty()) {
    rf.startFwhm = rf.fwhm;
    rf.startDt = rf.dt;
  } else {
    rf.fwhm = rf.startFwhm;
    rf.dt = rf.startDt;
  }
  // Refreshes position and weight from the parameter vector; computeRfCurve reads them for models
  // 2 and 3, but not the widths, which were settled above.
  prepareModel(state, state.parameters.value.data());
  for (int s = 0; s < state.spectrumCount; ++s) {
    computeRfCurve(state.rf, s);
    state.out.both("spectrum %d initial RF total FWHM: %10.6lf ns\n", s + 1, state.rf.curve[s].totalFwhm);
  }
  state.out.both("\n");
}

void printFinalRf(MemberData& state) {
  for (int s = 0; s < state.spectrumCount; ++s) {
    computeRfCurve(state.rf, s);
    state.out.both("spectrum %d RF total FWHM: %10.6lf ns\n", s + 1, state.rf.curve[s].totalFwhm);
  }
  state.out.both("\n");
}

}  // namespace kestor
