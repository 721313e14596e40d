// The resolution function: its Gaussians in the three models, the sampled curve and its FWHM,
// and the initial-width lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/model_evaluator.h"
#include "model/rf_curve.h"
#include "model_fixture.h"

namespace kestor {
namespace {

using test::backgroundAndT0;
using test::ModelFixture;

// Ratio of a Gaussian's full width at half maximum to its sigma, 2 * sqrt(2 * ln 2). The widths in
// the control text are FWHM values, so the expected sigmas are those values divided by this.
constexpr double fwhmPerSigma = 2.3548200450309493;

std::string withRf(const std::string& rf) {
  // The background and T0 lines come first, so the first parameter of the RF text has index 2.
  // With no inverse fraction, no source and a single sample lifetime, only the RF text differs
  // between the tests.
  return std::string(backgroundAndT0) + rf + "#inverse spectrum\n90 Iinv 0 0 0 1 1\n" +
         "#source\n0,0\n#sample\n0\n1,0\n91 tau1 0.3 0 0 1 1\n";
}

TEST(ResolutionFunction, MirroredDoubleGaussianSitsAtPlusAndMinusDt) {
  ModelFixture fx(1);
  fx.read(withRf("#RF\n1\n3 DT 0.01 0 0 1 1\n4 w1 0.2 0 0 1 1\n5 w2 0.3 0 0 1 1\n"));
  printInitialRf(fx.state);
  const ResolutionFunction& rf = fx.state.rf;
  EXPECT_EQ(rf.position[0], (std::vector<double>{0.01, -0.01}));
  // Exact comparison works because the expected sigma comes from the same single division by the
  // same constant.
  EXPECT_EQ(rf.sigma[0], (std::vector<double>{0.2 / fwhmPerSigma, 0.3 / fwhmPerSigma}));
  EXPECT_EQ(rf.weight[0], (std::vector<double>{0.5, 0.5}));
  // The window uses half of DT.
  const double upper = 3.0 * 0.3 / fwhmPerSigma + 0.005;
  // With the wider FWHM of 0.3 the upper edge is 0.38219 + 0.005 = 0.38719, and the lower edge
  // mirrors it.
  const RfCurve& curve = rf.curve[0];
  EXPECT_NEAR(curve.time[0], -upper, 1e-15);
  // The step is a hundredth of the window, so the last of the 100 samples lies one step below the
  // upper edge, not on it.
  EXPECT_NEAR(curve.time[99], -upper + 99 * (2 * upper / 100), 1e-15);
  EXPECT_GT(curve.totalFwhm, 0.2);
  EXPECT_LT(curve.totalFwhm, 0.3);
}

// Two equal Gaussians at one position add up to the same shape, so the width measured on the
// sampled curve must return the input width in each model. The relative tolerance of 1e-3 leaves
// room for the linear interpolation between samples.
TEST(ResolutionFunction, TotalFwhmOfCoincidentGaussiansIsTheirFwhm) {
  struct Case {
    const char* name;
    std::string section;
    double fwhm;
  };
  const std::vector<Case> cases = {
      {"model 2", "#RF\n2\n3 m1 0.02 0 -1 1 1\n4 w1 0.25 0 0 1 1\n5 m2 0.02 0 -1 1 1\n6 w2 0.25 0 0 1 1\n", 0.25},
      {"model 3, n = 1", "#RF\n3 1\n3 m1 -0.04 0 -1 1 1\n4 w1 0.31 0 0 1 1\n", 0.31},
      {"model 1, DT = 0", "#RF\n1\n3 DT 0 0 0 1 1\n4 w1 0.18 0 0 1 1\n5 w2 0.18 0 0 1 1\n", 0.18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelFixture fx(1);
    fx.read(withRf(c.section));
    printInitialRf(fx.state);
    EXPECT_NEAR(fx.state.rf.curve[0].totalFwhm, c.fwhm, 1e-3 * c.fwhm);
  }
}

TEST(ResolutionFunction, CurveWindowAndGaussiansOfFreePositionModels) {
  struct Case {
    const char* name;
    std::string section;
    std::vector<double> position, fwhm, weight;
    double lower, upper;
  };
  const double s1 = 0.25 / fwhmPerSigma, s2 = 0.30 / fwhmPerSigma;
  // For the widths 0.25 and 0.30 the sigmas are 0.10617 and 0.12740 and this root is 0.16584.
  // Model 3 therefore gets a margin of 0.4975 on each side where model 2 gets 0.3822.
  const double spread = std::sqrt(s1 * s1 + s2 * s2);
  const std::vector<Case> cases = {
      // The widest Gaussian sets the margin beyond the outermost positions.
      {"model 2",
       "#RF\n2\n3 m1 0.02 0 -1 1 1\n4 w1 0.25 0 0 1 1\n5 m2 -0.03 0 -1 1 1\n6 w2 0.30 0 0 1 1\n",
       {0.02, -0.03}, {0.25, 0.30}, {0.5, 0.5}, -0.03 - 3 * s2, 0.02 + 3 * s2},
      // The root of the summed variances sets it.
      {"model 3", "#RF\n3 2\n3 m1 0.05 0 -1 1 1\n4 w1 0.25 0 0 1 1\n5 I1 60 0 0 100 1\n"
       "6 m2 -0.04 0 -1 1 1\n7 w2 0.30 0 0 1 1\n",
       {0.05, -0.04}, {0.25, 0.30}, {0.6, 0.4}, -0.04 - 3 * spread, 0.05 + 3 * spread},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelFixture fx(1);
    fx.read(withRf(c.section));
    printInitialRf(fx.state);
    const RfCurve& curve = fx.state.rf.curve[0];
    const double step = (c.upper - c.lower) / 100;
    EXPECT_NEAR(curve.time[0], c.lower, 1e-15);
    EXPECT_NEAR(curve.time[99], c.lower + 99 * step, 1e-15);
    // One sample on the left flank, one near the centre and one on the right flank.
    for (int i : {10, 50, 73}) {
      double total = 0.0;
      for (int g = 0; g < 2; ++g) {
        const double sigma = c.fwhm[g] / fwhmPerSigma;
        const double u = (curve.time[i] - c.position[g]) / sigma;
        // The normalised Gaussian times its weight; 2.5066282746310002 is sqrt(2 * pi). The
        // tolerance is relative because the values on the flanks are much smaller than those in
        // the centre.
        const double expected = c.weight[g] / (sigma * 2.5066282746310002) * std::exp(-u * u / 2);
        EXPECT_NEAR(curve.perGaussian[g][i], expected, 1e-12 * expected) << g << " " << i;
        total += curve.perGaussian[g][i];
      }
      // The total must be the plain sum of the stored Gaussians in index order, so no tolerance is
      // needed.
      EXPECT_EQ(curve.total[i], total) << i;
    }
  }
}

TEST(ResolutionFunction, SingleFreeGaussianHasNoIntensityGroupAndWeightOne) {
  ModelFixture fx(1);
  // The Gaussian count may stand on the line after the model number, and text behind the count is
  // skipped.
  fx.read(withRf("#RF\n3\n1 comment on the count line\n3 m1 0.01 0 -1 1 1\n4 w1 0.2 0 0 1 1\n"));
  // Background and T0, position and width, inverse fraction, sample lifetime. An intensity group
  // for the only Gaussian would make it 7.
  EXPECT_EQ(fx.state.parameters.parameterCount, 2 + 2 + 1 + 1);
  prepareModel(fx.state, fx.state.parameters.value.data());
  EXPECT_EQ(fx.state.rf.weight[0], std::vector<double>{1.0});
  EXPECT_EQ(fx.state.rf.position[0], std::vector<double>{0.01});
}

TEST(ResolutionFunction, LastWeightIsOneMinusTheOthersOnEveryEvaluation) {
  ModelFixture fx(1);
  fx.read(withRf("#RF\n3 3\n3 m1 0 0 -1 1 1\n4 w1 0.2 0 0 1 1\n5 I1 60 0 0 100 1\n"
                 "6 m2 0.1 0 -1 1 1\n7 w2 0.3 0 0 1 1\n8 I2 30 0 0 100 1\n"
                 "9 m3 -0.1 0 -1 1 1\n10 w3 0.4 0 0 1 1\n"));
  // A copy, so that the parameters can be changed between evaluations while the start values in
  // the table stay as read.
  std::vector<double> p(fx.state.parameters.value.begin(), fx.state.parameters.value.end());
  prepareModel(fx.state, p.data());
  EXPECT_NEAR(fx.state.rf.weight[0][2], 0.1, 1e-15);
  // Index 4 is I1 and index 7 is I2, counted from 0 with background and T0 first. The last weight
  // becomes 1 - 0.70 - 0.25 = 0.05, which shows that it is derived anew and not kept from the
  // first evaluation.
  p[4] = 70;
  p[7] = 25;
  prepareModel(fx.state, p.data());
  EXPECT_NEAR(fx.state.rf.weight[0][2], 0.05, 1e-15);
  // Intensities above 100 in total leave a negative weight, used as it is.
  p[4] = 90;
  p[7] = 30;
  prepareModel(fx.state, p.data());
  EXPECT_NEAR(fx.state.rf.weight[0][2], -0.2, 1e-15);
  // The weights are now 0.9, 0.3 and -0.2, so a negative factor can only stem from the third
  // Gaussian. It shows that the sign reaches the terms without being clipped.
  const double withNegative = fx.state.terms.bySpectrum[0][2].factor;
  EXPECT_LT(withNegative, 0.0);
}

// Builds a curve with samples at 0, 0.1, ... 9.9 and pads the given values with zeros up to the
// fixed number of points. Only the times and the total are filled in.
RfCurve curveOf(const std::vector<double>& total) {
  RfCurve curve;
  for (int i = 0; i < RfCurve::points; ++i) {
    curve.time[i] = 0.1 * i;
    curve.total[i] = i < static_cast<int>(total.size()) ? total[i] : 0.0;
  }
  return curve;
}

TEST(ResolutionFunction, SampledFwhmInterpolatesAndStopsAtTheWindowEdges) {
  // Samples 0.1 ns apart; the half maximum lies on samples 1 and 3.
  EXPECT_NEAR(sampledFwhm(curveOf({0, 1, 2, 1, 0})), 0.2, 1e-15);
  // Half maximum 4 between samples: 3 -> 8 at 0.1 + 0.1/5, 6 -> 2 at 0.3 + 0.1/2.
  EXPECT_NEAR(sampledFwhm(curveOf({0, 3, 8, 6, 2})), 0.35 - 0.12, 1e-15);
  // A curve 0 everywhere has no maximum.
  EXPECT_EQ(sampledFwhm(curveOf({})), 0.0);
  // Still above half at the last sample: that sample stands in for the crossing (left crossing
  // of the half maximum 74.5 at 2.45 ns, last sample at 9.9 ns).
  std::vector<double> rising(RfCurve::points);
  for (int i = 0; i < RfCurve::points; ++i) rising[i] = 50.0 + i;
  EXPECT_NEAR(sampledFwhm(curveOf(rising)), 9.9 - 2.45, 1e-12);
  // The mirror image has its maximum 149 at the first sample, which stands in for the left
  // crossing at time 0. The right crossing lies halfway between samples 74 and 75, at 7.45.
  std::vector<double> falling(rising.rbegin(), rising.rend());
  EXPECT_NEAR(sampledFwhm(curveOf(falling)), (9.9 - 2.45), 1e-12);
  // Equal maxima: the first one is the centre of the search.
  EXPECT_NEAR(sampledFwhm(curveOf({0, 0, 2, 0, 0, 2, 0})), 0.1, 1e-15);
}

TEST(ResolutionFunction, InitialWidthLinesOfEverySpectrum) {
  ModelFixture fx(2);
  // Mode -1 on the first width line makes the reader take one more line for the second spectrum,
  // which needs no mode of its own.
  fx.read(withRf("#RF\n3 1\n3 m1 0 0 -1 1 1\n4 w1 0.2 0 0 1 -1\n4 w1 0.3 0 0 1\n"));
  // Reading has already echoed the sections, so the buffers are emptied to leave only the width
  // lines for the comparison.
  fx.clearOutput();
  printInitialRf(fx.state);
  const std::string expected =
      formatText("spectrum 1 initial RF total FWHM: %10.6lf ns\n", fx.state.rf.curve[0].totalFwhm) +
      formatText("spectrum 2 initial RF total FWHM: %10.6lf ns\n", fx.state.rf.curve[1].totalFwhm) + "\n";
  EXPECT_EQ(fx.console.text(), expected);
  EXPECT_EQ(fx.results.text(), expected);
  EXPECT_NEAR(fx.state.rf.curve[1].totalFwhm, 0.3, 1e-3 * 0.3);
}

}  // namespace
}  // namespace kestor
