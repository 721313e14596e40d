// Drawing into canvases offscreen and reading the pictures back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>
#include <string>

#include "graphics/TCanvas.h"
#include "graphics/TGraph.h"
#include "graphics/TH1F.h"
#include "graphics/TMultiGraph.h"
#include "image_checks.h"
#include "test_support.h"

namespace {

using kestor::test::colorBounds;
using kestor::test::countColor;
using kestor::test::TempDir;

// Which of the curve colours a picture area shows: "r", "g", "b" in that order, "?" for a stray few pixels.
std::string curveColors(const QImage& image, const QRect& area) {
  std::string shown;
  const struct {
    char letter;
    int red, green, blue;
  } colors[] = {{'r', 255, 0, 0}, {'g', 0, 255, 0}, {'b', 0, 0, 255}};
  for (const auto& color : colors) {
    const int pixels = countColor(image, area, color.red, color.green, color.blue);
    if (pixels > 20) shown += color.letter;
    else if (pixels > 0) shown += '?';
  }
  return shown;
}

std::string curveColors(const QImage& image) { return curveColors(image, image.rect()); }

QImage picture(TCanvas& canvas, const TempDir& dir) {
  const std::string file = (dir / (std::string(canvas.GetName()) + ".png")).string();
  EXPECT_TRUE(canvas.SaveAs(file.c_str()));
  return QImage(QString::fromStdString(file));
}

TGraph line(double slope, int color, int width = 2) {
  const double x[] = {0.0, 10.0, 20.0};
  const double y[] = {0.0, 10.0 * slope, 20.0 * slope};
  TGraph graph(3, x, y);
  graph.SetLineColor(color);
  graph.SetLineWidth(width);
  return graph;
}

QWidget* windowOf(const TCanvas& canvas) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == canvas.GetName()) return widget;
  }
  return nullptr;
}

TEST(Canvas, ImagesHaveTheCanvasSizeAndPdfIsAPdf) {
  TempDir dir;
  TCanvas canvas("size", "a title", 40, 50, 321, 123);
  TGraph graph = line(1.0, 2);
  TMultiGraph frame;
  frame.Add(&graph, "");
  frame.Draw("AL");
  const QImage image = picture(canvas, dir);
  EXPECT_EQ(image.width(), 321);
  EXPECT_EQ(image.height(), 123);
  EXPECT_GT(countColor(image, 255, 0, 0), 20);
  const std::string pdf = (dir / "size.pdf").string();
  ASSERT_TRUE(canvas.SaveAs(pdf.c_str()));
  EXPECT_EQ(kestor::test::readFile(pdf).substr(0, 5), "%PDF-");
}

TEST(Canvas, SaveAsRefusesUnknownEndingsAndMissingDirectories) {
  TempDir dir;
  TCanvas canvas("refuse", "t", 0, 0, 100, 100);
  EXPECT_FALSE(canvas.SaveAs((dir / "x.txt").string().c_str()));
  EXPECT_FALSE(canvas.SaveAs((dir / "missing" / "x.png").string().c_str()));
  EXPECT_FALSE(canvas.SaveAs((dir / "missing" / "x.pdf").string().c_str()));
}

TEST(Canvas, GraphsRefilledAfterDrawingShowTheirNewPoints) {
  TempDir dir;
  TCanvas canvas("refill", "t", 0, 0, 300, 200);
  TGraph graph = line(1.0, 2);
  TMultiGraph frame;
  frame.Add(&graph, "");
  frame.Draw("AL");
  EXPECT_EQ(curveColors(picture(canvas, dir)), "r");
  graph = line(-1.0, 4);
  EXPECT_EQ(curveColors(picture(canvas, dir)), "b");
}

TEST(Canvas, AxesOptionReplacesThePadOtherwiseGraphsAreOverlaid) {
  TempDir dir;
  TCanvas canvas("overlay", "t", 0, 0, 300, 200);
  TGraph red = line(1.0, 2), green = line(0.5, 3), blue = line(0.2, 4);
  red.Draw("AL");
  green.Draw("L");
  EXPECT_EQ(curveColors(picture(canvas, dir)), "rg");
  blue.Draw("AL");
  EXPECT_EQ(curveColors(picture(canvas, dir)), "b");
}

TEST(Canvas, DividedPadsDrawWhereSelected) {
  TempDir dir;
  TCanvas canvas("pads", "t", 0, 0, 400, 400);
  canvas.Divide(1, 2, 0.01f, 0.01f, 0);
  EXPECT_EQ(canvas.GetNumberOfPads(), 2);
  EXPECT_EQ(canvas.cd(3), nullptr);
  EXPECT_EQ(canvas.cd(-1), nullptr);
  TGraph red = line(1.0, 2), blue = line(1.0, 4), green = line(1.0, 3);
  ASSERT_EQ(canvas.cd(2), &canvas);
  red.Draw("AL");
  canvas.cd(1);
  blue.Draw("AL");
  canvas.cd(0);  // the divided canvas itself shows nothing of its own
  green.Draw("AL");
  const QImage image = picture(canvas, dir);
  EXPECT_EQ(curveColors(image, QRect(0, 0, 400, 200)), "b");
  EXPECT_EQ(curveColors(image, QRect(0, 200, 400, 200)), "r");
}

TEST(Canvas, EmptyPadIsBlank) {
  TempDir dir;
  TCanvas canvas("blank", "t", 0, 0, 200, 100);
  const QImage image = picture(canvas, dir);
  EXPECT_EQ(countColor(image, 255, 255, 255), 200 * 100);
}

TEST(Canvas, MouseWheelZoomsThePadsOfOneColumnTogetherAlongX) {
  TCanvas canvas("linked", "t", 0, 0, 400, 400);
  canvas.Divide(1, 2);
  TGraph upper = line(1.0, 2), lower = line(2.0, 4);
  canvas.cd(1);
  upper.Draw("AL");
  canvas.cd(2);
  lower.Draw("AL");
  canvas.Update();
  QWidget* window = windowOf(canvas);
  ASSERT_NE(window, nullptr);
  const QRect upperPad(0, 0, 400, 200);
  const QRect before = colorBounds(window->grab().toImage(), upperPad, 255, 0, 0);
  ASSERT_GT(before.height(), 100);

  // Three wheel steps in the middle of the lower pad zoom its x and y axes in around that point.
  const QPointF inLowerPad(200.0, 300.0);
  QWheelEvent wheel(inLowerPad, window->mapToGlobal(inLowerPad.toPoint()), QPoint(), QPoint(0, 3 * 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(window, &wheel);

  // The upper pad follows along x only: its diagonal line now covers a shorter stretch of its
  // unchanged y axis, while it still runs across the whole pad.
  const QRect after = colorBounds(window->grab().toImage(), upperPad, 255, 0, 0);
  EXPECT_LT(after.height(), 0.8 * before.height());
  EXPECT_GT(after.width(), 0.9 * before.width());
}

// Where a straight line through (0, y0), (1, y1), (2, y2) passes the middle column of its picture,
// as a share of its height from the bottom: 0.5 when it is drawn straight.
double middleHeightShare(const QImage& image) {
  const QRect bounds = colorBounds(image, image.rect(), 255, 0, 0);
  const QRect middle = colorBounds(image, QRect(bounds.center().x(), 0, 1, image.height()), 255, 0, 0);
  return double(bounds.bottom() - middle.center().y()) / bounds.height();
}

TEST(Canvas, LogValuesAreDrawnAtTheHeightOfTheirCountsOnALogarithmicAxis) {
  TempDir dir;
  TCanvas canvas("logvalues", "t", 0, 0, 400, 300);
  const double x[] = {0.0, 1.0, 2.0};
  const double y[] = {1.0, 2.0, 3.0};
  TGraph graph(3, x, y);
  graph.SetLineColor(2);
  graph.SetLineWidth(3);
  TMultiGraph frame;
  frame.Add(&graph, "");
  frame.GetYaxis()->SetLogValues();
  frame.Draw("AL");
  // 10, 100 and 1000 counts lie on a straight line only on a logarithmic count axis; the values
  // themselves drawn on a logarithmic axis, or the counts on a linear one, would bend it.
  EXPECT_NEAR(middleHeightShare(picture(canvas, dir)), 0.5, 0.05);
  // The same pad showing plain values again: a linear axis, where 1, 2, 3 are straight.
  frame.GetYaxis()->SetLogValues(false);
  EXPECT_NEAR(middleHeightShare(picture(canvas, dir)), 0.5, 0.05);
}

TEST(Canvas, FrameMinimumCutsOffWhatLiesBelowIt) {
  TempDir dir;
  TCanvas canvas("minimum", "t", 0, 0, 400, 300);
  const double x[] = {0.0, 10.0, 20.0};
  const double data[] = {1.0, 3.0, 1.0};
  const double falling[] = {3.0, -40.0, -90.0};
  TGraph red(3, x, data), green(3, x, falling);
  red.SetLineColor(2);
  green.SetLineColor(3);
  TMultiGraph frame;
  frame.Add(&red, "");
  frame.Add(&green, "");
  frame.GetYaxis()->SetLogValues();
  frame.Draw("AL");
  const int squeezed = colorBounds(picture(canvas, dir), QRect(0, 0, 400, 300), 255, 0, 0).height();
  EXPECT_LT(squeezed, 20) << "without a minimum the axis reaches down to the falling curve";

  frame.SetMinimum(0.8);
  const QImage cut = picture(canvas, dir);
  EXPECT_GT(colorBounds(cut, cut.rect(), 255, 0, 0).height(), 200);
  EXPECT_GT(countColor(cut, 0, 255, 0), 20) << "the falling curve shows down to the pad's edge";

  frame.SetMinimum(std::nan(""));
  EXPECT_EQ(colorBounds(picture(canvas, dir), QRect(0, 0, 400, 300), 255, 0, 0).height(), squeezed);
}

TEST(Canvas, HistogramBarsWithAGraphOverIt) {
  TempDir dir;
  TCanvas canvas("hist", "t", 0, 0, 300, 200);
  TH1F histogram("h", "h", 30, -5.0, 5.0);
  histogram.SetFillColor(632);
  for (double x : {-1.0, -0.5, 0.0, 0.0, 0.2, 0.7, 1.4}) histogram.Fill(x);
  for (int i = 0; i < 100; ++i) histogram.Fill(99.0);  // overflow: must not stretch the axis
  const double x[] = {-5.0, 0.0, 5.0};
  const double y[] = {0.0, 2.5, 0.0};
  TGraph reference(3, x, y);
  reference.SetLineColor(9);
  reference.SetLineWidth(3);
  histogram.Draw("B");
  reference.Draw("L");
  const QImage image = picture(canvas, dir);
  EXPECT_GT(countColor(image, 255, 0, 0), 500);  // bars reach high: the axis ends near 3, not 100
  EXPECT_GT(countColor(image, 89, 84, 217), 50);
}

}  // namespace
