/*
 * Works out the canvas view from the fit range and the counts: the channel window, the bottom of
 * the logarithmic count axis, the curve drawn on it and the time axis. dataCurve needs the foot
 * that countAxisFoot gives for the same counts, or empty channels leave the bottom edge.
 */
#include "plot/fit_view.h"

#include <algorithm>
#include <cmath>

#include "graphics/TGaxis.h"

namespace kestor {

namespace {

constexpr double marginShare = 0.03;  // of the fitted range, on each side
constexpr double footDecades = 0.2;

}  // namespace

ChannelWindow visibleChannels(int fitFirst, int fitLast, int channelCount) {
  const int low = std::min(fitFirst, fitLast), high = std::max(fitFirst, fitLast);
  // 100 .. 1100 gets 30 channels on each side; 100 .. 120 would get 1 and is raised to 2.
  const double margin = std::max(2.0, std::round(marginShare * (high - low)));
  const double lastChannel = std::max(channelCount - 1, 0);
  ChannelWindow window{std::max(low - margin, 0.0), std::min(high + margin, lastChannel)};
  // An empty window, as from a fit range beyond the spectrum, becomes the whole spectrum, at least
  // 0 .. 1.
  if (!(window.first < window.last)) window = {0.0, std::max(lastChannel, 1.0)};
  return window;
}

double countAxisFoot(const std::vector<double>& counts) {
  double lowest = 0.0;
  bool any = false;
  for (double count : counts) {
    if (count > 0.0 && (!any || count < lowest)) {
      lowest = count;
      any = true;
    }
  }
  // A smallest positive count of 10 gives 0.8.
  return (any ? std::log10(lowest) : 0.0) - footDecades;
}

std::vector<double> dataCurve(const std::vector<double>& counts, double foot) {
  std::vector<double> curve(counts.size());
  std::transform(counts.begin(), counts.end(), curve.begin(),
                 [foot](double count) { return count > 0.0 ? std::log10(count) : foot; });
  return curve;
}

bool setTimeAxis(TGaxis& axis, double calibration, double t0) {
  if (!(calibration > 0.0) || !std::isfinite(calibration) || !std::isfinite(t0)) return false;
  // Solves the channel centre formula for T0: with 0.05 ns per channel and T0 at 5 ns, the zero
  // lies at 5 / 0.05 - 0.5 = 99.5.
  axis.SetLinearMapping(t0 / calibration - 0.5, calibration);
  axis.SetTitle("time after T0 (ns)");
  return true;
}

}  // namespace kestor
