// Where new windows go on a screen that already shows some.
#include "graphics/window_placement.h"

#include <gtest/gtest.h>

namespace {

// The comparisons are strict, so rectangles that only share an edge do not overlap: {10, 40, 600,
// 400} ends at x = 610, and {610, 40, 300, 800} beside it counts as clear.
bool overlap(const WindowRect& a, const WindowRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(WindowPlacement, Cases) {
  // The usable area ends at x = 1600 and y = 30 + 870 = 900. A 600 x 400 window asked for at
  // 1200,600 is therefore pushed back to 1600 - 600 = 1000 and 900 - 400 = 500, and a 1200 x 1200
  // one shrinks by 870 / 1200 to 870 x 870.
  const WindowRect screen{0, 30, 1600, 870};  // a panel above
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
  // The taken window of the last three cases decides the direction. Below a 600 x 400 window is a
  // move of 400 against 600 to its side, so below wins; a window 800 high would end at 440 + 800 =
  // 1240, past 900, and goes beside. With a taken width of 1200 the side would end at 1210 + 600 =
  // 1810, past 1600.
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
      const WindowRect placed = placeWindow(wanted, screen, taken);
      // Room has to be made by moving the window, not by shrinking it.
      EXPECT_EQ(placed.width, wanted.width);
      for (const WindowRect& other : taken) EXPECT_FALSE(overlap(placed, other));
      EXPECT_GE(placed.x, 0);
      EXPECT_LE(placed.x + placed.width, 3840);
      EXPECT_LE(placed.y + placed.height, 2160);
      // Added only after the checks, or the window would be compared with itself; the next call
      // needs it to keep clear of this one.
      taken.push_back(placed);
    }
  }
}

TEST(WindowPlacement, AFullScreenStepsNewWindowsSoTheirCornersShow) {
  const WindowRect screen{0, 0, 1000, 800};
  // One window covers the whole screen, so no place without overlap exists and the stepping has to
  // take over.
  std::vector<WindowRect> taken{{0, 0, 1000, 800}};
  const WindowRect second = placeWindow({0, 0, 600, 400}, screen, taken);
  EXPECT_EQ(second, (WindowRect{60, 60, 600, 400}));
  // The third request is the same as the second, so only this entry in the list can make it step
  // further right and down.
  taken.push_back(second);
  const WindowRect third = placeWindow({0, 0, 600, 400}, screen, taken);
  EXPECT_GT(third.x, second.x);
  EXPECT_GT(third.y, second.y);
}

// The program's windows for `spectra` spectra, in the order they are made: fit, RF, residuals.
std::vector<WindowSize> programWindows(int spectra) {
  // The order matters to the callers: they take frame 0 as a fit window and frame 1 as the RF
  // window of the same spectrum.
  std::vector<WindowSize> sizes;
  sizes.reserve(3 * spectra);
  for (int s = 0; s < spectra; ++s) {
    sizes.push_back({1200, 800});
    sizes.push_back({600, 400});
    sizes.push_back({600, 400});
  }
  return sizes;
}

void expectTiled(const std::vector<WindowRect>& frames, const WindowRect& screen, const std::vector<WindowRect>& taken,
                 const char* what) {
  for (size_t i = 0; i < frames.size(); ++i) {
    const WindowRect& f = frames[i];
    EXPECT_GE(f.x, screen.x) << what << " " << i;
    EXPECT_GE(f.y, screen.y) << what << " " << i;
    EXPECT_LE(f.x + f.width, screen.x + screen.width) << what << " " << i;
    EXPECT_LE(f.y + f.height, screen.y + screen.height) << what << " " << i;
    // Starting at i + 1 checks each pair once, which is enough because overlap is symmetric.
    for (size_t j = i + 1; j < frames.size(); ++j) EXPECT_FALSE(overlap(f, frames[j])) << what << " " << i << "/" << j;
    for (const WindowRect& t : taken) EXPECT_FALSE(overlap(f, t)) << what << " " << i;
  }
}

TEST(WindowTiling, ScreensOfEverySize) {
  const struct {
    const char* what;
    int spectra;
    WindowRect screen;
    WindowSize decoration;
    // It includes the decoration: 942 with a decoration 2 wide leaves 940 of the 1200 asked for,
    // and the laptop's 672 is a factor of 0.56.
    int fitWidth;  // of the first fit window's frame
  } cases[] = {
      {"one spectrum, full size", 1, {0, 0, 1920, 1080}, {0, 0}, 1200},
      {"two spectra on a laptop", 2, {0, 0, 1366, 768}, {0, 0}, 672},
      {"two spectra, full HD, with frames", 2, {0, 27, 1920, 1053}, {2, 29}, 942},
      {"two spectra on a 4K screen", 2, {0, 0, 3840, 2160}, {0, 0}, 1200},
  };
  for (const auto& c : cases) {
    const std::vector<WindowRect> frames = tileWindows(programWindows(c.spectra), c.decoration, c.screen, {});
    // The frames are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(frames.size(), 3u * c.spectra) << c.what;
    expectTiled(frames, c.screen, {}, c.what);
    EXPECT_EQ(frames[0].width, c.fitWidth) << c.what;
    EXPECT_EQ(frames[0].x, c.screen.x) << c.what;
    EXPECT_EQ(frames[0].y, c.screen.y) << c.what;
    // One factor for all: the RF window stays half as wide as the fit window.
    EXPECT_NEAR(frames[1].width - c.decoration.width, (frames[0].width - c.decoration.width) / 2.0, 1.0) << c.what;
  }
}

TEST(WindowTiling, KeepsClearOfWindowsAlreadyShown) {
  const WindowRect screen{0, 0, 1920, 1080};
  const std::vector<WindowRect> taken{{0, 0, 700, 500}};
  const std::vector<WindowRect> frames = tileWindows(programWindows(1), {0, 0}, screen, taken);
  expectTiled(frames, screen, taken, "beside a shown window");
}

TEST(WindowTiling, TooManyForTheScreenStayReadableAndInside) {
  const WindowRect screen{0, 0, 1366, 768};
  // Even at 45 % the eighteen windows need about 1.75 million pixels and the screen has about 1.05
  // million, so overlap is unavoidable and only the edges and the smallest widths are checked.
  const std::vector<WindowRect> frames = tileWindows(programWindows(6), {0, 0}, screen, {});
  ASSERT_EQ(frames.size(), 18u);
  for (const WindowRect& f : frames) {
    EXPECT_GE(f.x, 0);
    EXPECT_GE(f.y, 0);
    EXPECT_LE(f.x + f.width, 1366);
    EXPECT_LE(f.y + f.height, 768);
  }
  EXPECT_GE(frames[0].width, 540);  // 45 % of 1200
  EXPECT_GE(frames[1].width, 270);
}

}  // namespace
