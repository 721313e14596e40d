// Positions on a regular grid are drawn as its cells; any others as discs at their places.
#include "output/position_grid.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestor {
namespace {

struct GridCase {
  const char* title;
  std::vector<MemberPosition> positions;
  bool regular;
  int columns, rows;
};

TEST(PositionGrid, RegularGridsAreCellsAndOtherPositionsAreNot) {
  const GridCase cases[] = {
      {"3 x 2", {{0, 0}, {1, 0}, {2, 0}, {0, 5}, {1, 5}, {2, 5}}, true, 3, 2},
      {"a hole and any order", {{2, 0.5}, {0, 0}, {0, 0.5}, {2, 0}, {1, 0}}, true, 3, 2},
      {"steps written with decimals", {{0.1, 0}, {0.2, 0}, {0.3, 0}, {0.7, 0}}, true, 7, 1},
      {"one column", {{3, -1}, {3, 1}, {3, 0}}, true, 1, 3},
      {"off the lattice", {{0, 0}, {1, 0}, {2.5, 0}}, false, 0, 0},
      {"a lattice far finer than the members", {{0, 0}, {0.01, 0}, {1, 1}}, false, 0, 0},
  };
  for (const GridCase& c : cases) {
    const PositionGrid grid = positionGrid(c.positions);
    EXPECT_EQ(grid.regular, c.regular) << c.title;
    if (!c.regular) continue;
    EXPECT_EQ(grid.columns, c.columns) << c.title;
    EXPECT_EQ(grid.rows, c.rows) << c.title;
  }
  // Each member knows its cell.
  const PositionGrid grid = positionGrid({{2, 0.5}, {0, 0}, {1, 0}});
  EXPECT_EQ(grid.column, (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(grid.row, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(grid.dy, 0.5);
  // Scattered positions know how close the closest two lie, for the size of their discs.
  EXPECT_DOUBLE_EQ(positionGrid({{0, 0}, {1, 0}, {2.5, 0}, {2.5, 0.6}}).nearest, 0.6);
}

}  // namespace
}  // namespace kestor
