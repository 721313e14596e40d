/*
 * Checks the simple trapping model from the control text through the decomposition into lifetimes
 * and intensities to the report and the continuation file. The fixture reads a sample section into
 * the shared fit state, which already decomposes the start values. Unpacking then takes a
 * parameter vector through a cursor and overwrites the model values and components in that state,
 * while reporting does the same with the fitted values before it prints. The cursor position after
 * unpacking shows whether the groups consumed exactly the parameters that reading defined.
 */
#include "model/simple_trapping.h"

#include <gtest/gtest.h>

#include <vector>

#include "state/failure.h"
#include "trapping_fixture.h"

namespace kestor {
namespace {

using test::TrappingFixture;

// One spectrum, two states, all groups common.
std::string twoStateSection(double tauB, double tauD, double rate) {
  // The three groups end with mode 1 and so define one parameter each, in the order in which the
  // cursor later takes them.
  return formatText(
      "2 states\n1 tb %lf 0.01 0 1 1\n2 td %lf 0.01 0 1 1\n3 kd %lf 0.1 0 20 1\n#next\n", tauB, tauD,
      rate);
}

struct Decomposition {
  double tauB, tauD, rate;
  // With k as the rate, tau1 = 1 / (1/tauB + k) and I2 = k / (1/tauB - 1/tauD + k). For 0.150,
  // 0.300 and 1.0 this gives 1 / 7.66667 = 0.130435 and 1 / 4.33333 = 0.230769.
  double tau1, intensity2;
};

class StmDecomposition : public ::testing::TestWithParam<Decomposition> {};

TEST_P(StmDecomposition, ReducedBulkLifetimeAndDefectIntensity) {
  const Decomposition c = GetParam();
  TrappingFixture f(1);
  f.defineSample(1, twoStateSection(c.tauB, c.tauD, c.rate));

  // The evaluation takes the values from the parameter vector, not from the start values.
  const std::vector<double> parameters = {c.tauB, c.tauD, c.rate};
  // A stale bulk lifetime of 99 would give a tau1 close to 1 at rate 1, far outside the tolerance.
  f.state.stm.tauB[0] = 99.0;
  GroupCursor cursor(parameters.data(), f.state.parameters, 1);
  unpackSimpleTrapping(f.state.stm, f.state.sample, cursor, f.state.spectrumCount);
  EXPECT_EQ(cursor.position(), 3);

  const ComponentSet& sample = f.state.sample;
  // The expected numbers are rounded to six decimals, which sets the tolerance.
  EXPECT_NEAR(sample.lifetime[0][0], c.tau1, 5e-6);
  EXPECT_DOUBLE_EQ(sample.lifetime[0][1], c.tauD);
  EXPECT_NEAR(sample.intensity[0][1], c.intensity2, 5e-6);
  EXPECT_DOUBLE_EQ(sample.intensity[0][0] + sample.intensity[0][1], 1.0);
  // The sum covers the defect intensity alone, as the bulk state receives the remainder to 1.
  EXPECT_DOUBLE_EQ(sample.intensitySum[0], sample.intensity[0][1]);
  EXPECT_DOUBLE_EQ(f.state.stm.KDsum[0], c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, StmDecomposition,
    ::testing::Values(Decomposition{0.150, 0.300, 1.0, 0.130435, 0.230769},
                      Decomposition{0.160, 0.240, 2.0, 0.121212, 0.489796},
                      // No trapping: the bulk lifetime alone.
                      Decomposition{0.150, 0.300, 0.0, 0.150000, 0.0}));

TEST(SimpleTrapping, ReadingPrintsTheHeaderAndDecomposesTheStartValues) {
  TrappingFixture f(1);
  f.defineSample(1, twoStateSection(0.150, 0.300, 1.0));
  EXPECT_EQ(f.console.text(), "\nsample model: simple trapping model (STM): 2 positron states \n\n");
  EXPECT_EQ(f.state.sample.componentCount, 2);
  EXPECT_EQ(f.state.sample.complexCount, 0);
  // The next free index is zero-based, so 3 means that the two lifetimes and the rate are defined.
  EXPECT_EQ(f.state.parameters.nextParam, 3);
  EXPECT_NEAR(f.state.sample.lifetime[0][0], 0.130435, 5e-6);
  EXPECT_NEAR(f.state.sample.intensity[0][1], 0.230769, 5e-6);
}

// With one state there is neither a defect lifetime nor a trapping rate, so the cursor moves by a
// single parameter.
TEST(SimpleTrapping, OneStateIsTheBulkLifetimeWithTheWholeIntensity) {
  TrappingFixture f(1);
  f.defineSample(1, "1\n1 tb 0.150 0.01 0 1 1\n");
  const std::vector<double> parameters = {0.2};
  GroupCursor cursor(parameters.data(), f.state.parameters, 1);
  unpackSimpleTrapping(f.state.stm, f.state.sample, cursor, f.state.spectrumCount);
  EXPECT_EQ(cursor.position(), 1);
  EXPECT_DOUBLE_EQ(f.state.sample.lifetime[0][0], 0.2);
  EXPECT_DOUBLE_EQ(f.state.sample.intensity[0][0], 1.0);

  // The fitted value differs from the 0.2 unpacked above, so the report shows whether it unpacks
  // the fitted values itself.
  f.setFitted(0, 0.15);
  reportSimpleTrapping(f.state, f.result(), 0);
  EXPECT_EQ(f.continuation.text(), "1,0\n1 tauB   0.15000  0.01000  0.00000  1.00000   1\n");
  const std::string console = f.console.text();
  EXPECT_NE(console.find("tau1 =  0.15000    I1 = 100.00000\n"), std::string::npos) << console;
}

TEST(SimpleTrapping, StateCountBelowOneIsRejectedWithItsLine) {
  for (const char* count : {"0", "-2"}) {
    TrappingFixture f(1);
    try {
      f.defineSample(1, std::string("\n") + count + " states\n1 tb 0.15 0.01 0 1 1\n");
      FAIL() << count;
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()),
                test::movedLines(std::string("c.ini:2: the simple trapping model needs at least 1 positron "
                                             "state, found ") + count,
                                 f.sampleOffset()));
      EXPECT_EQ(failure.exitStatus(), 1);
    }
  }
}

// Two spectra: tauB one line per spectrum, tauD1 one line for both, KD1 common.
const char* const twoSpectraSection =
    "2\n"
    "1 tb 0.150 0.001 0.1 0.2 -1\n"
    "2 tb2 0.155 0.002 0.1 0.2 7\n"
    "3 td 0.300 0.003 0.2 0.5 0\n"
    "5 kd 1.0 0.01 0 10 1\n";

TEST(SimpleTrapping, UnpackingTakesPerSpectrumAndCommonGroups) {
  TrappingFixture f(2);
  f.defineSample(1, twoSpectraSection);
  EXPECT_EQ(f.state.parameters.nextParam, 5);
  // The order is tauB of spectra 1 and 2, tauD1 of spectra 1 and 2, then the common rate. The
  // single td line has become two parameters, so its values can differ here.
  const std::vector<double> parameters = {0.150, 0.160, 0.300, 0.240, 2.0};
  GroupCursor cursor(parameters.data(), f.state.parameters, 2);
  unpackSimpleTrapping(f.state.stm, f.state.sample, cursor, f.state.spectrumCount);
  EXPECT_EQ(cursor.position(), 5);
  const ComponentSet& sample = f.state.sample;
  // Spectrum 1: 0.150 / 0.300 / 2; spectrum 2: 0.160 / 0.240 / 2.
  EXPECT_NEAR(sample.lifetime[0][0], 1.0 / (1.0 / 0.150 + 2.0), 1e-12);
  EXPECT_NEAR(sample.intensity[0][1], 2.0 / (1.0 / 0.150 - 1.0 / 0.300 + 2.0), 1e-12);
  EXPECT_NEAR(sample.lifetime[1][0], 0.121212, 5e-6);
  EXPECT_NEAR(sample.intensity[1][1], 0.489796, 5e-6);
  EXPECT_DOUBLE_EQ(sample.lifetime[1][1], 0.240);
  // Sums start again at every unpacking.
  GroupCursor again(parameters.data(), f.state.parameters, 2);
  unpackSimpleTrapping(f.state.stm, f.state.sample, again, f.state.spectrumCount);
  // If the sum were carried over, it would be 4 here and the intensity below would rise from 0.49
  // to about 0.66.
  EXPECT_DOUBLE_EQ(f.state.stm.KDsum[1], 2.0);
  EXPECT_NEAR(sample.intensity[1][1], 0.489796, 5e-6);
}

TEST(SimpleTrapping, ReportAndContinuationLines) {
  TrappingFixture f(2);
  f.defineSample(1, twoSpectraSection);
  const std::string readingText = f.console.text();
  const std::vector<double> fitted = {0.160, 0.170, 0.240, 0.250, 2.0};
  for (int k = 0; k < 5; ++k) f.setFitted(k, fitted[k]);

  reportSimpleTrapping(f.state, f.result(), 0);

  // The calculated lifetimes and intensities are those of spectrum 1, from 0.160, 0.240 and 2.0.
  // The numbered marks stand for the errors of the parameters, which withErrors fills in from the
  // fixture.
  const std::string report = test::withErrors(
      "sample model: STM with  2 positron states \n"
      "\n"
      "    1 tauB(1)         0.16000 +/- @1@\n"
      "    2 tauB(2)         0.17000 +/- @2@\n"
      "    3 tauD1(1)        0.24000 +/- @3@\n"
      "    4 tauD1(2)        0.25000 +/- @4@\n"
      "    5 KD1          2.00000 +/- @5@\n"
      "\n"
      "lifetimes and intensities calculated from STM:\n"
      "\n"
      "tau1 =  0.12121    I1 = 51.02041\n"
      "tau2 =  0.24000    I2 = 48.97959\n",
      f);
  EXPECT_EQ(f.console.text(), readingText + report);
  EXPECT_NE(f.results.text().find(report), std::string::npos);
  // After a fit the two tauD1 values may differ, and one mode 0 line could hold only one of them.
  // The group is therefore written as one line per spectrum with mode -1, while the common rate
  // keeps mode 1.
  EXPECT_EQ(f.continuation.text(),
            "2,0\n"
            "1 tauB   0.16000  0.00100  0.10000  0.20000  -1\n"
            "2 tauB   0.17000  0.00200  0.10000  0.20000  -1\n"
            "3 tauD1  0.24000  0.00300  0.20000  0.50000 -1\n"
            "4 tauD1  0.25000  0.00300  0.20000  0.50000 -1\n"
            "5 KD1  2.00000  0.01000  0.00000 10.00000   1\n");
  // The fitted values are the model's state afterwards, for the curves that follow.
  EXPECT_DOUBLE_EQ(f.state.stm.tauB[1], 0.170);
  EXPECT_DOUBLE_EQ(f.state.stm.tauD[1][0], 0.250);
  EXPECT_DOUBLE_EQ(f.state.stm.KDsum[0], 2.0);
  // Spectrum 2 is decomposed as well although the listing shows spectrum 1: 2 / (5.88235 - 4 + 2)
  // is about 0.515.
  EXPECT_NEAR(f.state.sample.intensity[1][1], 2.0 / (1.0 / 0.170 - 1.0 / 0.250 + 2.0), 1e-12);
}

}  // namespace
}  // namespace kestor
