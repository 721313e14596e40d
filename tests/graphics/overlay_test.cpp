// The first view of a user range, legends, text boxes, second axes and line styles, read back
// from the pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <string>

#include "graphics/TCanvas.h"
#include "graphics/TGaxis.h"
#include "graphics/TGraph.h"
#include "graphics/TLegend.h"
#include "graphics/TMultiGraph.h"
#include "graphics/TPaveText.h"
#include "image_checks.h"
#include "test_support.h"

namespace {

using kestor::test::colorBounds;
using kestor::test::countColor;
using kestor::test::countNonWhite;
using kestor::test::TempDir;

// The canvas name becomes the file name, so a later call for the same canvas overwrites the
// earlier picture. Images already returned keep their pixels because they are loaded into memory.
// A failed save is recorded but does not stop the test.
QImage picture(TCanvas& canvas, const TempDir& dir) {
  const std::string file = (dir / (std::string(canvas.GetName()) + ".png")).string();
  EXPECT_TRUE(canvas.SaveAs(file.c_str()));
  return QImage(QString::fromStdString(file));
}

// Matches the Qt object name against the canvas name, so every canvas needs its own name. Gives
// nullptr when no top-level widget matches, which callers must check before sending events.
QWidget* windowOf(const TCanvas& canvas) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == canvas.GetName()) return widget;
  }
  return nullptr;
}

TGraph redGraph(int n, const double* x, const double* y, int width = 2) {
  TGraph graph(n, x, y);
  graph.SetLineColor(2);
  graph.SetLineWidth(width);
  return graph;
}

// A spike at x = 10 far above a slow rise over 50 ... 100.
struct SpikeAndRise {
  const double x[5] = {0.0, 10.0, 20.0, 50.0, 100.0};
  const double y[5] = {0.0, 100.0, 0.0, 0.0, 10.0};
};

TEST(Overlays, UserRangeIsTheFirstViewAndTheSavedPictureDoubleClickShowsTheWhole) {
  TempDir dir;
  TCanvas canvas("userrange", "t", 0, 0, 400, 300);
  const SpikeAndRise points;
  TGraph graph = redGraph(5, points.x, points.y);
  TMultiGraph frame;
  frame.Add(&graph, "");
  // The value axis has to follow this range. Were it still scaled to the spike at 100, the rise to
  // 10 would fill about a tenth of the height and miss the 220 pixels asked for below.
  frame.GetXaxis()->SetRangeUser(50.0, 100.0);
  frame.Draw("AL");
  // Separates the two views. The spike at x = 10 of 0 ... 100 lands in here, while the rise over
  // 50 ... 100 has climbed at most 40 % by pixel 160 of 400, so it is still below row 180.
  const QRect topLeft(0, 0, 160, 80);

  // Only the rise is shown, and the value axis fits it: it runs from corner to corner.
  const QImage saved = picture(canvas, dir);
  const QRect rise = colorBounds(saved, saved.rect(), 255, 0, 0);
  EXPECT_GT(rise.width(), 300);
  EXPECT_GT(rise.height(), 220);
  EXPECT_EQ(countColor(saved, topLeft, 255, 0, 0), 0) << "no spike";

  canvas.Update();
  QWidget* window = windowOf(canvas);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(countColor(window->grab().toImage(), topLeft, 255, 0, 0), 0) << "the window starts with the same view";
  const QPointF middle(200.0, 150.0);
  // Qt reports a double click as press, release, then the double click itself. sendEvent delivers
  // each one before it returns and takes no ownership, so events on the stack are fine and the
  // next grab sees the result.
  QMouseEvent press(QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QMouseEvent doubleClick(QEvent::MouseButtonDblClick, middle, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &press);
  QApplication::sendEvent(window, &release);
  QApplication::sendEvent(window, &doubleClick);
  EXPECT_GT(countColor(window->grab().toImage(), topLeft, 255, 0, 0), 10) << "the whole drawing with the spike";

  frame.GetXaxis()->UnZoom();
  EXPECT_GT(countColor(picture(canvas, dir), topLeft, 255, 0, 0), 10);
}

// A red line along the bottom of the pad only (a white one sets the top of the range).
struct LegendScene {
  const double x[2] = {0.0, 1.0};
  const double y[2] = {0.0, 0.0};
  const double top[2] = {10.0, 10.0};
  TGraph graph = redGraph(2, x, y);
  TGraph white = TGraph(2, x, top);
  // Declared after both graphs because it is given their addresses: members are destroyed in
  // reverse order, so the frame goes first. The graphs in turn need the arrays above them
  // initialised.
  TMultiGraph frame;
  // Draws at once without naming a canvas, so tests create their TCanvas before the scene.
  LegendScene() {
    white.SetLineColor(0);
    frame.Add(&graph, "");
    frame.Add(&white, "");
    frame.Draw("AL");
  }
};

TEST(Overlays, LegendSitsInTheCornerOfItsBoxWithTheLinesOfItsGraphs) {
  TempDir dir;
  TCanvas canvas("legend", "t", 0, 0, 500, 300);
  LegendScene scene;
  const QRect topRight(250, 0, 250, 150), topLeft(0, 0, 250, 150);
  TLegend legend(0.6, 0.6, 0.98, 0.98, "a header");
  legend.AddEntry(&scene.graph, "the data", "l");
  legend.AddEntry(nullptr, "text only", "");
  EXPECT_EQ(countColor(picture(canvas, dir), topRight, 255, 0, 0), 0) << "before the legend is drawn";
  legend.Draw();
  const QImage withLegend = picture(canvas, dir);
  EXPECT_GT(countColor(withLegend, topRight, 255, 0, 0), 30) << "the line sample";
  EXPECT_GT(countColor(withLegend, topRight, 0, 0, 0, 60), 200) << "frame and text";
  // The corner is trimmed to columns 80 to 229 and rows 20 to 149, keeping clear of the axis at
  // the left and the frame at the top.
  EXPECT_EQ(countNonWhite(withLegend, topLeft.adjusted(80, 20, -20, 0)), 0);
  // Fatal, since the lines below index both entries.
  ASSERT_EQ(legend.GetListOfPrimitives().size(), 2u);
  EXPECT_TRUE(legend.GetListOfPrimitives()[0].hasLine);
  EXPECT_EQ(legend.GetListOfPrimitives()[0].lineColor, 2);
  EXPECT_FALSE(legend.GetListOfPrimitives()[1].hasLine);

  // A box on the left puts it into the top left corner.
  TLegend left(0.02, 0.6, 0.4, 0.98);
  left.AddEntry(&scene.graph, "left", "l");
  // Drawing the frame again with "A" starts the pad afresh. Without it the first legend would
  // still put red into the top right corner.
  scene.frame.Draw("AL");
  left.Draw();
  const QImage onLeft = picture(canvas, dir);
  EXPECT_GT(countColor(onLeft, topLeft, 255, 0, 0), 30);
  EXPECT_EQ(countColor(onLeft, topRight, 255, 0, 0), 0);
}

TEST(Overlays, TextBoxShowsItsLinesInItsCorner) {
  TempDir dir;
  TCanvas canvas("text", "t", 0, 0, 500, 300);
  LegendScene scene;
  TPaveText text(0.02, 0.7, 0.3, 0.98);
  text.AddText("first line");
  text.AddText("second line");
  text.Draw();
  const QImage image = picture(canvas, dir);
  // Searches columns 35 to 474 and rows 20 to 249, where the text box must be the only black: a
  // frame line or axis label inside would widen the bounds past the limits below.
  const QRect box = colorBounds(image, QRect(35, 20, 440, 230), 0, 0, 0, 60);
  EXPECT_LT(box.left(), 60);
  EXPECT_LT(box.right(), 250);
  EXPECT_GT(box.height(), 25) << "two lines";
}

// A line of a box is as tall as its glyphs reach: an underscore, at the bottom of the font's
// descent, is not cut off (a spectrum named scan_steel.dat read "scan steel.dat").
TEST(Overlays, UnderscoresInABoxAreDrawn) {
  TempDir dir;
  int dark[2] = {0, 0};
  const char* lines[2] = {"a b c d", "a_b_c_d"};
  for (int k = 0; k < 2; ++k) {
    TCanvas canvas(k == 0 ? "blanks" : "underscores", "t", 0, 0, 500, 300);
    LegendScene scene;
    TPaveText text(0.02, 0.7, 0.3, 0.98);
    text.AddText(lines[k]);
    text.AddText("next line");
    text.Draw();
    const QImage image = picture(canvas, dir);
    // Counts the whole picture. Axes and the red line are the same in both rounds and cancel in
    // the comparison.
    dark[k] = countNonWhite(image, QRect(0, 0, image.width(), image.height()));
  }
  EXPECT_GT(dark[1], dark[0] + 12) << "three underscores of several pixels each";
}

TEST(Overlays, SecondAxisLabelsTheTopEdge) {
  TempDir dir;
  TCanvas canvas("gaxis", "t", 0, 0, 500, 300);
  LegendScene scene;
  const QImage plain = picture(canvas, dir);
  TGaxis axis(0.5, 4.0, "time (ns)");
  axis.Draw();
  const QImage labelled = picture(canvas, dir);
  // Labels and title fill the band above the frame, which is blank without the axis.
  const int plainTop = colorBounds(plain, QRect(60, 0, 440, 300), 0, 0, 0, 60).top();
  // Keeps the band above the frame from being empty, which would make the blank check meaningless.
  ASSERT_GT(plainTop, 5);
  const QRect aboveFrame(60, 0, 440, plainTop - 1);
  EXPECT_EQ(countNonWhite(plain, aboveFrame), 0);
  EXPECT_GT(countColor(labelled, aboveFrame, 0, 0, 0, 150), 30);
  // The axis starts at 0.5 and runs 4 units per unit of x: (1.0 - 0.5) * 4 = 2, and back, -2 / 4 +
  // 0.5 = 0.
  EXPECT_DOUBLE_EQ(axis.ValueAt(1.0), 2.0);
  EXPECT_DOUBLE_EQ(axis.PositionOf(-2.0), 0.0);
}

TEST(Overlays, DashedAndDottedLinesLeaveGaps) {
  TempDir dir;
  TCanvas canvas("styles", "t", 0, 0, 400, 200);
  const double x[2] = {0.0, 1.0};
  const double y[2] = {0.0, 0.0};
  TGraph graph = redGraph(2, x, y, 1);
  graph.Draw("AL");
  const int solid = countColor(picture(canvas, dir), 255, 0, 0);
  ASSERT_GT(solid, 200);
  for (int style : {2, 3, 4}) {
    // Set on the graph already drawn, with no new Draw: the next saved picture must pick it up.
    graph.SetLineStyle(style);
    const int styled = countColor(picture(canvas, dir), 255, 0, 0);
    // With 300 solid pixels, a styled line must keep between 60 and 255: fewer than solid shows
    // gaps, and the lower limit catches a line that has all but vanished.
    EXPECT_LT(styled, 0.85 * solid) << style;
    EXPECT_GT(styled, 0.2 * solid) << style;
  }
}

}  // namespace
