// How the members' positions on the sample lie: on a regular grid, drawn as its cells, or
// anywhere, drawn as discs at their places.
#pragma once

#include <vector>

#include "state/run_control.h"

namespace kestor {

struct PositionGrid {
  bool regular = false;
  // A regular grid: the lowest x and y, the steps (0 along a direction with one value), the
  // numbers of columns and rows, and each member's column and row.
  double x0 = 0.0, y0 = 0.0, dx = 0.0, dy = 0.0;
  int columns = 0, rows = 0;
  std::vector<int> column, row;
  // Scattered positions: the smallest distance between two of them.
  double nearest = 0.0;
};

// Regular when, along x and along y, every value lies on the lowest one plus a whole number of the
// smallest gap between two values, and the grid so made has at most four cells per member (fewer
// members on a finer lattice are scattered points, not a map of cells).
PositionGrid positionGrid(const std::vector<MemberPosition>& positions);

}  // namespace kestor
