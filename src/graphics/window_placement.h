// Where a new window goes on the screen: where it asked to be if that is free, else the nearest
// free place, never larger than the screen.
#pragma once

#include <vector>

struct WindowRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowRect&) const = default;
};

// `wanted` is shrunk, keeping its proportions, to fit the free `screen` area, then moved inside it.
// If it overlaps a window in `taken`, it goes to the free position nearest to where it asked to be
// (next to or below the windows already there); if the screen has no room left, it is stepped down
// and to the right from its place so that the windows beneath still show their title and left edge.
WindowRect placeWindow(const WindowRect& wanted, const WindowRect& screen, const std::vector<WindowRect>& taken);

// Sizes of windows that go on the screen together, as their frames (the toolkit's window plus
// `decoration`, the frame a window manager adds: width for both sides, height for title and border).
// They are packed without overlap into the free `screen` area, each at the highest free place
// (then leftmost), largest first, keeping clear of `taken`. All are shrunk by one common factor,
// keeping their proportions, as far as needed to fit, but not below `minimumScale` of their size:
// those that do not fit then are placed as placeWindow places a window on a full screen. The answer
// holds the frames, in the order of `wanted`.
struct WindowSize {
  int width = 0, height = 0;
};
std::vector<WindowRect> tileWindows(const std::vector<WindowSize>& wanted, WindowSize decoration,
                                    const WindowRect& screen, const std::vector<WindowRect>& taken,
                                    double minimumScale = 0.45);
