/*
 * Evaluates f once at x and twice per requested coordinate, then turns the results into difference
 * quotients row by row. usable decides for each side whether it may enter a quotient.
 */
#include "output/numerical_gradient.h"

#include <cmath>
#include <limits>

namespace kestor {
namespace {

// The size test also protects the indexing of the quotients. The centre's own values are not
// tested: where one is NaN, a one-sided quotient is NaN too.
bool usable(const BranchValues& side, const BranchValues& centre) {
  if (side.branch != centre.branch || side.values.size() != centre.values.size()) return false;
  for (double v : side.values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

std::vector<std::vector<double>> numericalGradients(const BranchFunction& f, const std::vector<double>& x,
                                                    const std::vector<int>& indices,
                                                    const std::vector<double>& steps) {
  const BranchValues centre = f(x);
  std::vector<std::vector<double>> rows;
  for (std::size_t r = 0; r < indices.size(); ++r) {
    const auto i = static_cast<std::size_t>(indices[r]);
    const double h = steps[r];
    std::vector<double> point = x;
    point[i] = x[i] + h;
    const BranchValues up = f(point);
    point[i] = x[i] - h;
    const BranchValues down = f(point);
    const bool upUsable = usable(up, centre);
    const bool downUsable = usable(down, centre);
    std::vector<double> row(centre.values.size(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t q = 0; q < row.size(); ++q) {
      if (upUsable && downUsable) {
        // For the value x*x at 3 with h = 0.1 this gives (9.61 - 8.41) / 0.2 = 6; the upper side
        // alone gives (9.61 - 9) / 0.1 = 6.1.
        row[q] = (up.values[q] - down.values[q]) / (2.0 * h);
      } else if (upUsable) {
        row[q] = (up.values[q] - centre.values[q]) / h;
      } else if (downUsable) {
        row[q] = (centre.values[q] - down.values[q]) / h;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace kestor
