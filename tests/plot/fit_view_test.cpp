// What the fit canvas shows first, its legend, its time axis and where channels without counts lie.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plot/component_labels.h"
#include "plot/fit_view.h"
#include "plot/plots.h"
#include "plot_fixture.h"
#include "test_support.h"

namespace {

using kestor::FitState;
using kestor::Plots;
using kestor::PlotSet;
using kestor::test::colorBounds;
using kestor::test::countColor;
using kestor::test::countNonWhite;
using kestor::test::FixtureShape;
using kestor::test::TempDir;

void drawWholeFit(Plots& plots, FitState& state) {
  plots.drawInitial(state);
  kestor::test::applyFit(state);
  plots.drawFinalRf(state);
  plots.drawFit(state);
}

QImage fitPicture(Plots& plots, const TempDir& dir) {
  EXPECT_TRUE(plots.saveImages(dir.path()));
  return QImage(QString::fromStdString((dir / "kestor.cfit-1.png").string()));
}

const QRect upperPad(0, 0, 1200, 400), lowerPad(0, 400, 1200, 400);

// Dark pixels between padTop and the top line of the pad's frame (the first row mostly dark).
int darkAboveFrame(const QImage& image, int padTop) {
  for (int y = padTop; y < image.height(); ++y) {
    if (countColor(image, QRect(0, y, image.width(), 1), 0, 0, 0, 150) > 800) {
      return countColor(image, QRect(0, padTop, image.width(), y - padTop), 0, 0, 0, 150);
    }
  }
  return -1;
}

// A long spectrum whose fitted range covers less than a third of it.
FixtureShape longSpectrum() {
  FixtureShape shape;
  shape.channelCount = 1024;
  shape.fitFirst = 100;
  shape.fitLast = 400;
  return shape;
}

TEST(FitView, VisibleChannelsAreTheFittedRangeWithASmallMargin) {
  struct Case {
    int first, last, channels;
    double shownFirst, shownLast;
  };
  const Case cases[] = {
      {100, 400, 1024, 91.0, 409.0},   // 3 % of the range on each side
      {1750, 4950, 10000, 1654.0, 5046.0},
      {3, 900, 1000, 0.0, 927.0},      // not beyond the first channel
      {30, 998, 1000, 1.0, 999.0},     // nor beyond the last
      {10, 20, 100, 8.0, 22.0},        // at least two channels
      {50, 50, 1, 0.0, 1.0},           // nothing left to show: the whole spectrum
  };
  for (const Case& c : cases) {
    const kestor::ChannelWindow window = kestor::visibleChannels(c.first, c.last, c.channels);
    EXPECT_EQ(window.first, c.shownFirst) << c.first << " " << c.last;
    EXPECT_EQ(window.last, c.shownLast) << c.first << " " << c.last;
  }
}

TEST(FitView, BothFitPadsShowTheFittedWindowFirst) {
  FitState state = kestor::test::makeFitState(longSpectrum());
  Plots plots;
  drawWholeFit(plots, state);
  const PlotSet& set = plots.set(0);
  for (const TMultiGraph* frame : {&set.spectrumFrame, &set.residualFrame}) {
    EXPECT_EQ(frame->xAxis().GetUserFirst(), 91.0);
    EXPECT_EQ(frame->xAxis().GetUserLast(), 409.0);
  }
  TempDir dir;
  const QImage fit = fitPicture(plots, dir);
  // The residuals cover the fitted range: nearly the whole width of the picture, where drawn
  // over all 1024 channels they would take less than a third. The data reach into the margins.
  const QRect residuals = colorBounds(fit, upperPad, 0, 0, 255);
  EXPECT_GT(residuals.width(), 900);
  const QRect data = colorBounds(fit, lowerPad, 255, 0, 0);
  EXPECT_LT(data.left(), residuals.left() - 10);
  EXPECT_GT(data.right(), residuals.right() + 10);
}

TEST(FitView, ZeroCountChannelsLieAtTheFootOfTheCountAxis) {
  EXPECT_DOUBLE_EQ(kestor::countAxisFoot({0.0, 7.0, 3.0, 0.0, 50.0}), std::log10(3.0) - 0.2);
  EXPECT_DOUBLE_EQ(kestor::countAxisFoot({0.0, 0.0}), -0.2);
  EXPECT_EQ(kestor::dataCurve({0.0, 100.0, -2.0}, -0.5), (std::vector<double>{-0.5, 2.0, -0.5}));

  FitState state = kestor::test::makeFitState();
  Plots plots;
  drawWholeFit(plots, state);
  const PlotSet& set = plots.set(0);
  ASSERT_EQ(state.spectra[0].counts[5], 0.0);
  EXPECT_EQ(set.dataGraph.GetY()[5], set.spectrumFrame.GetMinimum());
  TempDir dir;
  const int lowestWithoutZeros = colorBounds(fitPicture(plots, dir), lowerPad, 255, 0, 0).bottom();

  // A channel without counts inside the window reaches down to the foot, below every count.
  state.spectra[0].counts[150] = 0.0;
  drawWholeFit(plots, state);
  const int lowestWithZero = colorBounds(fitPicture(plots, dir), lowerPad, 255, 0, 0).bottom();
  EXPECT_GT(lowestWithZero, lowestWithoutZeros + 8);
}

TEST(FitView, LegendNamesTheSpectrumItsFitQualityAndEveryCurve) {
  FixtureShape shape;
  shape.sampleComplex = 1;
  FitState state = kestor::test::makeFitState(shape);
  Plots plots;
  plots.drawInitial(state);
  const TLegend& legend = plots.set(0).spectrumLegend;
  EXPECT_STREQ(legend.GetHeader(), "alpha.dat    start values");
  ASSERT_GE(legend.GetListOfPrimitives().size(), 2u);
  EXPECT_EQ(legend.GetListOfPrimitives()[1].label, "model with the start values");

  kestor::test::applyFit(state);
  plots.drawFinalRf(state);
  plots.drawFit(state);
  const std::vector<std::string> labels = {"data",
                                           "fit",
                                           "τ1 = 0.160 ns, 75.5 %",
                                           "τ2 = 0.420 ns, 20.0 %",
                                           "complex 1: τ = 0.125 / 0.500 ns (25.0 % second), 10.0 %",
                                           "source 8.0 %: τ1 = 0.385 ns, 90.0 %"};
  std::vector<std::string> shown;
  const PlotSet& set = plots.set(1);
  for (const TLegend::Entry& entry : set.spectrumLegend.GetListOfPrimitives()) shown.push_back(entry.label);
  EXPECT_EQ(shown, labels);
  EXPECT_STREQ(set.spectrumLegend.GetHeader(), "beta.dat    χ²/dof = 1.250");
  // Every entry shows its curve's line.
  const auto& graphs = set.spectrumFrame.GetListOfGraphs();
  ASSERT_EQ(graphs.size(), labels.size());
  for (size_t i = 0; i < graphs.size(); ++i) {
    const TLegend::Entry& entry = set.spectrumLegend.GetListOfPrimitives()[i];
    EXPECT_TRUE(entry.hasLine) << i;
    EXPECT_EQ(entry.lineColor, graphs[i].graph->GetLineColor()) << i;
    EXPECT_EQ(entry.lineStyle, graphs[i].graph->GetLineStyle()) << i;
  }

  // The legend is drawn in the top right of the spectrum pad: its line samples show there.
  TempDir dir;
  const QImage fit = fitPicture(plots, dir);
  const QRect legendCorner(650, 400, 550, 200);
  EXPECT_GT(countColor(fit, legendCorner, 0, 255, 255, 30), 20) << "the complex component's sample";
  EXPECT_GT(countColor(fit, legendCorner, 0, 0, 0, 60), 500) << "its text";
}

TEST(FitView, ComponentLabelsOfEveryModel) {
  FitState state = kestor::test::makeFitState();
  state.spectra[0].chi2PerDof = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(kestor::chi2Label(state.spectra[0].chi2PerDof), "χ²/dof undefined");
  EXPECT_EQ(kestor::chi2Label(0.98765), "χ²/dof = 0.988");

  // The diffusion trapping model: free positrons, dislocations, vacancy clusters.
  state.sampleModelType = kestor::DiffusionTrapping;
  state.sample.componentCount = 3;
  state.sample.complexCount = 0;
  state.source.componentCount = 0;
  state.dtm.tauD = {0.180, 0.180};
  state.dtm.tauV = {0.350, 0.350};
  state.dtm.series.resize(2);
  state.dtm.series[1].meanFreeLifetime = 0.110;
  state.dtm.series[1].freeIntensity = 0.5;
  state.dtm.series[1].dislocationIntensity = 0.3;
  state.dtm.series[1].vacancyIntensity = 0.2;
  EXPECT_EQ(kestor::componentLabels(state, 1),
            (std::vector<std::string>{"free positrons: τ̄ = 0.110 ns, 50.0 %", "dislocations: τD = 0.180 ns, 30.0 %",
                                      "vacancy clusters: τV = 0.350 ns, 20.0 %"}));

  // Arrays the model never filled give "nan" rather than a value from elsewhere.
  FitState empty;
  empty.sample.componentCount = 1;
  empty.source.complexCount = 1;
  EXPECT_EQ(kestor::componentLabels(empty, 0),
            (std::vector<std::string>{"τ1 = nan ns, nan %",
                                      "source nan %: complex 1: τ = nan / nan ns (nan % second), nan %"}));
}

TEST(FitView, TimeAxisCountsNanosecondsFromTheFittedT0) {
  TGaxis axis;
  ASSERT_TRUE(kestor::setTimeAxis(axis, 0.025, 1.0));
  // Channel 39 is centred at 0.025 * 39.5 = 0.9875 ns, 0.0125 ns before T0.
  EXPECT_NEAR(axis.ValueAt(39.0), -0.0125, 1e-12);
  EXPECT_NEAR(axis.ValueAt(79.5), 1.0, 1e-12);
  EXPECT_STREQ(axis.GetTitle(), "time after T0 (ns)");
  EXPECT_FALSE(kestor::setTimeAxis(axis, 0.0, 1.0));
  EXPECT_FALSE(kestor::setTimeAxis(axis, 0.025, std::nan("")));

  FitState state = kestor::test::makeFitState();
  Plots plots;
  drawWholeFit(plots, state);
  EXPECT_TRUE(plots.set(1).hasTimeAxis);
  EXPECT_NEAR(plots.set(1).timeAxis.ValueAt(0.0), 0.025 * 0.5 - 1.1, 1e-12);
  TempDir dir;
  const QImage withAxis = fitPicture(plots, dir);

  // Without a T0 there is no time axis: the band above the residual pad's frame stays blank.
  FitState noT0 = kestor::test::makeFitState();
  noT0.t0.clear();
  Plots plain;
  drawWholeFit(plain, noT0);
  EXPECT_FALSE(plain.set(0).hasTimeAxis);
  TempDir plainDir;
  const QImage withoutAxis = fitPicture(plain, plainDir);
  // Labels and title stand above the frame of each fit pad only with the axis.
  for (const int padTop : {0, 395}) {
    EXPECT_EQ(darkAboveFrame(withoutAxis, padTop), 0) << padTop;
    EXPECT_GT(darkAboveFrame(withAxis, padTop), 100) << padTop;
  }
}

}  // namespace
