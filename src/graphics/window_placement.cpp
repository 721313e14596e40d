/*
 * Fits a requested rectangle onto the screen in stages: shrink and clamp, then, if that place is
 * taken, a search over candidate corners, and a diagonal step when the search finds nothing.
 * Distances are measured from the clamped place, not from the raw request. It works on its
 * arguments alone.
 */
#include "graphics/window_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Strict comparisons let windows share an edge: one spanning x 0 to 100 and another starting at x
// 100 do not overlap, so the edge-touching candidates below can count as free.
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
  placed.width = std::max(placed.width, 1);
  placed.height = std::max(placed.height, 1);
  // A 1600 by 800 request on an 800 by 600 screen gives min(1, 0.5, 0.75) = 0.5, hence 800 by 400;
  // the 1.0 keeps small windows from growing.
  const double scale = std::min({1.0, double(screen.width) / placed.width, double(screen.height) / placed.height});
  if (scale < 1.0) {
    placed.width = std::max(1, static_cast<int>(std::floor(placed.width * scale)));
    placed.height = std::max(1, static_cast<int>(std::floor(placed.height * scale)));
  }
  placed.x = std::clamp(placed.x, screen.x, screen.x + screen.width - placed.width);
  placed.y = std::clamp(placed.y, screen.y, screen.y + screen.height - placed.height);
  if (isFree(placed, taken)) return placed;

  // Free places touch the screen's edges or the windows already there.
  std::vector<int> xs{screen.x, screen.x + screen.width - placed.width, placed.x};
  std::vector<int> ys{screen.y, screen.y + screen.height - placed.height, placed.y};
  for (const WindowRect& t : taken) {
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
      // Equal distances go to the topmost, then leftmost place, so the order of `taken` cannot
      // change the result.
      if (distance < best || (distance == best && std::make_pair(y, x) < std::make_pair(chosen.y, chosen.x))) {
        best = distance;
        chosen = candidate;
      }
    }
  }
  if (best != std::numeric_limits<long>::max()) return chosen;

  // No room: step past every window that starts at or beyond this place.
  int steps = 1;
  // With windows starting at 0,0 and 30,30 and this one at 0,0, steps becomes 3 and the offset 90.
  for (const WindowRect& t : taken) {
    if (t.x >= placed.x && t.y >= placed.y) ++steps;
  }
  placed.x = std::min(placed.x + steps * cascadeStep, screen.x + screen.width - placed.width);
  placed.y = std::min(placed.y + steps * cascadeStep, screen.y + screen.height - placed.height);
  return placed;
}
