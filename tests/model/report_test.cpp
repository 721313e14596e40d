// Report and continuation lines of the model sections after the fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model_evaluator.h"
#include "model/rf_curve.h"
#include "model_fixture.h"

namespace kestor {
namespace {

using test::backgroundAndT0;
using test::ModelFixture;

// The minimiser stand-in reports the start values as fitted values with error 0.
const std::string modelSections =
    "#RF\n3 2 ! two Gaussians\n3 mu1 0.0 0.001 -0.1 0.1 1\n4 w1 0.20 0.001 0.1 0.4 0\n"
    "5 I1 80 1 0 100 1\n6 mu2 0.05 0.001 -0.1 0.2 1\n7 w2 0.40 0.001 0.1 0.8 -1\n"
    "8 w2b 0.45 0.001 0.1 0.8 anything\n#inverse spectrum\n9 Iinv 0.02 0.001 0 0.1 0\n"
    "#source\n1,1\n10 Is 12 0.1 0 30 1\n11 taus1 0.38 0 0.1 1 1\n12 Is1 90 0 0 100 0\n"
    "13 taus1c1 0.2 0 0.1 1 1\n14 taus2c1 1.5 0 1 3 1\n15 Iratc21 20 0 0 100 1\n"
    "#sample\n0 independent model\n2,1\n16 tau1 0.15 0.001 0.1 0.3 1\n17 I1 60 1 0 100 1\n"
    "18 tau2 0.35 0.001 0.2 0.5 0\n19 I2 30 1 0 100 1\n20 tau1c1 0.2 0 0.1 1 1\n"
    "21 tau2c1 1.5 0 1 3 1\n22 Irat1 20 0 0 100 1\n";

// A parameter with mode 0 or -1 takes one table entry per spectrum, so with two spectra the
// report's numbers run ahead of those in the control text: w1 with mode 0 becomes 4 and 5, and I1,
// written as 5, is reported as 6. The labels are the report's own; the control text's w2b appears
// as RFw2(2).
TEST(ModelReport, LinesOfTwoSpectraMatchGoldenText) {
  ModelFixture fx(2);
  fx.read(std::string(backgroundAndT0) + modelSections);
  // Drops whatever reading the sections wrote, so that the streams hold the report alone when they
  // are compared as a whole.
  fx.clearOutput();
  reportModelSections(fx.state, fx.result());
  // Before a fit the minimiser reports each free parameter's step as its error.
  const std::string report =
      "\nRF model 2 free Gaussians with free positons\n\n"
      "    3 RFmu1(1)        0.00000 +/-  0.00100\n"
      "    4 RFw1(1)         0.20000 +/-  0.00100\n"
      "    5 RFw1(2)         0.20000 +/-  0.00100\n"
      "    6 RFI1(1)        80.00000 +/-  1.00000\n"
      "    7 RFmu2(1)        0.05000 +/-  0.00100\n"
      "    8 RFw2(1)         0.40000 +/-  0.00100\n"
      "    9 RFw2(2)         0.45000 +/-  0.00100\n"
      "\ninverse spectrum\n\n"
      "   10 I_inv(1)       0.02000 +/-  0.00100\n"
      "   11 I_inv(2)       0.02000 +/-  0.00100\n"
      "\nsource model: 1 component(s), 1 complex component(s) \n\n"
      "   12 Is          12.00000 +/-  0.10000\n"
      "   13 taus1        0.38000 +/-  0.00000\n"
      "   14 Is1(1)         90.00000 +/-  0.00000\n"
      "   15 Is1(2)         90.00000 +/-  0.00000\n"
      "   16 taus1c1      0.20000 +/-  0.00000\n"
      "   17 taus2c1      1.50000 +/-  0.00000\n"
      "   18 Iratc21     20.00000 +/-  0.00000\n"
      "\nsample model: independent 2 exponential component(s) 1 complex component(s) \n\n"
      "   19 tau1         0.15000 +/-  0.00100\n"
      "   20 I1          60.00000 +/-  1.00000\n"
      "   21 tau2(1)         0.35000 +/-  0.00100\n"
      "   22 tau2(2)         0.35000 +/-  0.00100\n"
      "   23 I2          30.00000 +/-  1.00000\n"
      "   24 tau1c1       0.20000 +/-  0.00000\n"
      "   25 tau2c1       1.50000 +/-  0.00000\n"
      "   26 Irat1      20.00000 +/-  0.00000\n"
      "      Irc1        10.00000\n";
  // Console and results file get the same text. The closing Irc1 line is no parameter but the
  // remainder of the sample intensities: 100 - 60 - 30 = 10.
  EXPECT_EQ(fx.console.text(), report);
  EXPECT_EQ(fx.results.text(), report);
  EXPECT_EQ(fx.continuation.text(),
            "#RF\n3\n2\n"
            "3 RFmu1   0.00000  0.00100 -0.10000  0.10000   1\n"
            "4 RFw1   0.20000  0.00100  0.10000  0.40000  -1\n"
            "5 RFw1   0.20000  0.00100  0.10000  0.40000  -1\n"
            "6 RFI1  80.00000  1.00000  0.00000 100.00000   1\n"
            "7 RFmu2   0.05000  0.00100 -0.10000  0.20000   1\n"
            "8 RFw2   0.40000  0.00100  0.10000  0.80000  -1\n"
            "9 RFw2   0.45000  0.00100  0.10000  0.80000  -1\n"
            "#inverse spectrum\n"
            "10 I_inv   0.02000  0.00100  0.00000  0.10000  -1\n"
            "11 I_inv   0.02000  0.00100  0.00000  0.10000  -1\n"
            "#source\n1,1\n"
            "12 Is  12.00000  0.10000  0.00000 30.00000   1\n"
            "13 taus1   0.38000  0.00000  0.10000  1.00000   1\n"
            "14 Is1  90.00000  0.00000  0.00000 100.00000  -1\n"
            "15 Is1  90.00000  0.00000  0.00000 100.00000  -1\n"
            "16 taus1c1   0.20000  0.00000  0.10000  1.00000   1\n"
            "17 taus2c1   1.50000  0.00000  1.00000  3.00000   1\n"
            "18 Iratc21  20.00000  0.00000  0.00000 100.00000   1\n"
            "#sample\n0\n2,1\n"
            "19 tau1   0.15000  0.00100  0.10000  0.30000   1\n"
            "20 I1  60.00000  1.00000  0.00000 100.00000   1\n"
            "21 tau2   0.35000  0.00100  0.20000  0.50000  -1\n"
            "22 tau2   0.35000  0.00100  0.20000  0.50000  -1\n"
            "23 I2  30.00000  1.00000  0.00000 100.00000   1\n"
            "24 tau1c1   0.20000  0.00000  0.10000  1.00000   1\n"
            "25 tau2c1   1.50000  0.00000  1.00000  3.00000   1\n"
            "26 Irat1  20.00000  0.00000  0.00000 100.00000   1\n");
}

// Round trip: the continuation of one fixture is read by a second one, which must end up with the
// same parameter table and the same model values.
TEST(ModelReport, ContinuationReadsBackAsTheSameModel) {
  ModelFixture first(2);
  first.read(std::string(backgroundAndT0) + modelSections);
  first.clearOutput();
  reportModelSections(first.state, first.result());
  ModelFixture second(2);
  // The continuation starts at #RF, so the background and T0 lines have to be put in front again;
  // without them the second table would lack its first two parameters.
  second.read(std::string(backgroundAndT0) + first.continuation.text() + "#commands\n");
  const ParameterTable& a = first.state.parameters;
  const ParameterTable& b = second.state.parameters;
  // Must stop the test on a mismatch, since the loop below indexes both tables up to the count of
  // the first.
  ASSERT_EQ(b.parameterCount, a.parameterCount);
  for (int k = 0; k < a.parameterCount; ++k) {
    // Exact equality holds because the start values have no more than five decimals, which is what
    // the continuation prints: 0.35 is written as 0.35000 and reads back as the same double.
    EXPECT_EQ(b.value[k], a.value[k]) << k;
    // Only mode 1 survives as it is. A mode 0 parameter was written out once per spectrum and
    // therefore returns as -1.
    EXPECT_EQ(b.mode[k], a.mode[k] == 1 ? 1 : -1) << k;
  }
  // T0 is channel 100 at 0.025 per channel, so about 2.5: the three times lie before the peak,
  // just after it and far down the decay.
  for (double x : {2.3, 2.6, 4.0}) {
    // The evaluator object itself is discarded; its result stays behind in state.modelValue, one
    // value per spectrum, and is compared from there.
    ModelEvaluator(first.state, a.value.data(), x, {});
    ModelEvaluator(second.state, b.value.data(), x, {});
    EXPECT_EQ(second.state.modelValue, first.state.modelValue);
  }
}

TEST(ModelReport, ContinuationOfEveryRfModelReadsBackAsTheSameModel) {
  // Shared by all the RF sections below, although they end at different numbers. The leading
  // numbers need not follow on from each other, as the table is numbered by its own count.
  const std::string rest = "#inverse spectrum\n9 Iinv 0.02 0.001 0 0.1 1\n#source\n0,0\n#sample\n0\n1,0\n"
                           "10 tau1 0.2 0.001 0.1 0.3 1\n";
  // One section for each RF model, mixing common and per-spectrum parameters. The first gives nine
  // entries for two spectra: background, T0, DT twice, w1, w2 twice (0.3 and 0.32), Iinv and tau1.
  const std::vector<std::string> sections = {
      "#RF\n1\n3 DT 0.01 0.001 0 0.1 0\n4 w1 0.2 0.001 0.1 0.4 1\n5 w2 0.3 0.001 0.1 0.5 -1\n"
      "5 w2 0.32 0.001 0.1 0.5\n",
      "#RF\n2\n3 mu1 0.0 0.001 -0.1 0.1 1\n4 w1 0.2 0.001 0.1 0.4 0\n5 mu2 0.05 0.001 -0.1 0.2 1\n"
      "6 w2 0.4 0.001 0.1 0.8 1\n",
      "#RF\n3\n1\n3 mu1 0.01 0.001 -0.1 0.1 1\n4 w1 0.25 0.001 0.1 0.4 1\n",
  };
  for (const std::string& section : sections) {
    SCOPED_TRACE(section);
    ModelFixture first(2);
    first.read(std::string(backgroundAndT0) + section + rest);
    first.clearOutput();
    reportModelSections(first.state, first.result());
    ModelFixture second(2);
    second.read(std::string(backgroundAndT0) + first.continuation.text() + "#commands\n");
    // Model and Gaussian count are compared before the table, because a wrong RF header would
    // otherwise show up only as confusing differences in the parameters.
    EXPECT_EQ(second.state.rf.model, first.state.rf.model);
    EXPECT_EQ(second.state.rf.gaussianCount, first.state.rf.gaussianCount);
    const ParameterTable& a = first.state.parameters;
    const ParameterTable& b = second.state.parameters;
    ASSERT_EQ(b.parameterCount, a.parameterCount);
    for (int k = 0; k < a.parameterCount; ++k) {
      EXPECT_EQ(b.value[k], a.value[k]) << k;
      EXPECT_EQ(b.mode[k], a.mode[k] == 1 ? 1 : -1) << k;
    }
  }
}

// The sample report for one pair of counts: the derived-intensity lines it must show.
struct DerivedCase {
  // Both counts go into the "simple,complex" line of the #sample section, and they decide how many
  // parameter lines `groups` must supply.
  int simple;
  int complex;
  // Numbers 1 to 5 are taken by the background, T0, the Gaussian's mu and w, and Iinv.
  std::string groups;  // parameter lines from number 6 on
  // The exact text expected, newlines included; empty when the report must show no derived line.
  std::string derivedLines;
};

// Picks out the derived lines by their indent. Parameter lines have their number right-aligned in
// five columns, so they cannot begin with six blanks.
std::string derivedLinesOf(const std::string& report) {
  std::string lines;
  std::size_t start = 0;
  while (start < report.size()) {
    const std::size_t end = report.find('\n', start);
    // The + 1 keeps the newline, so the collected lines can be compared with literal report text.
    const std::string line = report.substr(start, end - start + 1);
    // With start position 0, rfind can match only at the beginning of the line, which makes this a
    // prefix test.
    if (line.rfind("      ", 0) == 0) lines += line;
    start = end + 1;
  }
  return lines;
}

TEST(ModelReport, DerivedIntensityLinesOfEveryCountCase) {
  // The last component has no intensity parameter; its share is what the others leave of 100. It
  // is the last complex component if there is one, otherwise the last simple one. So 2,0 gives I2
  // = 100 - 30 = 70, 2,1 gives Irc1 = 100 - 30 - 45 = 25, and 0,2 gives Irc2 = 100 - 35 = 65. A
  // single component gets the full 100, and no component gives no line.
  const std::vector<DerivedCase> cases = {
      {0, 0, "", ""},
      {1, 0, "6 tau1 0.3 0 0 1 1\n", "      I1          100.00000\n"},
      {2, 0, "6 tau1 0.2 0 0 1 1\n7 I1 30 0 0 100 1\n8 tau2 0.4 0 0 1 1\n", "      I2          70.00000\n"},
      {2, 1,
       "6 tau1 0.2 0 0 1 1\n7 I1 30 0 0 100 1\n8 tau2 0.4 0 0 1 1\n9 I2 45 0 0 100 1\n"
       "10 a 0.3 0 0 1 1\n11 b 2 0 0 5 1\n12 r 10 0 0 100 1\n",
       "      Irc1        25.00000\n"},
      {0, 1, "6 a 0.3 0 0 1 1\n7 b 2 0 0 5 1\n8 r 10 0 0 100 1\n", "      Irc1        100.00000\n"},
      {0, 2,
       "6 a 0.3 0 0 1 1\n7 b 2 0 0 5 1\n8 r 10 0 0 100 1\n9 i 35 0 0 100 1\n"
       "10 a 0.4 0 0 1 1\n11 b 3 0 0 5 1\n12 r 20 0 0 100 1\n",
       "      Irc2        65.00000\n"},
  };
  for (const DerivedCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.simple) + "," + std::to_string(c.complex));
    ModelFixture fx(1);
    // A single Gaussian needs only mu and w, and a source of 0,0 adds no parameters, so the cases
    // differ in the sample section alone.
    fx.read(std::string(backgroundAndT0) +
            "#RF\n3 1\n3 mu 0 0 -1 1 1\n4 w 0.2 0 0 1 1\n#inverse spectrum\n5 Iinv 0 0 0 1 1\n"
            "#source\n0,0\n#sample\n0\n" + std::to_string(c.simple) + "," + std::to_string(c.complex) +
            "\n" + c.groups);
    fx.clearOutput();
    reportModelSections(fx.state, fx.result());
    EXPECT_EQ(derivedLinesOf(fx.console.text()), c.derivedLines);
    // Derived quantities never reach the continuation file.
    EXPECT_EQ(derivedLinesOf(fx.continuation.text()), "");
  }
}

// Pins the column widths: Irat1 is followed by seven blanks before its value, Irat2, the last one,
// by six. Output that is read by column depends on this.
TEST(ModelReport, ShareOfTheLastComplexComponentHasOneBlankLess) {
  ModelFixture fx(1);
  fx.read(std::string(backgroundAndT0) +
          "#RF\n3 1\n3 mu 0 0 -1 1 1\n4 w 0.2 0 0 1 1\n#inverse spectrum\n5 Iinv 0 0 0 1 1\n"
          "#source\n0,0\n#sample\n0\n0,2\n6 a 0.3 0 0 1 1\n7 b 2 0 0 5 1\n8 r 10 0 0 100 1\n"
          "9 i 35 0 0 100 1\n10 a 0.4 0 0 1 1\n11 b 3 0 0 5 1\n12 r 20 0 0 100 1\n");
  fx.clearOutput();
  reportModelSections(fx.state, fx.result());
  const std::string text = fx.console.text();
  // The searched text includes the parameter number and its leading blanks, so a shift in
  // numbering fails here as well as a shift in spacing.
  EXPECT_NE(text.find("    8 Irat1       10.00000 +/-  0.00000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("   12 Irat2      20.00000 +/-  0.00000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    9 Ir_c1       35.00000 +/-  0.00000\n"), std::string::npos) << text;
}

// I1 is 30 in the first spectrum and 40 in the second. The report shows a single derived line, 100
// - 30 = 70, and none with the 60 of the second spectrum.
TEST(ModelReport, PerSpectrumIntensityDerivesFromTheFirstSpectrum) {
  ModelFixture fx(2);
  fx.read(std::string(backgroundAndT0) +
          "#RF\n3 1\n3 mu 0 0 -1 1 1\n4 w 0.2 0 0 1 1\n#inverse spectrum\n5 Iinv 0 0 0 1 1\n"
          "#source\n0,0\n#sample\n0\n2,0\n6 tau1 0.2 0 0 1 1\n7 I1 30 0 0 100 -1\n7 I1 40 0 0 100\n"
          "8 tau2 0.4 0 0 1 1\n");
  fx.clearOutput();
  reportModelSections(fx.state, fx.result());
  EXPECT_EQ(derivedLinesOf(fx.console.text()), "      I2          70.00000\n");
}

TEST(ModelReport, FittedRfValuesReplaceTheStartValuesForTheFinalCurve) {
  ModelFixture fx(1);
  fx.read(std::string(backgroundAndT0) +
          "#RF\n3 2\n3 m1 0 0 -1 1 1\n4 w1 0.2 0 0 1 1\n5 I1 80 0 0 100 1\n6 m2 0.05 0 -1 1 1\n"
          "7 w2 0.4 0 0 1 1\n#inverse spectrum\n8 Iinv 0 0 0 1 1\n#source\n0,0\n#sample\n0\n1,0\n"
          "9 tau1 0.3 0 0 1 1\n");
  printInitialRf(fx.state);
  // Copied as a number, since printFinalRf below computes the curve anew in the same state.
  const double initial = fx.state.rf.curve[0].totalFwhm;
  // The fit moves the RF parameters 3 .. 7.
  const std::vector<double> fitted = {0.01, 0.25, 60.0, 0.08, 0.5};
  for (int i = 0; i < 5; ++i) {
    int error = 0;
    // The minimiser counts from 0, so index 2 is parameter 3. A step of 0 makes the entry a
    // constant, and the limits -1 and 100 are wide enough for positions, widths and the intensity
    // alike.
    fx.minuit.mnparm(2 + i, "p", fitted[i], 0, -1, 100, error);
  }
  fx.clearOutput();
  // Besides printing, the report copies the minimiser's values into state.rf, from which the final
  // curve is then built; it has to run before printFinalRf.
  reportModelSections(fx.state, fx.result());
  const ResolutionFunction& rf = fx.state.rf;
  EXPECT_EQ(rf.position[0], (std::vector<double>{0.01, 0.08}));
  EXPECT_EQ(rf.fwhm[0], (std::vector<double>{0.25, 0.5}));
  // The intensity of 60 percent becomes the weight 0.6, and the second Gaussian gets the remaining
  // 0.4. These are computed, hence the tolerance, while positions and widths are compared exactly.
  EXPECT_NEAR(rf.weight[0][0], 0.6, 1e-15);
  EXPECT_NEAR(rf.weight[0][1], 0.4, 1e-15);
  fx.clearOutput();
  printFinalRf(fx.state);
  const double final = rf.curve[0].totalFwhm;
  // Each fitted change broadens the curve: both widths grow, the centres move from 0.05 to 0.07
  // apart, and the narrow Gaussian's weight falls from 0.8 to 0.6.
  EXPECT_GT(final, initial);
  EXPECT_EQ(fx.console.text(), formatText("spectrum 1 RF total FWHM: %10.6lf ns\n\n", final));
}

// Guards the state between consecutive fits: the report leaves fitted values in state.rf, and the
// next initial curve must not be built from them.
TEST(ModelReport, LaterMembersStartTheirRfCurveFromTheStartValuesAgain) {
  ModelFixture fx(1);
  fx.read(std::string(backgroundAndT0) +
          "#RF\n1\n3 DT 0.01 0 0 1 1\n4 w1 0.2 0 0 1 1\n5 w2 0.3 0 0 1 1\n#inverse spectrum\n"
          "6 Iinv 0 0 0 1 1\n#source\n0,0\n#sample\n0\n1,0\n7 tau1 0.3 0 0 1 1\n");
  fx.clearOutput();
  printInitialRf(fx.state);
  const std::string firstMember = fx.console.text();
  // The fit of the first member moves DT and both widths; its report keeps the fitted values.
  const std::vector<double> fitted = {0.03, 0.25, 0.35};
  for (int i = 0; i < 3; ++i) {
    int error = 0;
    fx.minuit.mnparm(2 + i, "p", fitted[i], 0, 0, 1, error);
  }
  reportModelSections(fx.state, fx.result());
  // Confirms that the fitted widths really are in state.rf; otherwise the comparison at the end
  // would pass without showing anything.
  ASSERT_EQ(fx.state.rf.fwhm[0], (std::vector<double>{0.25, 0.35}));
  fx.clearOutput();
  printInitialRf(fx.state);
  EXPECT_EQ(fx.console.text(), firstMember);
}

TEST(ModelReport, MirroredDoubleGaussianKeepsFittedDt) {
  ModelFixture fx(2);
  fx.read(std::string(backgroundAndT0) +
          "#RF\n1\n3 DT 0.01 0 0 1 0\n4 w1 0.2 0 0 1 1\n5 w2 0.3 0 0 1 1\n#inverse spectrum\n"
          "6 Iinv 0 0 0 1 1\n#source\n0,0\n#sample\n0\n1,0\n7 tau1 0.3 0 0 1 1\n");
  int error = 0;
  // DT has mode 0 and so takes indices 2 and 3, one per spectrum. Only the second is moved, which
  // shows that the report does not reuse the first spectrum's DT.
  fx.minuit.mnparm(3, "DT(2)", 0.02, 0, 0, 1, error);
  fx.clearOutput();
  reportModelSections(fx.state, fx.result());
  EXPECT_EQ(fx.state.rf.dt, (std::vector<double>{0.01, 0.02}));
  const std::string text = fx.console.text();
  // Cuts the report off where the inverse spectrum section starts, leaving the RF part.
  EXPECT_EQ(text.substr(0, text.find("\ninverse")),
            "\nRF model 1 mirrored double-Gaussian\n\n"
            "    3 DT(1)         0.01000 +/-  0.00000\n"
            "    4 DT(2)         0.02000 +/-  0.00000\n"
            "    5 wa(1)         0.20000 +/-  0.00000\n"
            "    6 wa(1)         0.30000 +/-  0.00000\n");
  EXPECT_EQ(fx.continuation.text().substr(0, 5), "#RF\n1");
}

}  // namespace
}  // namespace kestor
