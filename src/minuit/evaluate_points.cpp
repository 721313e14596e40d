// The objective at many given points side by side: what a sampler of the objective needs.
#include <exception>
#include <limits>

#include "minuit/minuit_core.h"

namespace kestor::minuit {

std::vector<double> evaluateAt(Core& c, const std::vector<std::vector<double>>& points) {
  const int count = static_cast<int>(points.size());
  std::vector<double> values(points.size(), std::numeric_limits<double>::infinity());
  if (count == 0) return values;
  // Each point writes its own value only: any thread count gives the same values.
  c.evaluator().forEachProbe(count, [&](int i, Scratch& s) {
    const auto k = static_cast<std::size_t>(i);
    try {
      const double f = c.evaluator().atExternal(s, points[k]);
      values[k] = f == kNonFiniteValue ? std::numeric_limits<double>::infinity() : f;
    } catch (const std::exception&) {
      ++s.calls;
    }
  });
  return values;
}

}  // namespace kestor::minuit
