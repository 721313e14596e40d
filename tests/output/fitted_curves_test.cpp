// The curves after the fit: the channel windows of the fitted curve, the residuals and the
// component curves, the curve-file lines and columns, and the chi-square per degree of freedom.
#include "output/fitted_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "model/model_evaluator.h"
#include "model/model_fixture.h"

namespace kestor {
namespace {

using test::backgroundAndT0;
using test::ModelFixture;

// The range 100 .. 899 holds 800 channels and leaves room on both sides, so the tests can look at
// channels 98 and 900, just outside what is written.
constexpr int channels = 1000;
constexpr int first = 100;
constexpr int last = 899;
// Prefilled into the curves; an element that still holds it afterwards was not written.
constexpr double unset = -7.0;

// Every kind of component: two simple and one complex sample component, one simple and one
// complex source component.
const std::string modelSections = std::string(backgroundAndT0) +
                          "#RF\n3 1\n3 mu 0.01 0 -1 1 1\n4 w 0.24 0 0 1 1\n"
                          "#inverse spectrum\n5 Iinv 0.02 0 0 1 1\n"
                          "#source\n1,1\n6 Is 10 0 0 100 1\n7 taus1 0.38 0 0 1 1\n8 Is1 70 0 0 100 1\n"
                          "9 taus1c1 0.2 0 0 1 1\n10 taus2c1 1.5 0 0 5 1\n11 Iratc21 30 0 0 100 1\n"
                          "#sample\n0\n2,1\n12 tau1 0.16 0 0 1 1\n13 I1 50 0 0 100 1\n"
                          "14 tau2 0.4 0 0 1 1\n15 I2 30 0 0 100 1\n16 tau1c1 0.3 0 0 1 1\n"
                          "17 tau2c1 2.0 0 0 5 1\n18 Irat1 40 0 0 100 1\n";

struct CurvesFixture : ModelFixture {
  CurvesFixture() : ModelFixture(1, channels) {
    read(modelSections);
    SpectrumData& spectrum = state.spectra[0];
    spectrum.fitFirst = first;
    spectrum.fitLast = last;
    for (std::vector<double>* curve :
         {&spectrum.fitCurve, &spectrum.residuals, &spectrum.logFitCurve, &spectrum.fitChannels}) {
      curve->assign(channels, unset);
    }
    // The fitted values: the start values, the background raised a little.
    state.parameters.fitted = state.parameters.value;
    state.parameters.fitted[0] = 12.0;
    computeFittedCurves(state);
  }
  // The model of the fitted values at channel j, with the component of `selector`.
  double model(int j, const ComponentSelector& selector = {}) {
    ModelEvaluator(state, state.parameters.fitted.data(), state.spectra[0].channelTime[j], selector);
    return selector.any() ? state.partialValue[0] : state.modelValue[0];
  }
};

TEST(FittedCurves, FitCurveSpansOneChannelBeforeTheRangeToItsLast) {
  CurvesFixture fx;
  const SpectrumData& spectrum = fx.state.spectra[0];
  EXPECT_EQ(spectrum.fitCurve[first - 2], unset);
  EXPECT_EQ(spectrum.fitCurve[last + 1], unset);
  // Exact equality is intended: the stored curve has to be the same double that the evaluator
  // gives for that channel.
  for (int j : {first - 1, first, 500, last}) EXPECT_EQ(spectrum.fitCurve[j], fx.model(j)) << j;
}

TEST(FittedCurves, ResidualsAndLogCurveCoverTheRangeButItsLastChannel) {
  CurvesFixture fx;
  const SpectrumData& spectrum = fx.state.spectra[0];
  // One less than the 800 channels of the range: element k belongs to channel first + k, so k =
  // 798 is channel 898, and channel 899 gets neither a residual nor a logarithm.
  const int n = last - first;  // 799 values
  for (int k : {0, 400, n - 1}) {
    const int j = first + k;
    const double fit = spectrum.fitCurve[j];
    // The residual is scaled by the square root of the fitted value, not of the counts, so a
    // channel with zero counts still has a finite one.
    EXPECT_EQ(spectrum.residuals[k], (spectrum.counts[j] - fit) / std::sqrt(fit)) << k;
    EXPECT_EQ(spectrum.logFitCurve[k], std::log10(fit)) << k;
    EXPECT_EQ(spectrum.fitChannels[k], j) << k;
  }
  EXPECT_EQ(spectrum.residuals[n], unset);
  EXPECT_EQ(spectrum.logFitCurve[n], unset);
}

TEST(FittedCurves, ComponentColumnsRunSampleSimpleComplexThenSourceSimpleComplex) {
  CurvesFixture fx;
  const SpectrumData& spectrum = fx.state.spectra[0];
  // The four numbers choose source simple, source complex, sample simple and sample complex,
  // counted from 1, with 0 for none. {0, 0, 2, 0} is the second simple sample component, tau2.
  const std::vector<ComponentSelector> columns = {
      {0, 0, 1, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}};
  ASSERT_EQ(spectrum.componentCurves.size(), columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) {
    SCOPED_TRACE(c);
    const std::vector<double>& curve = spectrum.componentCurves[c];
    for (int j : {first - 1, 300, last}) EXPECT_EQ(curve[j], fx.model(j, columns[c])) << j;
    EXPECT_EQ(curve[first - 2], 0.0);
    EXPECT_EQ(curve[last + 1], 0.0);
  }
  // Background plus each component: together they make up the fitted curve.
  for (int j : {first - 1, 150, last}) {
    // Each component curve already includes the background of 12. Adding five curves would count
    // it five times, so it is taken off each one and put in once at the start.
    double sum = 12.0;
    for (const std::vector<double>& curve : spectrum.componentCurves) sum += curve[j] - 12.0;
    // Summing in another order than the model rounds differently, hence a relative tolerance here
    // instead of equality.
    EXPECT_NEAR(sum, spectrum.fitCurve[j], 1e-12 * spectrum.fitCurve[j]) << j;
  }
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

TEST(FittedCurves, CurveFileHoldsTheRangeWithFitAndComponents) {
  CurvesFixture fx;
  test::CapturedStream stream;
  writeCurveFile(fx.state.spectra[0], stream.file());

  const std::vector<std::string> file = lines(stream.text());
  ASSERT_EQ(file.size(), 800u);
  const SpectrumData& spectrum = fx.state.spectra[0];
  // Only the first three columns have blanks between them; the component columns follow directly,
  // each padded to 14 characters. Row i of the file is channel first + i, so row 400 is channel
  // 500.
  auto expectedLine = [&](int j) {
    std::string line = formatText("%6d %10.0lf %14.3lf", j, spectrum.counts[j], spectrum.fitCurve[j]);
    for (const std::vector<double>& curve : spectrum.componentCurves) line += formatText("%14.3lf", curve[j]);
    return line;
  };
  EXPECT_EQ(file.front(), expectedLine(first));
  EXPECT_EQ(file[400], expectedLine(first + 400));
  EXPECT_EQ(file.back(), expectedLine(last));
}

TEST(FittedCurves, ChiSquarePerDegreeOfFreedomOfTheObjectivesWindow) {
  CurvesFixture fx;
  fx.clearOutput();
  const int freeParameters = 6;
  printGoodnessOfFit(fx.state, freeParameters, fx.state.out);
  const SpectrumData& spectrum = fx.state.spectra[0];
  double chi2 = 0.0;
  for (int j = first - 1; j <= last - 1; ++j) {
    chi2 += (spectrum.counts[j] - spectrum.fitCurve[j]) * (spectrum.counts[j] - spectrum.fitCurve[j]) /
            spectrum.fitCurve[j];
  }
  // 800 channels, 6 free parameters: 794 degrees of freedom, spread sqrt(2/794).
  EXPECT_DOUBLE_EQ(spectrum.chi2PerDof, chi2 / 794.0);
  // What a good fit reads over the same window: 1 per degree of freedom, spread from 2 + 1/m.
  double variance = -2.0 * 6;
  for (int j = first - 1; j <= last - 1; ++j) variance += 2.0 + 1.0 / spectrum.fitCurve[j];
  EXPECT_DOUBLE_EQ(spectrum.expectedPerDof, 1.0);
  EXPECT_NEAR(spectrum.expectedPerDofSpread, std::sqrt(variance) / 794.0, 1e-12);
  EXPECT_EQ(spectrum.pValue, 0.0);  // the fixture's curve is far from its counts
  const std::string lines =
      formatText("spectrum 1 chi2 per degrees of freedom: %10.6lf +/-   0.050189 \n", chi2 / 794.0) +
      formatText("spectrum 1 expected for a good fit:   1.000000 +/- %10.6lf, p-value 0\n",
                 std::sqrt(variance) / 794.0);
  EXPECT_EQ(fx.console.text(), "\n" + lines);
  EXPECT_EQ(fx.results.text(), lines);
}

}  // namespace
}  // namespace kestor
