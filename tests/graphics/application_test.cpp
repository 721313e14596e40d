// The application object in its own processes: display choice, batch mode, event loop, locale.
// Each case re-runs this test program as a helper (GraphicsHelper.Run) in a controlled environment.
#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "graphics/TApplication.h"
#include "graphics/TCanvas.h"
#include "graphics/TGraph.h"
#include "graphics/TLegend.h"
#include "test_support.h"

namespace {

// The status stays -1 if the shell could not be started, so that case cannot pass for a successful
// exit.
struct Outcome {
  int status = -1;
  std::string output;
};

Outcome runShell(const std::string& command) {
  Outcome outcome;
  // Standard error is merged into the output, so a failing test shows the helper's error messages
  // too.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return outcome;
  std::array<char, 4096> buffer;
  size_t got;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) outcome.output.append(buffer.data(), got);
  // The pipe has been read to its end by now, so the child cannot be stuck writing to a full pipe
  // while pclose waits for it.
  const int raw = pclose(pipe);
  // A death by signal is reported as a shell does it: signal 9 gives 137.
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return outcome;
}

// Runs the helper `mode` under `environment` (words for env(1)), killed after 30 s. The canvases
// paint without OpenGL; without Qt's GL integration no GL driver is loaded on a real display, whose
// allocations the leak checker cannot attribute once the driver is unloaded at exit.
Outcome runHelper(const std::string& mode, const std::string& environment, const std::string& wrapper = "") {
  // Resolved here because inside the shell command /proc/self would be another process.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // env stands inside the wrapper, so its words have the last say over the DISPLAY that xvfb-run
  // sets. The filter limits the helper to one test; without it the helper would run the cases
  // below and start helpers of its own.
  return runShell(wrapper + " env " + environment + " QT_XCB_GL_INTEGRATION=none KESTOR_GRAPHICS_HELPER=" + mode +
                  " timeout -k 5 30 '" + self + "' --gtest_filter=GraphicsHelper.Run");
}

bool haveXvfb() { return std::system("command -v xvfb-run > /dev/null 2>&1") == 0; }

// The outer limit of 60 s is longer than the helper's 30 + 5 s, so a hanging helper is ended by
// its own timeout first. The screen is smaller than the 2400 x 1600 canvas of the drag test, which
// relies on that.
const char* const xvfb = "timeout -k 5 60 xvfb-run -a -s '-screen 0 1920x1200x24'";

// ---- the helper side ----

void drawSomething(TCanvas& canvas, TGraph& graph) {
  // The graph is the caller's, so it still exists when the canvas is painted after this function
  // has returned.
  const double x[] = {0.0, 1.0, 2.0};
  const double y[] = {1.0, 3.0, 2.0};
  graph = TGraph(3, x, y);
  graph.SetLineColor(2);
  // Both canvases may exist before the first drawing, so the target has to be selected before
  // Draw.
  canvas.cd();
  graph.Draw("AL");
  canvas.Update();
}

// Finds the window by the canvas name, so names must be unique within a helper. Returns null if no
// window has that name.
QWidget* windowOf(const TCanvas& canvas) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == canvas.GetName()) return widget;
  }
  return nullptr;
}

// Delivers one left-button event at a point in window coordinates. A release carries no held
// buttons, because Qt reports the buttons as they are after the event. Pending events are handled
// before returning, so the next step sees their effect.
void press(QWidget* window, QEvent::Type type, QPoint at) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, window->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(window, &event);
  QApplication::processEvents();
}

void drag(QWidget* window, QPoint from, QPoint to) {
  press(window, QEvent::MouseButtonPress, from);
  // The move goes by way of the midpoint, so the window sees motion with the button held before
  // the final position.
  press(window, QEvent::MouseMove, (from + to) / 2);
  press(window, QEvent::MouseMove, to);
  press(window, QEvent::MouseButtonRelease, to);
}

// A legend dragged with the mouse moves and the data stay; the data still pan elsewhere; the
// picture saved afterwards shows the legend where the drawing puts it. The canvas is larger than
// the screen, so its window is shrunk and smaller than its pictures.
void dragLegend(const std::string& dir) {
  TCanvas canvas("drag", "drag", 0, 0, 2400, 1600);
  TGraph graph;
  drawSomething(canvas, graph);
  TLegend legend(0.6, 0.7, 0.98, 0.98);
  legend.AddEntry(&graph, "a line");
  legend.Draw();
  canvas.Update();
  // Taken before the first drag; the parent test compares it byte by byte with after.png.
  canvas.SaveAs((dir + "/before.png").c_str());
  auto* plot = qobject_cast<QCustomPlot*>(windowOf(canvas));
  QCPAxisRect* pad = plot->axisRect();
  // After painting the picture the pad is laid out in the window again, where the mouse finds it.
  std::printf("shrunk=%d pad-in-window=%d\n", plot->width() < 2400 ? 1 : 0,
              plot->rect().contains(pad->outerRect()) ? 1 : 0);
  const QCPLayoutElement* box = pad->insetLayout()->elementAt(0);
  const QRect start = box->outerRect();
  // Kept as the reference for both checks: dragging the legend must leave this range alone,
  // dragging the data must change it.
  const QCPRange range = pad->axis(QCPAxis::atBottom)->range();
  drag(plot, start.center(), start.center() + QPoint(-150, 120));
  // The layout is brought up to date before the rectangle is read; otherwise the box could still
  // be reported at its old place.
  plot->replot();
  const QRect moved = pad->insetLayout()->elementAt(0)->outerRect();
  std::printf("legend-moved=%d,%d\n", moved.x() - start.x(), moved.y() - start.y());
  std::printf("range-kept=%d\n", pad->axis(QCPAxis::atBottom)->range() == range ? 1 : 0);
  // Dragged far beyond the pad, the box stops at its edge.
  drag(plot, moved.center(), moved.center() + QPoint(-2000, 2000));
  plot->replot();
  const QRect edge = pad->insetLayout()->elementAt(0)->outerRect();
  std::printf("legend-inside=%d\n", pad->rect().contains(edge) ? 1 : 0);
  // Starts 60 pixels above the pad's centre, clear of the legend, which the last drag sent to the
  // lower left, so this one takes hold of the data.
  drag(plot, pad->rect().center() + QPoint(0, -60), pad->rect().center() + QPoint(80, -60));
  std::printf("data-panned=%d\n", pad->axis(QCPAxis::atBottom)->range() == range ? 0 : 1);
  // By now the legend has been moved and the data panned, and neither may show in the picture.
  canvas.SaveAs((dir + "/after.png").c_str());
}

// Runs in the child process and reports as key=value lines, which the parent tests search for in
// its output.
void helperMain(const std::string& mode) {
  // The words are options Qt would take for itself, so finding them all in argv afterwards shows
  // that they were left to the program. They are writable arrays because argv holds pointers to
  // non-const char, and static so that they outlive the application object.
  static char name[] = "helper";
  static char word1[] = "-display";
  static char word2[] = ":0";
  static char word3[] = "-platform";
  static char word4[] = "xcb";
  static char word5[] = "-geometry";
  static char word6[] = "10x10";
  static char* argv[] = {name, word1, word2, word3, word4, word5, word6, nullptr};
  static int argc = 7;
  TApplication application("App", &argc, argv, mode == "forced-batch");
  std::printf("batch=%d platform=%s\n", application.IsBatch() ? 1 : 0,
              QGuiApplication::platformName().toStdString().c_str());
  // A null locale only asks for the current setting, here after the application object was built
  // and could have changed it.
  std::printf("numeric-locale=%s\n", std::setlocale(LC_NUMERIC, nullptr));
  std::printf("args=%d %s %s %s %s %s %s\n", argc, argv[1], argv[2], argv[3], argv[4], argv[5], argv[6]);
  std::printf("number=%.2f\n", 1.25);

  if (mode == "drag-legend") {
    // This mode needs KESTOR_HELPER_DIR, which its test sets. In batch mode there is no window to
    // drag, nothing is printed and the parent's checks fail.
    if (!application.IsBatch()) dragLegend(std::getenv("KESTOR_HELPER_DIR"));
    std::fflush(stdout);
    return;
  }
  TCanvas first("first", "first window", 10, 10, 300, 200);
  TCanvas second("second", "second window", 400, 300, 200, 100);
  TGraph a, b;
  drawSomething(first, a);
  drawSomething(second, b);
  // Optional in the other modes: without the variable no picture is saved.
  if (const char* dir = std::getenv("KESTOR_HELPER_DIR")) {
    std::printf("saved=%d\n", first.SaveAs((std::string(dir) + "/first.png").c_str()) ? 1 : 0);
  }
  if (!application.IsBatch()) {
    QWidget* firstWindow = windowOf(first);
    QWidget* secondWindow = windowOf(second);
    std::printf("visible=%d%d\n", firstWindow->isVisible() ? 1 : 0, secondWindow->isVisible() ? 1 : 0);
    std::printf("geometry=%d,%d %dx%d\n", firstWindow->x(), firstWindow->y(), firstWindow->width(),
                firstWindow->height());
    if (mode == "quit-key") {
      // Timers fire only once the event loop runs, so the key arrives while Run is waiting.
      // postEvent takes ownership of the event, which is why it is made with new.
      QTimer::singleShot(300, [secondWindow] {
        QCoreApplication::postEvent(secondWindow, new QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q"));
      });
    } else if (mode == "close-one-by-one") {
      // The first window closes at 200 ms and the second at 600 ms. "still-running" in between can
      // only be printed if the loop outlived the first closing.
      QTimer::singleShot(200, [firstWindow] { firstWindow->close(); });
      QTimer::singleShot(600, [secondWindow] {
        std::printf("still-running\n");
        std::fflush(stdout);
        secondWindow->close();
      });
    }
  }
  // Output to a pipe is buffered, so it is flushed before Run; if the loop hung and the helper
  // were killed, these lines would otherwise be lost.
  std::fflush(stdout);
  application.Run(false);
  std::printf("returned\n");
  std::fflush(stdout);
}

TEST(GraphicsHelper, Run) {
  // In an ordinary run of the test program the variable is not set and this test is skipped.
  const char* mode = std::getenv("KESTOR_GRAPHICS_HELPER");
  if (mode == nullptr) GTEST_SKIP() << "runs only as a helper process of the application tests";
  helperMain(mode);
}

// ---- the cases ----

TEST(Application, NoDisplayMeansBatchAndRunReturns) {
  kestor::test::TempDir dir;
  const Outcome outcome =
      runHelper("plain", "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM KESTOR_HELPER_DIR=" + dir.path().string());
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_NE(outcome.output.find("batch=1 platform=offscreen"), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("saved=1"), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("returned"), std::string::npos) << outcome.output;
  // The helper's own "saved=1" is not enough; the file has to be there.
  EXPECT_TRUE(std::filesystem::exists(dir / "first.png"));
}

TEST(Application, DisplayPointingToNothingFallsBackToBatch) {
  // The variable is set, unlike in the case above, but names a display number where no server is
  // expected to answer.
  const Outcome outcome = runHelper("plain", "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:173");
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_NE(outcome.output.find("batch=1 platform=offscreen"), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("returned"), std::string::npos) << outcome.output;
}

TEST(Application, ProgramArgumentsAreLeftToTheProgram) {
  // Batch is forced, so the case needs no display.
  const Outcome outcome = runHelper("forced-batch", "");
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_NE(outcome.output.find("args=7 -display :0 -platform xcb -geometry 10x10"), std::string::npos)
      << outcome.output;
}

TEST(Application, NumbersKeepTheCLocale) {
  const Outcome outcome = runHelper("forced-batch", "LC_ALL=C.UTF-8 LANG=C.UTF-8");
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  // The line end is part of the search, so "C.UTF-8", the locale asked for in the environment,
  // would not match.
  EXPECT_NE(outcome.output.find("numeric-locale=C\n"), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("number=1.25"), std::string::npos) << outcome.output;
}

TEST(Application, BatchFlagWinsOverAWorkingDisplay) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  // QT_QPA_PLATFORM is removed so that a value inherited from the developer's environment cannot
  // decide the platform instead of the flag.
  const Outcome outcome = runHelper("forced-batch", "-u QT_QPA_PLATFORM", xvfb);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_NE(outcome.output.find("batch=1 platform=offscreen"), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("returned"), std::string::npos) << outcome.output;
}

TEST(Application, QuitKeyEndsTheEventLoop) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  const Outcome outcome = runHelper("quit-key", "-u QT_QPA_PLATFORM", xvfb);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_NE(outcome.output.find("batch=0 platform=xcb"), std::string::npos) << outcome.output;
  // One digit for each window, so both must be visible.
  EXPECT_NE(outcome.output.find("visible=11"), std::string::npos) << outcome.output;
  // The windows tile the screen from its top left corner, at their size while there is room.
  EXPECT_NE(outcome.output.find("geometry=0,0 300x200"), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("returned"), std::string::npos) << outcome.output;
}

TEST(Application, EventLoopEndsWhenTheLastWindowCloses) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  const Outcome outcome = runHelper("close-one-by-one", "-u QT_QPA_PLATFORM", xvfb);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  const size_t still = outcome.output.find("still-running");
  const size_t returned = outcome.output.find("returned");
  ASSERT_NE(still, std::string::npos) << outcome.output;
  ASSERT_NE(returned, std::string::npos) << outcome.output;
  // Both texts being present is not enough: the loop must return after the message, not before it.
  EXPECT_LT(still, returned);
}

TEST(Application, ALegendDraggedInTheWindowMovesAndLeavesThePicturesAlone) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  kestor::test::TempDir dir;
  const Outcome outcome = runHelper("drag-legend", "-u QT_QPA_PLATFORM KESTOR_HELPER_DIR=" + dir.path().string(), xvfb);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_NE(outcome.output.find("shrunk=1 pad-in-window=1"), std::string::npos) << outcome.output;
  // The shift equals the drag vector exactly, so the box follows the mouse pixel for pixel.
  EXPECT_NE(outcome.output.find("legend-moved=-150,120"), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("range-kept=1"), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("legend-inside=1"), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("data-panned=1"), std::string::npos) << outcome.output;
  ASSERT_TRUE(std::filesystem::exists(dir / "after.png"));
  // Equal bytes show that neither the moved legend nor the panned data reached the saved picture.
  EXPECT_EQ(kestor::test::readFile(dir / "before.png"), kestor::test::readFile(dir / "after.png"));
}

}  // namespace
