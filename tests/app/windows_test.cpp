// The windows of an interactive run on a virtual display without a window manager: the two-spectrum
// example's six windows lie inside the screen without overlapping, stay readable, and show their
// pictures as soon as they are open, without being moved; then q ends the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

bool haveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Window {
  std::string title;
  Rect frame;   // with what a window manager adds around it: the window itself without one
  Rect client;  // what the program paints
};

// The program's windows in the tree xwininfo -root -tree prints: `"title": ("kestor" "kestor")  WxH+x+y  +X+Y`,
// each inside the child of the root window (five spaces in) that holds it, its frame.
std::vector<Window> programWindows(const std::string& tree) {
  const std::string clientMark = "\": (\"kestor\" \"kestor\")";
  std::vector<Window> windows;
  Rect frame;
  std::istringstream lines(tree);
  for (std::string line; std::getline(lines, line);) {
    // The last two words: WxH+x+y (or with '-') and +X+Y, the place on the root window.
    std::istringstream words(line);
    std::string word, size, place;
    while (words >> word) {
      size = place;
      place = word;
    }
    Rect rect;
    char tail = 0;
    if (std::sscanf(size.c_str(), "%dx%d", &rect.width, &rect.height) != 2 ||
        std::sscanf(place.c_str(), "+%d+%d%c", &rect.x, &rect.y, &tail) != 2) {
      continue;
    }
    if (line.rfind("     0x", 0) == 0) frame = rect;
    const std::size_t mark = line.find(clientMark);
    const std::size_t open = line.find('"');
    if (mark != std::string::npos && open < mark) windows.push_back({line.substr(open + 1, mark - open - 1), frame, rect});
  }
  return windows;
}

// A screen dump of xwd: a big-endian header, a colour table, then rows of pixels.
struct Screen {
  int width = 0, height = 0;
  std::vector<std::array<std::uint8_t, 3>> pixels;
  const std::array<std::uint8_t, 3>& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool readXwd(const std::string& bytes, Screen& screen, std::string& error) {
  if (bytes.size() < 100) {
    error = "too short for a header";
    return false;
  }
  const auto word = [&](size_t i) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
  };
  const std::uint32_t headerSize = word(0), width = word(4), height = word(5), byteOrder = word(7);
  const std::uint32_t bitsPerPixel = word(11), bytesPerLine = word(12), colors = word(19);
  const std::uint32_t masks[3] = {word(14), word(15), word(16)};
  if (word(2) != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32)) {
    error = "not a true-colour picture";
    return false;
  }
  const size_t start = headerSize + 12 * colors;
  if (bytes.size() < start + static_cast<size_t>(bytesPerLine) * height) {
    error = "fewer rows than the header says";
    return false;
  }
  screen.width = static_cast<int>(width);
  screen.height = static_cast<int>(height);
  screen.pixels.resize(static_cast<size_t>(width) * height);
  const size_t step = bitsPerPixel / 8;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + start + y * bytesPerLine + x * step;
      std::uint32_t value = 0;
      for (size_t b = 0; b < step; ++b) {
        value |= std::uint32_t(p[byteOrder == 0 ? b : step - 1 - b]) << (8 * b);
      }
      for (int c = 0; c < 3; ++c) {
        int shift = 0;
        while (shift < 32 && ((masks[c] >> shift) & 1u) == 0) ++shift;
        screen.pixels[y * width + x][c] = static_cast<std::uint8_t>((value & masks[c]) >> shift);
      }
    }
  }
  return true;
}

// Shares of black and of white pixels inside a window.
struct Paint {
  double black = 0, white = 0;
};

Paint paintOf(const Screen& screen, const Rect& w) {
  long black = 0, white = 0, all = 0;
  for (int y = std::max(0, w.y); y < std::min(screen.height, w.y + w.height); ++y) {
    for (int x = std::max(0, w.x); x < std::min(screen.width, w.x + w.width); ++x) {
      const auto& p = screen.at(x, y);
      black += p[0] < 16 && p[1] < 16 && p[2] < 16;
      white += p[0] > 240 && p[1] > 240 && p[2] > 240;
      ++all;
    }
  }
  return all == 0 ? Paint{} : Paint{double(black) / all, double(white) / all};
}

struct Session {
  int status = -1;
  std::string tree, log;
  Screen screen;
  std::string screenError;
};

// Runs the two-spectrum example with windows on a virtual screen of width x height, under the
// window manager `manager` if one is named, takes the
// window tree and a screen dump once the program says how to end, then presses q.
Session runOnScreen(int width, int height, const std::string& manager) {
  kestor::test::TempDir dir;
  const std::filesystem::path example = kestor::test::copyExample(dir, "two-spectra");
  const std::string script = R"(
cd "$1"
if [ -n "$3" ]; then
  "$3" > /dev/null 2>&1 &
  sleep 1
fi
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$2" > log.txt 2>&1 &
program=$!
i=0
while [ $i -lt 600 ] && ! grep -q "windows stay open" log.txt; do
  kill -0 $program 2> /dev/null || break
  sleep 0.05; i=$((i + 1))
done
sleep 0.2
xwininfo -root -tree > tree.txt
xwd -root -silent > screen.xwd
xdotool mousemove 5 5 key q
i=0
while [ $i -lt 100 ] && kill -0 $program 2> /dev/null; do sleep 0.05; i=$((i + 1)); done
kill $program 2> /dev/null
wait $program
echo $? > status.txt
)";
  kestor::test::writeFile(dir / "session.sh", script);
#if defined(__SANITIZE_ADDRESS__)
  // The X11 platform's own libraries (loaded and let go by Qt) leave allocations the leak checker
  // can no longer name; the program's leaks are checked by every other program test.
  const std::string leaks = "ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\" ";
#else
  const std::string leaks;
#endif
  const std::string command = leaks + "timeout -k 5 90 xvfb-run -a -s '-screen 0 " + std::to_string(width) + "x" +
                              std::to_string(height) + "x24' sh '" + (dir / "session.sh").string() + "' '" +
                              example.string() + "' '" KESTOR_BINARY "' '" + manager + "' > /dev/null 2>&1";
  Session session;
  std::system(command.c_str());
  const auto read = [](const std::filesystem::path& file) {
    return std::filesystem::exists(file) ? kestor::test::readFile(file) : std::string();
  };
  const std::string status = read(example / "status.txt");
  if (!status.empty()) session.status = std::stoi(status);
  session.tree = read(example / "tree.txt");
  session.log = read(example / "log.txt");
  if (!readXwd(read(example / "screen.xwd"), session.screen, session.screenError)) session.screen = {};
  return session;
}

bool overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

struct Display {
  int width, height;
  const char* manager;  // "" for none
};

void PrintTo(const Display& d, std::ostream* out) {
  *out << d.width << "x" << d.height << " " << (*d.manager ? d.manager : "bare");
}

class WindowsOnScreen : public testing::TestWithParam<Display> {};

TEST_P(WindowsOnScreen, TileInsideTheScreenAndPaintAtOnce) {
#if defined(__SANITIZE_THREAD__)
  // Qt's X11 event thread and HarfBuzz hand their data over with synchronisation of their own, which
  // the sanitizer cannot see in libraries not built with it; the release and AddressSanitizer builds
  // run this test.
  GTEST_SKIP() << "real windows are not tested under ThreadSanitizer";
#endif
  const Display display = GetParam();
  for (const char* tool : {"xvfb-run", "xwininfo", "xwd", "xdotool", display.manager}) {
    if (*tool != '\0' && !haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  const int width = display.width, height = display.height;
  const Session session = runOnScreen(width, height, display.manager);
  EXPECT_EQ(session.status, 0) << session.log;
  const std::vector<Window> windows = programWindows(session.tree);
  ASSERT_EQ(windows.size(), 6u) << session.tree;
  ASSERT_EQ(session.screen.width, width) << session.screenError;
  ASSERT_EQ(session.screen.height, height);
  for (size_t i = 0; i < windows.size(); ++i) {
    const Window& w = windows[i];
    // The whole frame with its title bar on the screen.
    EXPECT_GE(w.frame.x, 0) << w.title;
    EXPECT_GE(w.frame.y, 0) << w.title;
    EXPECT_LE(w.frame.x + w.frame.width, width) << w.title;
    EXPECT_LE(w.frame.y + w.frame.height, height) << w.title;
    // Readable: at least 45 % of the asked size, 1200 x 800 for the fit windows, 600 x 400 for the others.
    const bool fit = w.title.rfind("spectrum-", 0) == 0;
    EXPECT_GE(w.client.width, fit ? 540 : 270) << w.title;
    EXPECT_GE(w.client.height, fit ? 360 : 180) << w.title;
    for (size_t j = i + 1; j < windows.size(); ++j) {
      EXPECT_FALSE(overlap(w.frame, windows[j].frame)) << w.title << " / " << windows[j].title;
    }
    // A painted window is mostly white paper with dark lines and text; an unpainted one is black.
    const Paint paint = paintOf(session.screen, w.client);
    EXPECT_LT(paint.black, 0.2) << w.title << " is not painted";
    EXPECT_GT(paint.white, 0.5) << w.title;
    EXPECT_LT(paint.white, 0.995) << w.title << " shows nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowsOnScreen,
                         testing::Values(Display{1366, 768, ""}, Display{1920, 1080, ""},
                                         Display{1366, 768, "openbox"}, Display{1920, 1080, "openbox"}),
                         [](const auto& info) {
                           const Display& d = info.param;
                           return std::to_string(d.width) + "x" + std::to_string(d.height) +
                                  (*d.manager != '\0' ? std::string("_") + d.manager : std::string("_bare"));
                         });

}  // namespace
