/*
 * Decides whether member positions form a grid of cells or scattered points. Each axis is tested
 * alone for a common lattice, then the two are combined and the cell count is weighed against the
 * number of members. A grid gets a column and row per member, in the order of the positions;
 * scattered points get their smallest distance instead.
 */
#include "output/position_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestor {
namespace {

struct Axis {
  bool regular = false;
  double origin = 0.0, step = 0.0;
  int count = 0;
};

// The values' lattice: the lowest value and the smallest gap, if every value lies on it.
Axis latticeOf(std::vector<double> values) {
  Axis axis;
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  if (values.empty()) return axis;
  axis.origin = values.front();
  const double span = values.back() - values.front();
  if (values.size() == 1) {
    axis.regular = true;
    axis.count = 1;
    return axis;
  }
  double step = span;
  // For 0, 0.5 and 1.5 the step is 0.5, the values sit at 0, 1 and 3, and the axis counts 4
  // places.
  for (std::size_t i = 1; i < values.size(); ++i) step = std::min(step, values[i] - values[i - 1]);
  // Positions written with a few decimals land on the lattice within rounding.
  const double tolerance = 1e-6 * step;
  // A gap this small against the coordinates is rounding noise; the negated test also turns away
  // NaN.
  if (!(step > 1e-9 * std::max(std::abs(axis.origin), std::abs(values.back())))) return axis;
  for (double v : values) {
    const double k = (v - axis.origin) / step;
    if (std::abs(k - std::round(k)) * step > tolerance) return axis;
  }
  const double cells = std::round(span / step) + 1.0;
  if (cells > 100000.0) return axis;
  axis.regular = true;
  axis.step = step;
  axis.count = static_cast<int>(cells);
  return axis;
}

}  // namespace

PositionGrid positionGrid(const std::vector<MemberPosition>& positions) {
  PositionGrid grid;
  std::vector<double> xs, ys;
  for (const MemberPosition& p : positions) {
    xs.push_back(p.x);
    ys.push_back(p.y);
  }
  const Axis x = latticeOf(xs), y = latticeOf(ys);
  grid.x0 = x.origin;
  grid.y0 = y.origin;
  // Five members on a diagonal span 5 x 5 = 25 cells, above 4 x 5 = 20, so they count as
  // scattered. The product is taken in double because two large counts would overflow int.
  const bool cells = x.regular && y.regular && positions.size() >= 2 &&
                     static_cast<double>(x.count) * y.count <= 4.0 * static_cast<double>(positions.size());
  if (!cells) {
    // Stays infinite for fewer than two members; coinciding members give 0.
    grid.nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < positions.size(); ++i) {
      for (std::size_t j = i + 1; j < positions.size(); ++j) {
        grid.nearest = std::min(grid.nearest, std::hypot(positions[i].x - positions[j].x, positions[i].y - positions[j].y));
      }
    }
    return grid;
  }
  grid.regular = true;
  grid.dx = x.step;
  grid.dy = y.step;
  grid.columns = x.count;
  grid.rows = y.count;
  for (const MemberPosition& p : positions) {
    // Rounding matters, as a quotient just below a whole number would otherwise land one cell too
    // low. The step is 0 for a single value, hence the guard.
    grid.column.push_back(x.step > 0.0 ? static_cast<int>(std::lround((p.x - x.origin) / x.step)) : 0);
    grid.row.push_back(y.step > 0.0 ? static_cast<int>(std::lround((p.y - y.origin) / y.step)) : 0);
  }
  return grid;
}

}  // namespace kestor
