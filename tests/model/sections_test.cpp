// Reading the RF, inverse-spectrum, source and sample sections: echo lines, group order,
// unpacking of the groups and the errors of malformed sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model_evaluator.h"
#include "model_fixture.h"
#include "state/failure.h"

namespace kestor {
namespace {

using test::backgroundAndT0;
using test::ModelFixture;

// The last field of a parameter line decides how the two spectra share the group: 1 gives one
// common parameter, 0 gives one parameter per spectrum from a single line, and -1 reads a line for
// each spectrum. On the second line of a -1 group the field has no effect, so w2b can carry a word
// there. The leading numbers are not parameter indices: I1 stands on line number 5 but becomes
// parameter 6, because w1 before it expands to two parameters.
const std::string twoSpectrumControl = std::string(backgroundAndT0) +
                                       "#RF\n"
                                       "3 2 ! two Gaussians\n"
                                       "3 mu1 0.0 0.001 -0.1 0.1 1\n"
                                       "4 w1 0.20 0.001 0.1 0.4 0\n"
                                       "5 I1 80 1 0 100 1\n"
                                       "6 mu2 0.05 0.001 -0.1 0.2 1\n"
                                       "7 w2 0.40 0.001 0.1 0.8 -1\n"
                                       "8 w2b 0.45 0.001 0.1 0.8 anything\n"
                                       "#inverse spectrum\n"
                                       "9 Iinv 0.02 0.001 0 0.1 1\n"
                                       "#source\n"
                                       "1,0\n"
                                       "10 Is 12 0.1 0 30 1\n"
                                       "11 taus1 0.38 0 0.1 1 1\n"
                                       "#sample\n"
                                       "0 independent model\n"
                                       "2,1\n"
                                       "12 tau1 0.15 0.001 0.1 0.3 1\n"
                                       "13 I1 60 1 0 100 1\n"
                                       "14 tau2 0.35 0.001 0.2 0.5 0\n"
                                       "15 I2 30 1 0 100 1\n"
                                       "16 tau1c1 0.2 0 0.1 1 1\n"
                                       "17 tau2c1 1.5 0 1 3 1\n"
                                       "18 Irat1 20 0 0 100 1\n"
                                       "#commands\n";

// The console receives the section headers alone, while the results file also lists the parameters
// under the header of the section that defined them. Two spectra are needed here, since the
// sharing modes 0 and -1 show their effect only when a group expands to more than one parameter.
TEST(ModelSections, EchoOfTwoSpectrumSectionsMatchesGoldenText) {
  ModelFixture fx(2);
  fx.read(twoSpectrumControl);
  EXPECT_EQ(fx.console.text(),
            "\nRF model: 2 free Gaussians\n\n"
            "\ninverse spectrum applied\n\n"
            "\nsource model: 1 component(s), 0 complex component(s) \n\n"
            "\nsample model: independent 2 exponential component(s) 1 complex component(s) \n\n");
  // A mode 0 group repeats its name, start value and limits with the spectrum number added, as in
  // w1(1) and w1(2). A mode -1 group takes the name from each line, which gives w2(1) and then
  // w2b(2). Common groups carry no spectrum number.
  EXPECT_EQ(fx.results.text(),
            "   1        bcg    10.0000     0.1000     0.0000   100.0000\n"
            "   2         T0   100.0000     0.1000    50.0000   150.0000\n"
            "\nRF model: 2 free Gaussians\n\n"
            "   3        mu1     0.0000     0.0010    -0.1000     0.1000\n"
            "   4      w1(1)     0.2000     0.0010     0.1000     0.4000\n"
            "   5      w1(2)     0.2000     0.0010     0.1000     0.4000\n"
            "   6         I1    80.0000     1.0000     0.0000   100.0000\n"
            "   7        mu2     0.0500     0.0010    -0.1000     0.2000\n"
            "   8      w2(1)     0.4000     0.0010     0.1000     0.8000\n"
            "   9     w2b(2)     0.4500     0.0010     0.1000     0.8000\n"
            "\ninverse spectrum applied\n\n"
            "  10       Iinv     0.0200     0.0010     0.0000     0.1000\n"
            "\nsource model: 1 component(s), 0 complex component(s) \n\n"
            "  11         Is    12.0000     0.1000     0.0000    30.0000\n"
            "  12      taus1     0.3800     0.0000     0.1000     1.0000\n"
            "\nsample model: independent 2 exponential component(s) 1 complex component(s) \n\n"
            "  13       tau1     0.1500     0.0010     0.1000     0.3000\n"
            "  14         I1    60.0000     1.0000     0.0000   100.0000\n"
            "  15    tau2(1)     0.3500     0.0010     0.2000     0.5000\n"
            "  16    tau2(2)     0.3500     0.0010     0.2000     0.5000\n"
            "  17         I2    30.0000     1.0000     0.0000   100.0000\n"
            "  18     tau1c1     0.2000     0.0000     0.1000     1.0000\n"
            "  19     tau2c1     1.5000     0.0000     1.0000     3.0000\n"
            "  20      Irat1    20.0000     0.0000     0.0000   100.0000\n");
  // The total is 2 for background and T0, 7 for the RF, 1 for the inverse spectrum, 2 for the
  // source and 8 for the sample.
  EXPECT_EQ(fx.state.parameters.parameterCount, 20);
  EXPECT_EQ(fx.continuation.text(), "");
}

TEST(ModelSections, StartValuesOfWidthsAreKeptAndArraysSized) {
  ModelFixture fx(2);
  fx.read(twoSpectrumControl);
  const ResolutionFunction& rf = fx.state.rf;
  EXPECT_EQ(rf.model, 3);
  EXPECT_EQ(rf.gaussianCount, 2);
  // The outer index is the spectrum and the inner one the Gaussian. Both spectra start with 0.20
  // from the single w1 line, but the second Gaussian has 0.40 and 0.45 from its two lines.
  EXPECT_EQ(rf.fwhm, (std::vector<std::vector<double>>{{0.20, 0.40}, {0.20, 0.45}}));
  // This must stop the test on failure, because the next line indexes the second curve.
  ASSERT_EQ(rf.curve.size(), 2u);
  EXPECT_EQ(rf.curve[1].perGaussian.size(), 2u);
  EXPECT_EQ(fx.state.source.lifetime[1].size(), 1u);
  EXPECT_EQ(fx.state.sample.lifetime[1].size(), 2u);
  EXPECT_EQ(fx.state.sample.complexComponents[1].size(), 1u);
}

// Unpacking walks the parameter vector in the order in which the sections defined their groups, so
// a group that is read or skipped out of turn shifts the values of those after it. The checks
// therefore reach from T0 near the front to the complex component at the end.
TEST(ModelSections, UnpackingFollowsTheGroupOrderAndSharingModes) {
  ModelFixture fx(2);
  fx.read(twoSpectrumControl);
  // The changes go into a copy, so the start values in the table stay as read. An unpacking that
  // used the table instead of the vector it is given would still yield 0.20 for both w1 widths.
  // Indices here are zero-based, one below the numbers in the results listing.
  std::vector<double> p(fx.state.parameters.value.begin(), fx.state.parameters.value.end());
  p[3] = 0.21;  // w1(1)
  p[4] = 0.22;  // w1(2)
  p[14] = 0.31;  // tau2(1)
  p[15] = 0.32;  // tau2(2)
  prepareModel(fx.state, p.data());
  const FitState& st = fx.state;
  EXPECT_DOUBLE_EQ(st.t0[1], 100 * 0.025);
  // A width is given as full width at half maximum, and dividing by 2*sqrt(2*ln 2) turns it into
  // the standard deviation of the Gaussian.
  EXPECT_DOUBLE_EQ(st.rf.sigma[0][0], 0.21 / 2.3548200450309493);
  EXPECT_DOUBLE_EQ(st.rf.sigma[1][0], 0.22 / 2.3548200450309493);
  EXPECT_DOUBLE_EQ(st.rf.sigma[1][1], 0.45 / 2.3548200450309493);
  EXPECT_DOUBLE_EQ(st.rf.position[1][1], 0.05);
  // Intensities are entered in percent, so I1 = 80 becomes 0.8. The last Gaussian has no intensity
  // group and receives the remainder.
  EXPECT_DOUBLE_EQ(st.rf.weight[0][0], 0.8);
  EXPECT_DOUBLE_EQ(st.rf.weight[0][1], 1.0 - 0.8);
  // Iinv is used as a plain fraction and stays 0.02, unlike the percentage Is on the next line,
  // where 12 becomes 0.12.
  EXPECT_DOUBLE_EQ(st.invFraction[1], 0.02);
  EXPECT_DOUBLE_EQ(st.sourceFraction[0], 0.12);
  EXPECT_DOUBLE_EQ(st.source.lifetime[0][0], 0.38);
  // A single source component has no intensity group. Its intensity is relative to the source and
  // is therefore 1, not the source fraction 0.12.
  EXPECT_DOUBLE_EQ(st.source.intensity[0][0], 1.0);
  EXPECT_DOUBLE_EQ(st.sample.lifetime[0][1], 0.31);
  EXPECT_DOUBLE_EQ(st.sample.lifetime[1][1], 0.32);
  EXPECT_DOUBLE_EQ(st.sample.intensity[1][0], 0.6);
  EXPECT_DOUBLE_EQ(st.sample.intensity[1][1], 0.3);
  const ComplexComponent& c = st.sample.complexComponents[1][0];
  EXPECT_DOUBLE_EQ(c.firstLifetime, 0.2);
  EXPECT_DOUBLE_EQ(c.secondLifetime, 1.5);
  EXPECT_DOUBLE_EQ(c.secondShare, 0.2);
  // The only complex component gets what the two simple ones leave, 1 - 0.6 - 0.3 = 0.1. The
  // subtractions round, so the check allows a small absolute difference.
  EXPECT_NEAR(c.intensity, 0.1, 1e-15);
  // The constant background of 10 over 400 channels removes 4000 counts before the sum is scaled
  // by the same 0.025 that converts T0.
  EXPECT_DOUBLE_EQ(st.netArea[0], (st.spectra[0].totalCounts - 400 * 10.0) * 0.025);
}

// One component set (source or sample) for given counts: the groups it defines, in order, and
// the relative intensities the unpacking gives (simple components, then complex components).
struct CountCase {
  int simple;
  int complex;
  // These names both build the control text and serve as the expected table entries, so their
  // order must be the one in which the reader asks for the groups.
  std::vector<std::string> groups;
  std::vector<double> values;  // start value of each group
  // Intensities are fractions of the component set itself, and together the simple and complex
  // ones add up to 1 unless the set is empty.
  std::vector<double> simpleIntensity;
  std::vector<double> complexIntensity;
};

// Builds one common parameter line per group, numbered upwards from firstNumber. For example, Is
// with 10 and number 6 gives "6 Is 10.000000 0.01 0 1000 1". There must be at least as many values
// as groups, since the loop indexes both by the group position.
std::string groupLines(const std::vector<std::string>& groups, const std::vector<double>& values,
                       int firstNumber) {
  std::string text;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    text += std::to_string(firstNumber + i) + " " + groups[i] + " " + std::to_string(values[i]) +
            " 0.01 0 1000 1\n";
  }
  return text;
}

// One Gaussian needs only position and width, as its weight is not free. Together with background
// and T0 this makes five parameters, so the groups under test start at index 5 and at line number
// 6.
const char* fixedRf = "#RF\n3 1\n3 mu 0 0 -1 1 1\n4 w 0.2 0 0 1 1\n#inverse spectrum\n5 Iinv 0 0 0 1 1\n";

// The component that comes last never has an intensity group. With 2,1 the groups Is1 = 30 and Is2
// = 50 leave 0.2 for the complex component; with 0,2 the group Irsc21 = 40 leaves 0.6 for the
// second one.
TEST(ModelSections, SourceCountCasesDefineTheirGroupsAndDeriveTheLastIntensity) {
  const std::vector<CountCase> cases = {
      {0, 0, {}, {}, {}, {}},
      {1, 0, {"Is", "taus1"}, {10, 0.4}, {1.0}, {}},
      {2, 0, {"Is", "taus1", "Is1", "taus2"}, {10, 0.2, 30, 0.4}, {0.3, 0.7}, {}},
      {2, 1,
       {"Is", "taus1", "Is1", "taus2", "Is2", "taus1c1", "taus2c1", "Iratc21"},
       {10, 0.2, 30, 0.4, 50, 0.3, 2.0, 25},
       {0.3, 0.5},
       {0.2}},
      {0, 1, {"Is", "taus1c1", "taus2c1", "Iratc21"}, {10, 0.3, 2.0, 25}, {}, {1.0}},
      {0, 2,
       {"Is", "taus1c1", "taus2c1", "Iratc21", "Irsc21", "taus1c2", "taus2c2", "Iratc22"},
       {10, 0.3, 2.0, 25, 40, 0.5, 3.0, 10},
       {},
       {0.4, 0.6}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.simple) + "," + std::to_string(c.complex));
    ModelFixture fx(1);
    // Words after the counts are accepted only when no parameter line has to follow, so the empty
    // case adds some and the others end the line at once. The sample line is numbered 20 although
    // its parameter index is lower, which again shows that the number is not used as an index.
    fx.read(std::string(backgroundAndT0) + fixedRf + "#source\n" + std::to_string(c.simple) + "," +
            std::to_string(c.complex) + (c.groups.empty() ? " no source\n" : "\n") +
            groupLines(c.groups, c.values, 6) + "#sample\n0\n1,0\n20 tau 0.2 0 0 1 1\n");
    const ParameterTable& table = fx.state.parameters;
    // Five parameters precede the source and one sample lifetime follows it. A wrong count ends
    // the test here, before names are looked up by index.
    ASSERT_EQ(table.parameterCount, 5 + static_cast<int>(c.groups.size()) + 1);
    for (std::size_t i = 0; i < c.groups.size(); ++i) EXPECT_EQ(table.name[5 + i], c.groups[i]);
    prepareModel(fx.state, table.value.data());
    // Is = 10 percent gives 0.1, and without source groups the fraction must be 0 rather than a
    // leftover value.
    EXPECT_DOUBLE_EQ(fx.state.sourceFraction[0], c.groups.empty() ? 0.0 : 0.1);
    const ComponentSet& source = fx.state.source;
    for (std::size_t k = 0; k < c.simpleIntensity.size(); ++k) {
      EXPECT_NEAR(source.intensity[0][k], c.simpleIntensity[k], 1e-15) << "simple " << k + 1;
    }
    for (std::size_t k = 0; k < c.complexIntensity.size(); ++k) {
      EXPECT_NEAR(source.complexComponents[0][k].intensity, c.complexIntensity[k], 1e-15)
          << "complex " << k + 1;
    }
    // The sample always gets the rest of the spectrum.
    EXPECT_DOUBLE_EQ(fx.state.sample.lifetime[0][0], 0.2);
  }
}

// The sample has no group for its own total, so the list starts directly with a lifetime or,
// without simple components, with the first complex component. With 1,2 the groups I1 = 50 and
// Ir_c1 = 30 leave 0.2 for the second complex component.
TEST(ModelSections, SampleCountCasesDefineTheirGroupsAndDeriveTheLastIntensity) {
  const std::vector<CountCase> cases = {
      {0, 0, {}, {}, {}, {}},
      {1, 0, {"tau1"}, {0.4}, {1.0}, {}},
      {2, 0, {"tau1", "I1", "tau2"}, {0.2, 30, 0.4}, {0.3, 0.7}, {}},
      {2, 1,
       {"tau1", "I1", "tau2", "I2", "tau1c1", "tau2c1", "Irat1"},
       {0.2, 30, 0.4, 50, 0.3, 2.0, 25},
       {0.3, 0.5},
       {0.2}},
      {0, 1, {"tau1c1", "tau2c1", "Irat1"}, {0.3, 2.0, 25}, {}, {1.0}},
      {1, 2,
       {"tau1", "I1", "tau1c1", "tau2c1", "Irat1", "Ir_c1", "tau1c2", "tau2c2", "Irat2"},
       {0.2, 50, 0.3, 2.0, 25, 30, 0.5, 3.0, 10},
       {0.5},
       {0.3, 0.2}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.simple) + "," + std::to_string(c.complex));
    ModelFixture fx(1);
    // With no sample group the rest of the count line is skipped and the next header is read.
    fx.read(std::string(backgroundAndT0) + fixedRf + "#source\n0,0\n#sample\n0 ! independent\n" +
            std::to_string(c.simple) + "," + std::to_string(c.complex) +
            (c.groups.empty() ? " nothing\n" : "\n") + groupLines(c.groups, c.values, 6) + "#commands\n");
    const ParameterTable& table = fx.state.parameters;
    ASSERT_EQ(table.parameterCount, 5 + static_cast<int>(c.groups.size()));
    for (std::size_t i = 0; i < c.groups.size(); ++i) EXPECT_EQ(table.name[5 + i], c.groups[i]);
    prepareModel(fx.state, table.value.data());
    const ComponentSet& sample = fx.state.sample;
    for (std::size_t k = 0; k < c.simpleIntensity.size(); ++k) {
      EXPECT_NEAR(sample.intensity[0][k], c.simpleIntensity[k], 1e-15) << "simple " << k + 1;
    }
    for (std::size_t k = 0; k < c.complexIntensity.size(); ++k) {
      EXPECT_NEAR(sample.complexComponents[0][k].intensity, c.complexIntensity[k], 1e-15)
          << "complex " << k + 1;
    }
    // A complex component counts as two terms because it has two lifetimes: 1,2 gives 1 + 2 * 2 =
    // 5. The source is empty here and adds nothing.
    EXPECT_EQ(fx.state.terms.count[0], c.simple + 2 * c.complex);
  }
}

// A malformed section: its text after the background and T0 lines and the error it must give.
struct MalformedCase {
  const char* name;
  std::string text;
  std::string message;
};

TEST(ModelSections, MalformedSectionsAreErrorsNamingFileAndLine) {
  const std::vector<MalformedCase> cases = {
      {"RF model 4", "#RF\n4\n3 a 0 0 0 1 1\n", "test.ini:4: RF model must be 1, 2 or 3, found 4"},
      {"RF model 0", "#RF\n0\n", "test.ini:4: RF model must be 1, 2 or 3, found 0"},
      {"model 3 without Gaussians", "#RF\n3 0\n",
       "test.ini:4: RF model 3 needs at least 1 Gaussian, found 0"},
      {"model 3 with negative Gaussian count", "#RF\n3\n-2\n",
       "test.ini:5: RF model 3 needs at least 1 Gaussian, found -2"},
      {"text after model 1", "#RF\n1 2\n3 DT 0 0 0 1 1\n",
       "test.ini:4: text after the RF model number; models 1 and 2 take nothing else on this line"},
      {"unreadable RF model", "#RF\nthree\n",
       "test.ini:4: expected RF model number (1, 2 or 3), found 'three'"},
      {"negative source count", std::string(fixedRf) + "#source\n-1,0\n",
       "test.ini:10: negative component count in source component counts (Ns,Nsc): -1,0"},
      {"text after source counts", std::string(fixedRf) + "#source\n1,0 one\n6 Is 1 0 0 1 1\n",
       "test.ini:10: text after the numbers of source component counts (Ns,Nsc); the first "
       "parameter line must follow on the next line"},
      {"negative sample count", std::string(fixedRf) + "#source\n0,0\n#sample\n0\n0,-2\n",
       "test.ini:13: negative component count in sample component counts (Ni,Nic): 0,-2"},
      {"text after sample counts", std::string(fixedRf) + "#source\n0,0\n#sample\n0\n2,0 7\n6 t 1 0 0 1 1\n",
       "test.ini:13: text after the numbers of sample component counts (Ni,Nic); the first "
       "parameter line must follow on the next line"},
      {"sample type 4", std::string(fixedRf) + "#source\n0,0\n#sample\n4\n1,0\n",
       "test.ini:12: sample model type must be 0 (independent), 1 (simple trapping), 2 "
       "(diffusion trapping) or 3 (lifetime distributions), found 4"},
      {"sample type -1", std::string(fixedRf) + "#source\n0,0\n#sample\n-1\n",
       "test.ini:12: sample model type must be 0 (independent), 1 (simple trapping), 2 "
       "(diffusion trapping) or 3 (lifetime distributions), found -1"},
      {"model 3 width line missing", std::string(fixedRf) + "#source\n0,0\n#sample\n3\n2,0\n6 tau1 0.2 0 0 1 1\n",
       "test.ini:15: expected parameter line of wtau1 (number), found end of file"},
      {"sample section cut short", std::string(fixedRf) + "#source\n0,0\n#sample\n0\n2,0\n6 tau1 0.2 0 0 1 1\n",
       "test.ini:15: expected parameter line of I1 (number), found end of file"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelFixture fx(1);
    try {
      fx.read(std::string(backgroundAndT0) + c.text);
      // This records the failure without leaving the loop, so the remaining cases are still run.
      ADD_FAILURE() << "no error";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.what(), test::movedLines(c.message, fx.textOffset()));
      EXPECT_EQ(failure.exitStatus(), 1);
    }
  }
}

}  // namespace
}  // namespace kestor
