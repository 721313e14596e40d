// Where new windows go on a screen that already shows some.
#include "graphics/window_placement.h"

#include <gtest/gtest.h>

namespace {

// Windows that only touch do not overlap: one ending at x = 610 leaves 610 free for the next.
bool overlap(const WindowRect& a, const WindowRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(WindowPlacement, Cases) {
  const WindowRect screen{0, 30, 1600, 870};  // a panel above
  // The screen ends at x = 1600 and y = 900. A window at 1200, 600 of 600 by 400 would end at
  // 1800, 1000 and so moves to 1000, 500. One of 3200 by 1200 is halved to fit the width. Next to
  // a taken window the shorter free move wins: 400 down beats 600 right, but a window 800 high
  // does not fit below and goes to the side.
  const struct {
    const char* what;
    WindowRect wanted;
    std::vector<WindowRect> taken;
    WindowRect expected;
  } cases[] = {
      {"free place kept", {10, 40, 600, 400}, {}, {10, 40, 600, 400}},
      {"pushed inside the screen", {1200, 600, 600, 400}, {}, {1000, 500, 600, 400}},
      {"above the panel moved below it", {10, 10, 600, 400}, {}, {10, 30, 600, 400}},
      {"too tall: shrunk keeping its proportions", {10, 40, 1200, 1200}, {}, {10, 30, 870, 870}},
      {"too wide and tall", {0, 0, 3200, 1200}, {}, {0, 30, 1600, 600}},
      {"beside the window it would cover", {10, 40, 300, 800}, {{10, 40, 600, 400}}, {610, 40, 300, 800}},
      {"below when that is nearer", {10, 40, 600, 400}, {{10, 40, 600, 400}}, {10, 440, 600, 400}},
      {"below when the side is full",
       {10, 40, 600, 400},
       {{10, 40, 1200, 400}},
       {10, 440, 600, 400}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(placeWindow(c.wanted, screen, c.taken), c.expected) << c.what;
  }
}

// The program's three windows per spectrum, two spectra, all asking for the same places.
TEST(WindowPlacement, WindowsOfSeveralSpectraHideNoneWhileThereIsRoom) {
  const WindowRect screen{0, 0, 3840, 2160};
  std::vector<WindowRect> taken;
  for (int spectrum = 0; spectrum < 2; ++spectrum) {
    for (const WindowRect& wanted : {WindowRect{10, 10, 1200, 800}, WindowRect{300, 600, 600, 400}, WindowRect{1200, 600, 600, 400}}) {
      // Each result joins the taken list, so later windows must avoid all earlier ones. The
      // unchanged width shows that room was found without shrinking.
      const WindowRect placed = placeWindow(wanted, screen, taken);
      EXPECT_EQ(placed.width, wanted.width);
      for (const WindowRect& other : taken) EXPECT_FALSE(overlap(placed, other));
      EXPECT_GE(placed.x, 0);
      EXPECT_LE(placed.x + placed.width, 3840);
      EXPECT_LE(placed.y + placed.height, 2160);
      taken.push_back(placed);
    }
  }
}

TEST(WindowPlacement, AFullScreenStepsNewWindowsSoTheirCornersShow) {
  const WindowRect screen{0, 0, 1000, 800};
  // One window covers the whole screen, so no free place exists. The second window is stepped by
  // 60 both ways, and the third must go further because that corner is now taken.
  std::vector<WindowRect> taken{{0, 0, 1000, 800}};
  const WindowRect second = placeWindow({0, 0, 600, 400}, screen, taken);
  EXPECT_EQ(second, (WindowRect{60, 60, 600, 400}));
  taken.push_back(second);
  const WindowRect third = placeWindow({0, 0, 600, 400}, screen, taken);
  EXPECT_GT(third.x, second.x);
  EXPECT_GT(third.y, second.y);
}

}  // namespace
