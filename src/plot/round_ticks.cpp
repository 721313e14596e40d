#include "plot/round_ticks.h"

#include <cmath>

namespace kestor {

std::vector<double> roundTicks(double low, double high, int wanted, int most) {
  const double raw = (high - low) / wanted;
  if (!(raw > 0.0) || !std::isfinite(raw)) return {low};
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double step = 10.0 * magnitude;
  for (double m : {1.0, 2.0, 5.0}) {
    if (m * magnitude >= raw) {
      step = m * magnitude;
      break;
    }
  }
  std::vector<double> ticks;
  // A tick a rounding error below `low` or above `high` still counts as on the range.
  for (double t = std::ceil(low / step - 1e-9) * step;
       t <= high + 1e-9 * step && static_cast<int>(ticks.size()) < most; t += step) {
    ticks.push_back(std::abs(t) < 1e-9 * step ? 0.0 : t);
  }
  return ticks;
}

}  // namespace kestor
