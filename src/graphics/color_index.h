// Colour indices of the classic ROOT palette, as used by the plots, turned into RGB.
#pragma once

struct RgbColor {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const RgbColor&) const = default;
};

// Indices the program uses: 0 white, 1 black, 2 red, 3 green, 4 blue, 5 yellow, 6 magenta, 7 cyan,
// 8 dark green, 9 dark blue, 632 red, 920 light grey. Any other index is drawn black.
RgbColor colorFromIndex(int index);
