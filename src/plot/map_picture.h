// The map of one quantity over the sample: each member's value in a colour of a sequential palette
// that colour-blind readers read in order (viridis: dark blue for the lowest, yellow for the
// highest), at the member's position, with a colour bar in the quantity's unit. Members on a
// regular grid are its cells; other positions are discs. Members whose fit did not converge are
// grey with a cross.
#pragma once

#include <cstddef>

#include "output/position_grid.h"
#include "output/trend_series.h"

class QPainter;

namespace kestor {

struct RgbColor8 {
  int red, green, blue;
};

// The palette at a share 0 ... 1 of the bar (clamped).
RgbColor8 mapColor(double share);

// The page in points and the PNG's resolution.
inline constexpr int mapWidthPoints = 480;
inline constexpr int mapHeightPoints = 400;
inline constexpr int mapDotsPerInch = 144;

// Paints quantity `quantity` of the series onto a painter whose window is the page in points.
void paintMap(QPainter& painter, const TrendSeries& series, std::size_t quantity, const PositionGrid& grid);

}  // namespace kestor
