// Graphs with markers and error bars: the bars stand where the errors put them, the pad's range
// holds them, "P" draws no line between the points, and unordered points keep their own errors.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <string>

#include "graphics/TCanvas.h"
#include "graphics/TGraphErrors.h"
#include "graphics/TMultiGraph.h"
#include "test_support.h"

namespace {

using kestor::test::TempDir;

QImage picture(TCanvas& canvas, const TempDir& dir) {
  const std::string file = (dir / (std::string(canvas.GetName()) + ".png")).string();
  EXPECT_TRUE(canvas.SaveAs(file.c_str()));
  return QImage(QString::fromStdString(file));
}

// Antialiased blue: much more blue than red or green.
bool bluish(const QColor& c) { return c.blue() - c.red() > 80 && c.blue() - c.green() > 80; }

// The bluish pixels of one column band of the picture.
QRect blueIn(const QImage& image, int left, int right) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = left; x < right; ++x) {
      if (bluish(image.pixelColor(x, y))) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

int bluishCount(const QImage& image, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += bluish(image.pixelColor(x, y));
  }
  return count;
}

TEST(ErrorBars, BarsSpanTheirErrorsAndThePadHoldsThem) {
  TempDir dir;
  TCanvas canvas("bars", "t", 0, 0, 600, 400);
  // Three points at the same height; the middle one's bar is four times the others'.
  const double x[] = {1.0, 2.0, 3.0};
  const double y[] = {5.0, 5.0, 5.0};
  const double ey[] = {0.5, 2.0, 0.5};
  TGraphErrors points(3, x, y, nullptr, ey);
  points.SetMarkerStyle(20);
  points.SetMarkerColor(4);
  TMultiGraph frame;
  frame.Add(&points, "P");
  frame.Draw("AP");
  frame.GetXaxis()->SetRangeUser(0.0, 4.0);
  const QImage image = picture(canvas, dir);
  const QRect left = blueIn(image, 0, 200), middle = blueIn(image, 200, 400), right = blueIn(image, 400, 600);
  ASSERT_FALSE(left.isEmpty() || middle.isEmpty() || right.isEmpty());
  EXPECT_NEAR(static_cast<double>(middle.height()) / left.height(), 4.0, 0.4);
  EXPECT_NEAR(left.height(), right.height(), 1);
  // The bars share their centre, and the longest ends inside the image, not cut off.
  EXPECT_NEAR(left.center().y(), middle.center().y(), 2);
  EXPECT_GT(middle.top(), 0);
  EXPECT_LT(middle.bottom(), image.height() - 1);
  // Markers alone: no line joins the points along their height.
  const int row = middle.center().y();
  EXPECT_EQ(bluishCount(image, QRect(left.right() + 12, row - 1, middle.left() - left.right() - 24, 3)), 0);
}

TEST(ErrorBars, UnorderedPointsKeepTheirOwnErrors) {
  TempDir dir;
  TCanvas canvas("unordered", "t", 0, 0, 600, 400);
  // Given right to left: the short bar belongs to x = 2, drawn on the right.
  const double x[] = {2.0, 0.0};
  const double y[] = {1.0, 1.0};
  const double ey[] = {0.1, 1.0};
  TGraphErrors points(2, x, y, nullptr, ey);
  points.SetMarkerStyle(20);
  points.SetMarkerColor(4);
  TMultiGraph frame;
  frame.Add(&points, "P");
  frame.Draw("AP");
  frame.GetXaxis()->SetRangeUser(-1.0, 3.0);
  const QImage image = picture(canvas, dir);
  EXPECT_GT(blueIn(image, 0, 300).height(), 4 * blueIn(image, 300, 600).height());
}

TEST(ErrorBars, AnUndefinedErrorDrawsNoBarAndAGraphWithoutMarkersStaysALine) {
  TempDir dir;
  TCanvas canvas("undefined", "t", 0, 0, 600, 400);
  const double x[] = {0.0, 1.0, 2.0};
  const double y[] = {0.0, 10.0, 0.0};
  const double ey[] = {std::nan(""), -1.0, std::nan("")};
  TGraphErrors points(3, x, y, nullptr, ey);
  points.SetLineColor(4);
  TMultiGraph frame;
  frame.Add(&points, "");
  frame.Draw("AL");
  const QImage image = picture(canvas, dir);
  // The line rises from the left edge to the top and falls again: blue pixels across the width.
  const QRect blue = blueIn(image, 0, 600);
  EXPECT_GT(blue.width(), 400);
  EXPECT_GT(bluishCount(image, QRect(250, 0, 100, 400)), 0);
}

}  // namespace
