// Drawing into canvases offscreen and reading the pictures back.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QImage>
#include <cmath>

#include "graphics/TCanvas.h"
#include "graphics/TGraph.h"
#include "graphics/TH1F.h"
#include "graphics/TMultiGraph.h"
#include "test_support.h"

namespace {

using kestor::test::TempDir;

int countColor(const QImage& image, int red, int green, int blue) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - red) + std::abs(pixel.green() - green) + std::abs(pixel.blue() - blue) <= 90) {
        ++count;
      }
    }
  }
  return count;
}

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

QCustomPlot* widgetOf(const TCanvas& canvas) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == canvas.GetName()) return qobject_cast<QCustomPlot*>(widget);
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
  EXPECT_GT(countColor(picture(canvas, dir), 255, 0, 0), 20);
  graph = line(-1.0, 4);
  const QImage after = picture(canvas, dir);
  EXPECT_EQ(countColor(after, 255, 0, 0), 0);
  EXPECT_GT(countColor(after, 0, 0, 255), 20);
}

TEST(Canvas, AxesOptionReplacesThePadOtherwiseGraphsAreOverlaid) {
  TempDir dir;
  TCanvas canvas("overlay", "t", 0, 0, 300, 200);
  TGraph red = line(1.0, 2), green = line(0.5, 3), blue = line(0.2, 4);
  red.Draw("AL");
  green.Draw("L");
  QImage image = picture(canvas, dir);
  EXPECT_GT(countColor(image, 255, 0, 0), 20);
  EXPECT_GT(countColor(image, 0, 255, 0), 20);
  blue.Draw("AL");
  image = picture(canvas, dir);
  EXPECT_EQ(countColor(image, 255, 0, 0), 0);
  EXPECT_EQ(countColor(image, 0, 255, 0), 0);
  EXPECT_GT(countColor(image, 0, 0, 255), 20);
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
  const QImage top = image.copy(0, 0, 400, 200), bottom = image.copy(0, 200, 400, 200);
  EXPECT_GT(countColor(top, 0, 0, 255), 20);
  EXPECT_EQ(countColor(top, 255, 0, 0), 0);
  EXPECT_GT(countColor(bottom, 255, 0, 0), 20);
  EXPECT_EQ(countColor(bottom, 0, 0, 255), 0);
  EXPECT_EQ(countColor(image, 0, 255, 0), 0);
}

TEST(Canvas, EmptyPadIsBlank) {
  TempDir dir;
  TCanvas canvas("blank", "t", 0, 0, 200, 100);
  const QImage image = picture(canvas, dir);
  EXPECT_EQ(countColor(image, 255, 255, 255), 200 * 100);
}

TEST(Canvas, PadsOfOneColumnZoomTogetherAndCanBeDragged) {
  TCanvas canvas("linked", "t", 0, 0, 400, 400);
  canvas.Divide(1, 2);
  TGraph a = line(1.0, 2), b = line(2.0, 4);
  canvas.cd(1);
  a.Draw("AL");
  canvas.cd(2);
  b.Draw("AL");
  canvas.Update();
  QCustomPlot* plot = widgetOf(canvas);
  ASSERT_NE(plot, nullptr);
  ASSERT_EQ(plot->axisRectCount(), 2);
  EXPECT_TRUE(plot->interactions().testFlag(QCP::iRangeDrag));
  EXPECT_TRUE(plot->interactions().testFlag(QCP::iRangeZoom));
  plot->axisRect(1)->axis(QCPAxis::atBottom)->setRange(3.0, 7.0);
  EXPECT_EQ(plot->axisRect(0)->axis(QCPAxis::atBottom)->range(), QCPRange(3.0, 7.0));
  plot->axisRect(0)->axis(QCPAxis::atBottom)->setRange(1.0, 2.0);
  EXPECT_EQ(plot->axisRect(1)->axis(QCPAxis::atBottom)->range(), QCPRange(1.0, 2.0));
  // The y axes stay independent.
  EXPECT_NE(plot->axisRect(0)->axis(QCPAxis::atLeft)->range(), plot->axisRect(1)->axis(QCPAxis::atLeft)->range());
}

TEST(Canvas, LogValuesAreDrawnOnALogarithmicAxis) {
  TCanvas canvas("logvalues", "t", 0, 0, 400, 300);
  const double x[] = {0.0, 1.0, 2.0};
  const double y[] = {1.0, 2.0, 3.0};
  TGraph graph(3, x, y);
  TMultiGraph frame;
  frame.Add(&graph, "");
  frame.GetYaxis()->SetLogValues();
  frame.Draw("AL");
  canvas.Update();
  QCustomPlot* plot = widgetOf(canvas);
  ASSERT_NE(plot, nullptr);
  QCPAxis* yAxis = plot->axisRect(0)->axis(QCPAxis::atLeft);
  EXPECT_EQ(yAxis->scaleType(), QCPAxis::stLogarithmic);
  EXPECT_NEAR(yAxis->range().lower, std::pow(10.0, 0.9), 1e-9);
  EXPECT_NEAR(yAxis->range().upper, std::pow(10.0, 3.1), 1e-9);
  ASSERT_EQ(plot->graphCount(), 1);
  EXPECT_DOUBLE_EQ(plot->graph(0)->data()->at(1)->value, 100.0);

  // The same pad showing plain values again goes back to a linear axis.
  frame.GetYaxis()->SetLogValues(false);
  canvas.Update();
  EXPECT_EQ(yAxis->scaleType(), QCPAxis::stLinear);
  EXPECT_DOUBLE_EQ(plot->graph(0)->data()->at(1)->value, 2.0);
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
