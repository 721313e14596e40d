// What the fit canvas shows first, and how the counts and times are put on its axes.
#pragma once

#include <vector>

class TGaxis;

namespace kestor {

// The channels shown first and in the saved pictures: the fitted range with a small margin on
// each side, within the spectrum.
struct ChannelWindow {
  double first = 0.0;
  double last = 0.0;
};
ChannelWindow visibleChannels(int fitFirst, int fitLast, int channelCount);

// The foot of the count axis, in decades: a fifth of a decade below the smallest positive count
// (below 1 count when there is none).
double countAxisFoot(const std::vector<double>& counts);
// The data curve: log10 of every positive count, the foot for a channel without counts, so that
// it lies on the bottom edge of the pad and never at a count it does not have.
std::vector<double> dataCurve(const std::vector<double>& counts, double foot);

// The time after T0 along the channel axis: channel j is centred at calibration * (j + 0.5) ns
// and T0 lies at t0 ns. False (axis unchanged) without a usable calibration or T0.
bool setTimeAxis(TGaxis& axis, double calibration, double t0);

}  // namespace kestor
