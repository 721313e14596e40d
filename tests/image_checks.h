// Reading rendered pictures back in the drawing tests: pixels of one colour and where they are.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdlib>

namespace kestor::test {

inline bool nearColor(const QColor& pixel, int red, int green, int blue, int tolerance) {
  return std::abs(pixel.red() - red) + std::abs(pixel.green() - green) + std::abs(pixel.blue() - blue) <= tolerance;
}

// Pixels inside `area` whose colour is within `tolerance` (sum of the channel differences) of red, green, blue.
inline int countColor(const QImage& image, const QRect& area, int red, int green, int blue, int tolerance = 90) {
  int count = 0;
  const QRect bounded = area.intersected(image.rect());
  for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
    for (int x = bounded.left(); x <= bounded.right(); ++x) {
      if (nearColor(image.pixelColor(x, y), red, green, blue, tolerance)) ++count;
    }
  }
  return count;
}

inline int countColor(const QImage& image, int red, int green, int blue, int tolerance = 90) {
  return countColor(image, image.rect(), red, green, blue, tolerance);
}

inline int countNonWhite(const QImage& image, const QRect& area) {
  return area.intersected(image.rect()).width() * area.intersected(image.rect()).height() -
         countColor(image, area, 255, 255, 255, 0);
}

// The smallest rectangle inside `area` holding every pixel of the colour (empty if there is none).
inline QRect colorBounds(const QImage& image, const QRect& area, int red, int green, int blue, int tolerance = 90) {
  QRect bounds;
  const QRect bounded = area.intersected(image.rect());
  for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
    for (int x = bounded.left(); x <= bounded.right(); ++x) {
      if (nearColor(image.pixelColor(x, y), red, green, blue, tolerance)) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

}  // namespace kestor::test
