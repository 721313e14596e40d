// The program's canvases drawn from a hand-made run record of two spectra.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <set>
#include <string>

#include "output/curve_values.h"
#include "plot/plots.h"
#include "plot_fixture.h"
#include "test_support.h"

namespace {

using kestor::FitState;
using kestor::Plots;
using kestor::PlotSet;
using kestor::test::countColor;
using kestor::test::countNonWhite;
using kestor::test::FixtureShape;
using kestor::test::TempDir;

// Keeps the order of a run: the start curves are drawn before applyFit replaces them in the state,
// and the final resolution function and the fit are drawn from what it leaves there. The caller's
// state is therefore a fitted one afterwards.
void drawWholeFit(Plots& plots, FitState& state, int member = 0) {
  plots.drawInitial(state);
  kestor::test::applyFit(state, member);
  plots.drawFinalRf(state);
  plots.drawFit(state);
}

// QImage reports a missing or unreadable file as a null image rather than an error, so a caller
// that needs the picture checks for that.
QImage image(const TempDir& dir, const std::string& canvas) {
  return QImage(QString::fromStdString((dir / ("kestor." + canvas + ".png")).string()));
}

// The colours come in the order in which the graphs were added to the frame, so a comparison with
// a list checks the drawing order as well.
std::vector<int> colorsOf(const TMultiGraph& frame) {
  std::vector<int> colors;
  for (const auto& member : frame.GetListOfGraphs()) colors.push_back(member.graph->GetLineColor());
  return colors;
}

std::vector<int> widthsOf(const TMultiGraph& frame) {
  std::vector<int> widths;
  for (const auto& member : frame.GetListOfGraphs()) widths.push_back(member.graph->GetLineWidth());
  return widths;
}

TEST(Plots, TwoSpectraGiveSixCanvasesAndTwoFiguresWrittenAsPngAndPdf) {
  FitState state = kestor::test::makeFitState();
  Plots plots;
  plots.setFigures(true);
  drawWholeFit(plots, state);
  TempDir dir;
  ASSERT_TRUE(plots.saveImages(dir.path()));

  struct Expected {
    const char* name;
    int width, height;
  };
  // The figures are 16 x 11 cm at 150 dpi.
  const Expected canvases[] = {{"cfit-1", 1200, 800}, {"cfit-2", 1200, 800}, {"RF-1", 600, 400},
                               {"RF-2", 600, 400},    {"cres-1", 600, 400},  {"cres-2", 600, 400},
                               {"figure-1", 946, 650}, {"figure-2", 946, 650}};
  std::set<std::string> expectedFiles;
  for (const Expected& canvas : canvases) {
    const QImage picture = image(dir, canvas.name);
    ASSERT_FALSE(picture.isNull()) << canvas.name;
    EXPECT_EQ(picture.width(), canvas.width) << canvas.name;
    EXPECT_EQ(picture.height(), canvas.height) << canvas.name;
    EXPECT_GT(countNonWhite(picture, picture.rect()), 2000) << canvas.name;
    const std::string pdf = kestor::test::readFile(dir / (std::string("kestor.") + canvas.name + ".pdf"));
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-") << canvas.name;
    expectedFiles.insert(std::string("kestor.") + canvas.name + ".png");
    expectedFiles.insert(std::string("kestor.") + canvas.name + ".pdf");
  }
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    written.insert(entry.path().filename().string());
  }
  // Comparing whole sets also catches a file that should not have been written, not just a missing
  // one.
  EXPECT_EQ(written, expectedFiles);
  // QImage keeps the resolution as whole dots per metre, so 150 dpi (5905.5 per metre) does not
  // come back exactly and is rounded after the conversion.
  EXPECT_EQ(std::lround(image(dir, "figure-1").dotsPerMeterX() * 0.0254), 150);
  // Without figures asked for, none.
  Plots plain;
  // The state has already been through a fit here; that does not matter, as only the presence of
  // the figure file is checked.
  drawWholeFit(plain, state);
  TempDir other;
  ASSERT_TRUE(plain.saveImages(other.path()));
  EXPECT_FALSE(std::filesystem::exists(other / "kestor.figure-1.png"));
}

// The drawing before a fit makes a figure only when it is to show the start model (a preview with
// figures), and then names the model so.
TEST(Plots, BeforeTheFitAFigureOnlyOfTheStartModel) {
  // Figures are switched on in both rounds, so startFigures alone decides whether the file
  // appears. The fit canvas is written either way.
  for (bool startFigures : {false, true}) {
    FitState state = kestor::test::makeFitState();
    state.startFigures = startFigures;
    Plots plots;
    plots.setFigures(true);
    plots.drawInitial(state);
    TempDir dir;
    ASSERT_TRUE(plots.saveImages(dir.path()));
    EXPECT_EQ(std::filesystem::exists(dir / "kestor.figure-1.png"), startFigures);
    EXPECT_TRUE(std::filesystem::exists(dir / "kestor.cfit-1.png"));
    if (startFigures) {
      EXPECT_EQ(plots.set(0).figure.fitLabel, "start model");
    }
  }
}

// The figure shows the fitted channels in ns after the fitted T0, the fit and its components on
// the data's scale, and lists the results it is given.
TEST(Plots, TheFigureHoldsTheFittedChannelsInNanosecondsAfterT0) {
  FitState state = kestor::test::makeFitState();
  Plots plots;
  plots.drawInitial(state);
  kestor::test::applyFit(state);
  // One list of result lines per spectrum, the second one empty. It is filled before drawFit,
  // which makes the figure that shows it.
  state.figureResults = {{"τ1 = 0.1600 ± 0.0011 ns"}, {}};
  plots.drawFinalRf(state);
  plots.drawFit(state);
  const kestor::FigureData& figure = plots.set(0).figure;
  const kestor::SpectrumData& data = state.spectra[0];
  // fitLast is not part of the fitted channels: 20 to 180 gives 160 points, the last of them
  // channel 179.
  const std::size_t n = static_cast<std::size_t>(data.fitLast - data.fitFirst);
  ASSERT_EQ(figure.time.size(), n);
  EXPECT_DOUBLE_EQ(figure.time.front(), kestor::channelCentreTime(state.calibration, data.fitFirst) - state.t0[0]);
  EXPECT_DOUBLE_EQ(figure.counts.back(), data.counts[data.fitLast - 1]);
  EXPECT_DOUBLE_EQ(figure.fit.front(), data.fitCurve[data.fitFirst]);
  EXPECT_EQ(figure.components.size(), data.componentCurves.size());
  EXPECT_EQ(figure.name, state.spectrumNames[0]);
  EXPECT_EQ(figure.results, std::vector<std::string>{"τ1 = 0.1600 ± 0.0011 ns"});
  // Long spectra are thinned to about 600 points per curve.
  EXPECT_EQ(kestor::figurePointStride(920), 2);
  // The stride is as n / 600 rounded up: 10000 / 600 = 16.7 becomes 17, which leaves 589 points,
  // and 600 channels are drawn in full.
  EXPECT_EQ(kestor::figurePointStride(10000), 17);
  EXPECT_EQ(kestor::figurePointStride(600), 1);
}

TEST(Plots, PicturesShowTheirCurvesInTheirColours) {
  FitState state = kestor::test::makeFitState();
  Plots plots;
  drawWholeFit(plots, state);
  TempDir dir;
  ASSERT_TRUE(plots.saveImages(dir.path()));
  for (int s = 1; s <= 2; ++s) {
    const QImage fit = image(dir, "cfit-" + std::to_string(s));
    // The fit canvas is split into two halves of 400 rows, the residuals above and the spectrum
    // below.
    const QRect upperPad(0, 0, 1200, 400), lowerPad(0, 400, 1200, 400);
    EXPECT_GT(countColor(fit, upperPad, 0, 0, 255), 500) << "blue residuals, spectrum " << s;
    EXPECT_EQ(countColor(fit, upperPad, 255, 0, 0), 0) << "nothing red above, spectrum " << s;
    EXPECT_EQ(countColor(fit, upperPad, 0, 255, 0), 0) << "nothing green above, spectrum " << s;
    EXPECT_GT(countColor(fit, lowerPad, 255, 0, 0), 100) << "red data, spectrum " << s;
    EXPECT_GT(countColor(fit, lowerPad, 0, 255, 0), 300) << "green model, spectrum " << s;
    EXPECT_GT(countColor(fit, lowerPad, 255, 0, 255), 300) << "magenta source, spectrum " << s;

    const QImage residuals = image(dir, "cres-" + std::to_string(s));
    EXPECT_GT(countColor(residuals, residuals.rect(), 255, 0, 0, 30), 3000) << "red bars, spectrum " << s;
    // This is the colour of the reference curve, which has colour index 9.
    EXPECT_GT(countColor(residuals, residuals.rect(), 89, 84, 217, 30), 200) << "reference, spectrum " << s;

    const QImage rf = image(dir, "RF-" + std::to_string(s));
    EXPECT_GT(countColor(rf, rf.rect(), 255, 0, 0), 200) << "first Gaussian, spectrum " << s;
    EXPECT_GT(countColor(rf, rf.rect(), 0, 255, 0), 200) << "second Gaussian, spectrum " << s;
  }
}

TEST(Plots, CountAxisStartsJustBelowTheDataWhereACurveFallsFarBelowIt) {
  FitState state = kestor::test::makeFitState();
  // A contribution without background falls by decades away from its peak.
  for (auto& data : state.spectra) {
    // At channel 20, where the fitted range starts, the curve is already down to 10^(4 - 10) =
    // 1e-6, so an axis that followed it would squeeze the data into a narrow band at the top.
    for (int j = 0; j < state.channelCount; ++j) data.componentCurves[0][j] = std::pow(10.0, 4.0 - j / 2.0);
  }
  Plots plots;
  drawWholeFit(plots, state);
  double lowestCount = 1e300;
  for (double count : state.spectra[0].counts) {
    // Channels without counts have no logarithm and must not set the lowest count.
    if (count > 0.0) lowestCount = std::min(lowestCount, count);
  }
  // The axis starts 0.2 decades below the lowest positive count, at about 0.63 times its value.
  EXPECT_DOUBLE_EQ(plots.set(0).spectrumFrame.GetMinimum(), std::log10(lowestCount) - 0.2);
  TempDir dir;
  ASSERT_TRUE(plots.saveImages(dir.path()));
  const QImage fit = image(dir, "cfit-1");
  const QRect lowerPad(0, 400, 1200, 400);
  // Half of the pad's 400 rows is the least the data must span; an axis reaching down to the
  // curve's values would leave them far less.
  EXPECT_GT(kestor::test::colorBounds(fit, lowerPad, 255, 0, 0).height(), 200) << "the data fill the pad";
  EXPECT_GT(countColor(fit, lowerPad, 0, 0, 255), 100) << "the falling curve shows until it leaves the pad";
}

TEST(Plots, CanvasNamesTitlesAndGeometry) {
  FitState state = kestor::test::makeFitState();
  Plots plots;
  drawWholeFit(plots, state);
  ASSERT_EQ(plots.size(), 2);
  struct Expected {
    // Held by reference, so that the canvases inside the plot sets are examined and not copied.
    const TCanvas& canvas;
    const char* name;
    const char* title;
    int x, y, width, height;
  };
  PlotSet& first = plots.set(0);
  PlotSet& second = plots.set(1);
  const Expected cases[] = {
      {first.fitCanvas, "cfit-1", "spectrum-alpha.dat", 10, 10, 1200, 800},
      {first.rfCanvas, "RF-1", "Resolution function spectrum alpha.dat", 300, 600, 600, 400},
      {first.residualCanvas, "cres-1", "Residuals spectrum-alpha.dat", 1200, 600, 600, 400},
      {second.fitCanvas, "cfit-2", "spectrum-beta.dat", 10, 10, 1200, 800},
      {second.rfCanvas, "RF-2", "Resolution function spectrum beta.dat", 300, 600, 600, 400},
      {second.residualCanvas, "cres-2", "Residuals spectrum-beta.dat", 1200, 600, 600, 400},
  };
  for (const Expected& c : cases) {
    EXPECT_STREQ(c.canvas.GetName(), c.name);
    EXPECT_STREQ(c.canvas.GetTitle(), c.title);
    EXPECT_EQ(c.canvas.GetWindowTopX(), c.x) << c.name;
    EXPECT_EQ(c.canvas.GetWindowTopY(), c.y) << c.name;
    EXPECT_EQ(c.canvas.GetWw(), c.width) << c.name;
    EXPECT_EQ(c.canvas.GetWh(), c.height) << c.name;
  }
  EXPECT_EQ(first.fitCanvas.GetNumberOfPads(), 2);
  EXPECT_STREQ(second.residualHistogram.GetName(), "res-2");
  EXPECT_STREQ(second.residualHistogram.GetTitle(), "residuals-beta.dat");
  // 30 bins from -5 to 5 are each 1/3 wide; the height of the reference curve depends on this
  // width.
  EXPECT_EQ(second.residualHistogram.GetNbinsX(), 30);
  EXPECT_EQ(second.residualHistogram.GetXmin(), -5.0);
  EXPECT_EQ(second.residualHistogram.GetXmax(), 5.0);
  // Index 632 is the red that the picture test looks for in the bars.
  EXPECT_EQ(second.residualHistogram.GetFillColor(), 632);
}

TEST(Plots, AxisTitles) {
  FitState state = kestor::test::makeFitState();
  Plots plots;
  drawWholeFit(plots, state);
  PlotSet& set = plots.set(0);
  struct Case {
    const TAxis& axis;
    const char* title;
  };
  const Case cases[] = {{set.spectrumFrame.xAxis(), "channel"},     {set.spectrumFrame.yAxis(), "counts"},
                        {set.residualFrame.xAxis(), "channel"},     {set.residualFrame.yAxis(), "residuals"},
                        {set.rfFrame.xAxis(), "time (ns)"},         {set.rfFrame.yAxis(), "RF"},
                        {set.residualHistogram.xAxis(), "residuals"}, {set.residualHistogram.yAxis(), "number"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(c.axis.GetTitle(), c.title);
    EXPECT_TRUE(c.axis.GetCenterTitle()) << c.title;
  }
  // The spectrum pad holds decimal logarithms and shows them on a count axis.
  EXPECT_TRUE(set.spectrumFrame.yAxis().GetLogValues());
  // Residuals may be negative, so their axis stays linear.
  EXPECT_FALSE(set.residualFrame.yAxis().GetLogValues());
}

// The channels a graph covers: its point count and its first and last x.
struct Coverage {
  int points;
  double first, last;
  // The comparison is exact, which suits these values because channel numbers are whole.
  bool operator==(const Coverage&) const = default;
};

// GoogleTest uses this operator to print both sides when a comparison fails; without it the
// message would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Coverage& c) {
  return out << c.points << " points " << c.first << " ... " << c.last;
}

Coverage coverageOf(const TGraph& graph) {
  // An empty graph has no first or last point to read, so it is answered before the indexing
  // below.
  if (graph.GetN() == 0) return {0, 0.0, 0.0};
  return {graph.GetN(), graph.GetX()[0], graph.GetX()[graph.GetN() - 1]};
}

TEST(Plots, PointCountsOfAThousandChannelSpectrum) {
  FixtureShape shape;
  shape.channelCount = 1024;
  shape.fitFirst = 100;
  shape.fitLast = 900;
  FitState state = kestor::test::makeFitState(shape);
  Plots plots;
  plots.drawInitial(state);
  PlotSet& set = plots.set(0);
  // These sizes are asserted, not just expected, because the graphs are indexed below.
  ASSERT_EQ(set.sampleGraphs.size(), 2u);
  ASSERT_EQ(set.sourceGraphs.size(), 1u);
  // Before the fit the model and the components cover both ends of the range.
  const Coverage wholeRange{801, 100.0, 900.0};
  // The data graph covers the whole spectrum, whatever the fitted range; only the curves drawn
  // with it are cut to 900 - 100 + 1 = 801 points.
  EXPECT_EQ(coverageOf(set.dataGraph), (Coverage{1024, 0.0, 1023.0}));
  for (const TGraph* graph : {&set.modelGraph, &set.sampleGraphs[0], &set.sampleGraphs[1], &set.sourceGraphs[0]}) {
    EXPECT_EQ(coverageOf(*graph), wholeRange);
  }

  kestor::test::applyFit(state);
  plots.drawFinalRf(state);
  plots.drawFit(state);
  // After it they stop one channel before fitLast, like the residuals.
  const Coverage fittedChannels{800, 100.0, 899.0};
  for (const TGraph* graph : {&set.modelGraph, &set.residualGraph, &set.sampleGraphs[0], &set.sampleGraphs[1],
                              &set.sourceGraphs[0]}) {
    EXPECT_EQ(coverageOf(*graph), fittedChannels);
  }
  // Residuals are counted from fitFirst, not from channel 0: index 10 is channel 110 in the graph
  // and in the state alike.
  EXPECT_EQ(set.residualGraph.GetY()[10], state.spectra[0].residuals[10]);
  EXPECT_EQ(set.residualHistogram.GetEntries(), 800.0);
  // The zero line needs just two points and runs to 1024, one beyond the last channel number.
  EXPECT_EQ(coverageOf(set.zeroLine), (Coverage{2, 0.0, 1024.0}));
  EXPECT_EQ(set.zeroLine.GetY()[1], 0.0);

  // The reference curve at the bins' lower edges, peaking at 0 with 800/(3 sqrt(2 pi)).
  ASSERT_EQ(set.gaussReference.GetN(), 30);
  EXPECT_DOUBLE_EQ(set.gaussReference.GetX()[0], -5.0);
  // Edge 15 is -5 + 15/3 = 0, but a third has no exact binary form, so a tiny rounding error is
  // allowed.
  EXPECT_NEAR(set.gaussReference.GetX()[15], 0.0, 1e-12);
  // The height is the number of entries times the bin width 1/3 times the normal density, which
  // makes the curve comparable with the bar heights.
  EXPECT_NEAR(set.gaussReference.GetY()[15], 800.0 / (3.0 * std::sqrt(2.0 * std::numbers::pi)), 1e-9);
  EXPECT_NEAR(set.gaussReference.GetY()[15], 106.4, 0.05);
  EXPECT_NEAR(set.gaussReference.GetY()[0], 800.0 / 3.0 * std::exp(-12.5) / std::sqrt(2.0 * std::numbers::pi), 1e-12);
}

TEST(Plots, ResidualsOutsideTheHistogramRangeAreNotInItsBins) {
  FitState state = kestor::test::makeFitState();
  kestor::test::applyFit(state);
  std::vector<double>& residuals = state.spectra[0].residuals;
  // Set after applyFit, which would overwrite them. The upper edge is outside the bins and the
  // lower edge inside: 5.0 and 17.0 go above, -5.5 goes below, and -5.0 falls in the first bin.
  residuals[0] = 5.0;
  residuals[1] = 17.0;
  residuals[2] = -5.5;
  residuals[3] = -5.0;
  Plots plots;
  plots.drawFit(state);
  const TH1F& histogram = plots.set(0).residualHistogram;
  double inBins = 0.0;
  // The bins proper are numbered 1 to 30; bin 0 collects what lies below the range and bin 31 what
  // lies above it.
  for (int bin = 1; bin <= 30; ++bin) inBins += histogram.GetBinContent(bin);
  const int n = state.spectra[0].fitLast - state.spectra[0].fitFirst;
  // Of the 160 residuals three lie outside, so 157 are in the bins.
  EXPECT_EQ(inBins, n - 3.0);
  EXPECT_EQ(histogram.GetBinContent(31), 2.0);
  EXPECT_EQ(histogram.GetBinContent(0), 1.0);
  // The residual canvas names the spectrum, gives the residuals' count, mean, RMS and chi-square
  // per degree of freedom, and says how many entries lie beyond the bins.
  double sum = 0.0, squares = 0.0;
  // The sums run over the residuals outside the bins too, so the mean and RMS on the canvas must
  // include them. The RMS is taken about zero, not about the mean.
  for (int k = 0; k < n; ++k) {
    sum += residuals[k];
    squares += residuals[k] * residuals[k];
  }
  EXPECT_EQ(plots.set(0).residualOutside.GetListOfLines(),
            (std::vector<std::string>{state.spectrumNames[0], "entries: " + std::to_string(n),
                                      kestor::formatText("mean: %.3f", sum / n),
                                      kestor::formatText("RMS: %.3f", std::sqrt(squares / n)),
                                      kestor::formatText("χ²/ν: %.4f", state.spectra[0].chi2PerDof), "below −5: 1",
                                      "above 5: 2"}));
  // The reference curve is labelled with its own line.
  const auto& entries = plots.set(0).residualLegend.GetListOfPrimitives();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].label, "standard normal");
  EXPECT_EQ(entries[1].lineColor, plots.set(0).gaussReference.GetLineColor());
}

// The resolution canvas says which line is which: the start values thin, the fit thick, with each
// total's FWHM in ns, and the Gaussians in their colours when there are several.
TEST(Plots, TheResolutionCanvasSaysWhichLineIsWhich) {
  FixtureShape shape;
  shape.gaussians = 3;
  FitState state = kestor::test::makeFitState(shape);
  Plots plots;
  plots.drawInitial(state);
  // Read before the fit, which puts the final resolution function into the state.
  const double start = state.rf.curve[0].totalFwhm;
  // The reference stays in use after the fit: the same legend object is filled again with the
  // fitted total added.
  const TLegend& legend = plots.set(0).rfLegend;
  EXPECT_EQ(std::string(legend.GetHeader()), "FWHM, " + state.spectrumNames[0]);
  ASSERT_EQ(legend.GetListOfPrimitives().size(), 4u);  // the start total and three Gaussians
  EXPECT_EQ(legend.GetListOfPrimitives()[0].label, kestor::formatText("start: %.4f ns", start));
  drawWholeFit(plots, state);
  const auto& entries = legend.GetListOfPrimitives();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[1].label, kestor::formatText("fit: %.4f ns", state.rf.curve[0].totalFwhm));
  EXPECT_EQ(entries[0].lineWidth, plots.set(0).rfTotalGraph.GetLineWidth());
  EXPECT_EQ(entries[1].lineWidth, plots.set(0).rfFinalTotalGraph.GetLineWidth());
  EXPECT_LT(entries[0].lineWidth, entries[1].lineWidth);
  for (int g = 0; g < 3; ++g) {
    EXPECT_EQ(entries[2 + g].label, "Gaussian " + std::to_string(g + 1));
    // The Gaussians take the colour indexes 2, 3 and 4. Their entries start at 2 because the start
    // and fit totals come first.
    EXPECT_EQ(entries[2 + g].lineColor, g + 2);
  }
}

TEST(Plots, ColoursAndWidthsOfEveryCurve) {
  FixtureShape shape;
  shape.sampleComplex = 1;
  shape.sourceComplex = 1;
  shape.gaussians = 3;
  FitState state = kestor::test::makeFitState(shape);
  Plots plots;
  drawWholeFit(plots, state);
  PlotSet& set = plots.set(1);
  // data, model, sample x2, complex sample, source, complex source
  EXPECT_EQ(colorsOf(set.spectrumFrame), (std::vector<int>{2, 3, 4, 4, 7, 6, 6}));
  // Components of one colour differ by their line style; complex source components follow the source's.
  std::vector<int> styles;
  for (const auto& member : set.spectrumFrame.GetListOfGraphs()) styles.push_back(member.graph->GetLineStyle());
  // Styles count up within one colour: the two blue sample curves have 1 and 2, the cyan complex
  // one starts again at 1, and the two magenta source curves have 1 and 2.
  EXPECT_EQ(styles, (std::vector<int>{1, 1, 1, 2, 1, 1, 2}));
  // The residuals come first in blue, then the zero line in black.
  EXPECT_EQ(colorsOf(set.residualFrame), (std::vector<int>{4, 1}));
  // initial Gaussians and total thin, fitted ones thick
  EXPECT_EQ(colorsOf(set.rfFrame), (std::vector<int>{2, 3, 4, 1, 2, 3, 4, 1}));
  EXPECT_EQ(widthsOf(set.rfFrame), (std::vector<int>{1, 1, 1, 2, 3, 3, 3, 4}));
  EXPECT_EQ(set.gaussReference.GetLineColor(), 9);
  EXPECT_EQ(set.gaussReference.GetLineWidth(), 3);
}

TEST(Plots, CyanOnlyWithComplexSampleComponents) {
  // The count without complex components must be exactly zero over the whole picture, so nothing
  // else on the canvas, legend included, may use cyan.
  for (const int complexCount : {0, 1}) {
    FixtureShape shape;
    shape.sampleComplex = complexCount;
    FitState state = kestor::test::makeFitState(shape);
    Plots plots;
    drawWholeFit(plots, state);
    TempDir dir;
    ASSERT_TRUE(plots.saveImages(dir.path()));
    const QImage fit = image(dir, "cfit-1");
    const int cyan = countColor(fit, fit.rect(), 0, 255, 255, 30);
    if (complexCount == 0) {
      EXPECT_EQ(cyan, 0);
    } else {
      EXPECT_GT(cyan, 50);
    }
  }
}

TEST(Plots, OneGaussianResolutionFunctionIsRedUnderBlack) {
  FixtureShape shape;
  shape.gaussians = 1;
  FitState state = kestor::test::makeFitState(shape);
  Plots plots;
  plots.drawInitial(state);
  // Only the start curves are drawn here. The total is added last and so lies on top of the single
  // Gaussian, which has the same shape.
  EXPECT_EQ(colorsOf(plots.set(0).rfFrame), (std::vector<int>{2, 1}));
  EXPECT_EQ(widthsOf(plots.set(0).rfFrame), (std::vector<int>{1, 2}));
}

TEST(Plots, ComponentCurvesFollowTheCurveOrderAndTheLogScale) {
  FitState state = kestor::test::makeFitState();
  // The diffusion trapping model draws at most three sample curves and no complex sample curves,
  // so the source curve follows the third sample curve.
  state.sampleModelType = kestor::DiffusionTrapping;
  // More components are set than the model draws, and complex ones as well, so that a count taken
  // straight from these fields would pick the wrong curve for the source.
  state.sample.componentCount = 5;
  state.sample.complexCount = 2;
  state.source.componentCount = 1;
  for (auto& data : state.spectra) {
    data.componentCurves.assign(4, std::vector<double>(state.channelCount, 0.0));
    for (int c = 0; c < 4; ++c) {
      // Each curve is constant at its own power of ten, so the plotted logarithm tells which curve
      // a graph was filled from: the third sample curve gives 3.0 and the source curve after it
      // 4.0.
      for (int j = 0; j < state.channelCount; ++j) data.componentCurves[c][j] = std::pow(10.0, c + 1);
    }
    // A zero and a negative value at the first two points drawn check the replacement for values
    // without a logarithm.
    data.componentCurves[0][data.fitFirst] = 0.0;
    data.componentCurves[0][data.fitFirst + 1] = -3.0;
  }
  Plots plots;
  plots.drawInitial(state);
  PlotSet& set = plots.set(0);
  ASSERT_EQ(set.sampleGraphs.size(), 3u);
  EXPECT_TRUE(set.complexSampleGraphs.empty());
  ASSERT_EQ(set.sourceGraphs.size(), 1u);
  EXPECT_TRUE(set.complexSourceGraphs.empty());
  EXPECT_DOUBLE_EQ(set.sampleGraphs[2].GetY()[5], 3.0);
  EXPECT_DOUBLE_EQ(set.sourceGraphs[0].GetY()[5], 4.0);
  EXPECT_EQ(set.sourceGraphs[0].GetX()[5], state.spectra[0].fitFirst + 5.0);
  // Values that are not positive are drawn at 1.0.
  EXPECT_EQ(set.sampleGraphs[0].GetY()[0], 1.0);
  EXPECT_EQ(set.sampleGraphs[0].GetY()[1], 1.0);
  // The third point is a real value, log10(10) = 1.0.
  EXPECT_DOUBLE_EQ(set.sampleGraphs[0].GetY()[2], 1.0);
  EXPECT_DOUBLE_EQ(set.sampleGraphs[1].GetY()[0], 2.0);
}

TEST(Plots, LaterSequenceMembersRefillTheSameObjects) {
  FitState state = kestor::test::makeFitState({}, 0);
  Plots plots;
  drawWholeFit(plots, state, 0);
  // The address is kept to check that the next member refills this very plot set; the canvases and
  // graphs in it must not be replaced by new ones.
  PlotSet* first = &plots.set(0);
  // The graph counts after a complete member are the measure for the next one: a frame that was
  // not cleared would hold more.
  const size_t spectrumGraphs = first->spectrumFrame.GetListOfGraphs().size();
  const size_t rfGraphs = first->rfFrame.GetListOfGraphs().size();

  FitState next = kestor::test::makeFitState({}, 1);
  next.spectrumNames[0] = "member1.dat";
  plots.drawInitial(next);
  EXPECT_STREQ(first->fitCanvas.GetTitle(), "spectrum-member1.dat");
  EXPECT_STREQ(first->rfCanvas.GetTitle(), "Resolution function spectrum member1.dat");
  EXPECT_STREQ(first->residualCanvas.GetTitle(), "Residuals spectrum-member1.dat");
  // Until its fit, a member's RF frame holds only its own initial curves.
  EXPECT_EQ(first->rfFrame.GetListOfGraphs().size(), 3u);
  kestor::test::applyFit(next, 1);
  plots.drawFinalRf(next);
  plots.drawFit(next);

  ASSERT_EQ(plots.size(), 2);
  EXPECT_EQ(&plots.set(0), first);
  EXPECT_EQ(first->spectrumFrame.GetListOfGraphs().size(), spectrumGraphs);
  EXPECT_EQ(first->rfFrame.GetListOfGraphs().size(), rfGraphs);
  // The residuals and the zero line, not a second pair from the new member.
  EXPECT_EQ(first->residualFrame.GetListOfGraphs().size(), 2u);
  const int n = next.spectra[0].fitLast - next.spectra[0].fitFirst;
  // The histogram has to be emptied between members, or it would hold the entries of both: 320 in
  // place of 160.
  EXPECT_EQ(first->residualHistogram.GetEntries(), n);
  // The data graph starts at channel 0, so its index is the channel number.
  EXPECT_EQ(first->dataGraph.GetY()[60], next.spectra[0].logCounts[60]);
  // Makes sure the two members differ in this channel; otherwise data left from the first would
  // also satisfy the check before.
  EXPECT_NE(next.spectra[0].logCounts[60], state.spectra[0].logCounts[60]);
  EXPECT_EQ(first->residualGraph.GetY()[3], next.spectra[0].residuals[3]);
}

TEST(Plots, PreviewRunWritesOnlyTheInitialDrawing) {
  FitState state = kestor::test::makeFitState();
  Plots plots;
  plots.drawInitial(state);
  TempDir dir;
  ASSERT_TRUE(plots.saveImages(dir.path()));
  const QImage fit = image(dir, "cfit-1");
  // A null image has size 0 by 0, so this also stops the test when the file is missing.
  ASSERT_EQ(fit.size(), QSize(1200, 800));
  EXPECT_EQ(countNonWhite(fit, QRect(0, 0, 1200, 400)), 0) << "the residual pad stays empty";
  EXPECT_GT(countColor(fit, QRect(0, 400, 1200, 400), 0, 255, 0), 300);
  EXPECT_GT(countColor(fit, QRect(0, 400, 1200, 400), 255, 0, 0), 100);
  const QImage rf = image(dir, "RF-2");
  EXPECT_GT(countColor(rf, rf.rect(), 255, 0, 0), 100);
  // The residual canvases hold nothing before a fit: no files for them.
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    written.insert(entry.path().filename().string());
  }
  const std::set<std::string> expected = {"kestor.cfit-1.png", "kestor.cfit-1.pdf", "kestor.cfit-2.png",
                                          "kestor.cfit-2.pdf", "kestor.RF-1.png",   "kestor.RF-1.pdf",
                                          "kestor.RF-2.png",   "kestor.RF-2.pdf"};
  EXPECT_EQ(written, expected);
}

TEST(Plots, UnwritableDirectoryIsReported) {
  FitState state = kestor::test::makeFitState();
  Plots plots;
  plots.drawInitial(state);
  TempDir dir;
  // The directory is missing and must not be created: saveImages has to return false.
  EXPECT_FALSE(plots.saveImages(dir / "does-not-exist"));
}

TEST(PlotValues, LogarithmsOfTheCountScale) {
  struct Case {
    double value;
    double bcgEstimate;
    double plotted;
    double initialModel;
  };
  const Case cases[] = {
      {1000.0, 20.0, 3.0, 3.0},        {1.0, 20.0, 0.0, 0.0},    {0.0, 100.0, 1.0, 2.0},
      {-4.0, 100.0, 1.0, 2.0},         {0.0, 0.0, 1.0, 1.0},      {-1.0, -5.0, 1.0, 1.0},
  };
  // A value that is not positive is plotted at 1.0. The initial model uses the logarithm of the
  // background estimate there, 2.0 for an estimate of 100, and falls back to 1.0 when the estimate
  // is not positive either. Positive values keep their logarithm, so a value of 1 is plotted at 0,
  // lower than a value of 0.
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(kestor::plotLog(c.value), c.plotted) << c.value;
    EXPECT_DOUBLE_EQ(kestor::initialModelLog(c.value, c.bcgEstimate), c.initialModel) << c.value;
  }
}

}  // namespace
