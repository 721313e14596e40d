// The pen of a graph's line: palette colour, width and ROOT line style.
#pragma once

#include <QPen>
#include <algorithm>

#include "graphics/color_index.h"

inline QPen linePen(int color, int width, int style) {
  const RgbColor rgb = colorFromIndex(color);
  QPen pen(QColor(rgb.red, rgb.green, rgb.blue), std::max(width, 1));
  switch (style) {
    case 2: pen.setStyle(Qt::DashLine); break;
    case 3: pen.setStyle(Qt::DotLine); break;
    case 4: pen.setStyle(Qt::DashDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
  }
  return pen;
}
