/*
 * Finds places for window frames on a screen, one at a time or as a group. Both ways rely on the
 * fact that a free place can be slid until it touches a screen edge or another window, so only
 * positions built from those edges are tested. A single window takes the candidate nearest to its
 * wish, or a cascaded place if none is free. A group is packed at ever smaller scales until all of
 * it fits or the minimum is reached, and the leftovers then go through the single-window path.
 */
#include "graphics/window_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Strict comparisons let frames touch: one spanning 0 to 100 does not overlap one starting at 100.
// The candidates below lie flush against other windows and depend on this.
bool overlaps(const WindowRect& a, const WindowRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool inside(const WindowRect& r, const WindowRect& screen) {
  return r.x >= screen.x && r.y >= screen.y && r.x + r.width <= screen.x + screen.width &&
         r.y + r.height <= screen.y + screen.height;
}

bool isFree(const WindowRect& r, const std::vector<WindowRect>& taken) {
  return std::none_of(taken.begin(), taken.end(), [&](const WindowRect& t) { return overlaps(r, t); });
}

const int cascadeStep = 30;

}  // namespace

WindowRect placeWindow(const WindowRect& wanted, const WindowRect& screen, const std::vector<WindowRect>& taken) {
  WindowRect placed = wanted;
  // At least one pixel each way, so the divisions below never divide by zero.
  placed.width = std::max(placed.width, 1);
  placed.height = std::max(placed.height, 1);
  // The tighter direction decides for both: 2000 x 1000 on a 1000 x 800 screen gives min(1, 0.5,
  // 0.8) = 0.5, hence 1000 x 500.
  const double scale = std::min({1.0, double(screen.width) / placed.width, double(screen.height) / placed.height});
  if (scale < 1.0) {
    placed.width = std::max(1, static_cast<int>(std::floor(placed.width * scale)));
    placed.height = std::max(1, static_cast<int>(std::floor(placed.height * scale)));
  }
  // Must follow the shrinking: clamp needs its upper bound not to be below the lower one, which
  // holds once the frame is no larger than the screen.
  placed.x = std::clamp(placed.x, screen.x, screen.x + screen.width - placed.width);
  placed.y = std::clamp(placed.y, screen.y, screen.y + screen.height - placed.height);
  if (isFree(placed, taken)) return placed;

  // Free places touch the screen's edges or the windows already there.
  std::vector<int> xs{screen.x, screen.x + screen.width - placed.width, placed.x};
  std::vector<int> ys{screen.y, screen.y + screen.height - placed.height, placed.y};
  for (const WindowRect& t : taken) {
    // For each window: aligned with its left edge, just right of it, and just left of it. The next
    // line does the same vertically.
    xs.insert(xs.end(), {t.x, t.x + t.width, t.x - placed.width});
    ys.insert(ys.end(), {t.y, t.y + t.height, t.y - placed.height});
  }
  long best = std::numeric_limits<long>::max();
  WindowRect chosen = placed;
  for (int y : ys) {
    for (int x : xs) {
      const WindowRect candidate{x, y, placed.width, placed.height};
      if (!inside(candidate, screen) || !isFree(candidate, taken)) continue;
      const long dx = x - placed.x, dy = y - placed.y;
      const long distance = dx * dx + dy * dy;
      // Squared distances order the same as real ones. On a tie the higher, then the more leftward
      // place wins, so the result does not depend on the order of the taken windows.
      if (distance < best || (distance == best && std::make_pair(y, x) < std::make_pair(chosen.y, chosen.x))) {
        best = distance;
        chosen = candidate;
      }
    }
  }
  if (best != std::numeric_limits<long>::max()) return chosen;

  // No room: step past every window that starts at or beyond this place.
  int steps = 1;
  for (const WindowRect& t : taken) {
    // With the place at 0,0 and windows at 0,0 and 30,30, steps becomes 3 and the new place is
    // 90,90, unless the screen's edge stops it earlier.
    if (t.x >= placed.x && t.y >= placed.y) ++steps;
  }
  placed.x = std::min(placed.x + steps * cascadeStep, screen.x + screen.width - placed.width);
  placed.y = std::min(placed.y + steps * cascadeStep, screen.y + screen.height - placed.height);
  return placed;
}

namespace {

// The highest, then leftmost, free place of a w x h frame, or false.
bool highestFreePlace(int w, int h, const WindowRect& screen, const std::vector<WindowRect>& taken, WindowRect& found) {
  // Right and bottom edges suffice here, since a highest and leftmost frame cannot slide further
  // up or left.
  std::vector<int> xs{screen.x}, ys{screen.y};
  for (const WindowRect& t : taken) {
    xs.push_back(t.x + t.width);
    ys.push_back(t.y + t.height);
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  for (int y : ys) {
    for (int x : xs) {
      const WindowRect candidate{x, y, w, h};
      // Both lists are sorted and y is the outer loop, so the first hit is already the answer.
      if (inside(candidate, screen) && isFree(candidate, taken)) {
        found = candidate;
        return true;
      }
    }
  }
  return false;
}

// Packs every window at `scale`; false when one finds no free place (then `placed` is partial).
bool pack(const std::vector<WindowSize>& wanted, const std::vector<size_t>& order, double scale,
          WindowSize decoration, const WindowRect& screen, std::vector<WindowRect> taken,
          std::vector<WindowRect>& placed, std::vector<bool>& fitted) {
  placed.assign(wanted.size(), WindowRect{});
  fitted.assign(wanted.size(), false);
  bool all = true;
  for (size_t i : order) {
    // Only the window itself shrinks; the decoration keeps its size. At scale 0.5, 800 x 600 with
    // a 10 x 30 decoration becomes 410 x 330.
    const int w = std::max(1, static_cast<int>(std::floor(wanted[i].width * scale))) + decoration.width;
    const int h = std::max(1, static_cast<int>(std::floor(wanted[i].height * scale))) + decoration.height;
    WindowRect found;
    if (highestFreePlace(w, h, screen, taken, found)) {
      placed[i] = found;
      fitted[i] = true;
      // The list is this call's own copy, so the next scale starts again from the windows that
      // were there before.
      taken.push_back(found);
    } else {
      // Packing goes on after a miss, as a smaller window may still fit. The corner is where
      // placeWindow will later start from.
      placed[i] = WindowRect{screen.x, screen.y, w, h};
      all = false;
    }
  }
  return all;
}

}  // namespace

std::vector<WindowRect> tileWindows(const std::vector<WindowSize>& wanted, WindowSize decoration,
                                    const WindowRect& screen, const std::vector<WindowRect>& taken,
                                    double minimumScale) {
  if (wanted.empty()) return {};
  std::vector<size_t> order(wanted.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Indices are sorted, not sizes, so results can be stored in the caller's order. Equal areas
  // keep that order too.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const auto area = [&](size_t i) { return static_cast<long>(wanted[i].width) * wanted[i].height; };
    return area(a) > area(b);
  });
  std::vector<WindowRect> placed;
  std::vector<bool> fitted;
  // Shrinking in steps of 3 % finds a scale within 3 % of the largest that fits.
  double scale = 1.0;
  // Packing comes before the scale test, so the minimum itself is tried once, and the arrays hold
  // the result of the last scale used.
  while (!pack(wanted, order, scale, decoration, screen, taken, placed, fitted) && scale > minimumScale) {
    scale = std::max(minimumScale, scale * 0.97);
  }
  // What does not fit even at the smallest scale is stepped over the others, inside the screen.
  std::vector<WindowRect> shown = taken;
  // All fitted frames are entered first, so that each leftover is placed with regard to every one
  // of them.
  for (size_t i : order) {
    if (fitted[i]) shown.push_back(placed[i]);
  }
  for (size_t i : order) {
    if (fitted[i]) continue;
    placed[i] = placeWindow(placed[i], screen, shown);
    // Entered at once, so the next leftover is stepped past this one as well.
    shown.push_back(placed[i]);
  }
  return placed;
}
