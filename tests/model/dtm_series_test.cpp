#include "model/dtm_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <vector>

#include "dtm_closed_form.h"
#include "model/diffusion_trapping.h"
#include "state/failure.h"
#include "trapping_fixture.h"

namespace kestor {
namespace {

using std::numbers::pi;

DtmSeriesInput physicalInput(double R, double roD, double KV = 0.0, double tauV = 0.1) {
  DtmSeriesInput in;
  in.tauB = 0.160;
  in.tauD = 0.300;
  in.R = R;
  in.tauV = tauV;
  in.KV = KV;
  in.diffusionCoefficient = 1.0;
  in.eta = dtmEta(R, 1.0);
  in.alfa = dtmAlfa(roD, 1e-4, 1.0, R, 1.0);
  return in;
}

TEST(RootFinder, AlphaOneGivesOddMultiplesOfHalfPi) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(rtflsp(k, 1.0), (k + 0.5) * pi, 1e-6) << k;
  EXPECT_NEAR(rtflsp(0, 0.5), 1.165561, 1e-6);
}

TEST(RootFinder, EveryRootLiesInItsIntervalAndZeroesTheFunction) {
  for (double alpha : {1e-4, 0.01, 0.5, 3.0, 50.0}) {
    for (int k : {0, 1, 5, 40}) {
      const double root = rtflsp(k, alpha);
      EXPECT_GT(root, k * pi) << alpha << " " << k;
      EXPECT_LT(root, (k + 1) * pi) << alpha << " " << k;
      // The function is steep near the interval ends, so judge it by the step in x it implies.
      const double slope = (dtmRootFunction(root + 1e-7, alpha) - dtmRootFunction(root - 1e-7, alpha)) / 2e-7;
      EXPECT_LT(std::fabs(dtmRootFunction(root, alpha) / slope), 1e-4) << alpha << " " << k;
    }
  }
}

TEST(RootFinder, SmallAlphaMovesTheLowerEndTowardsZero) {
  // f(0.05) < 0 here; near 0, x cot x = 1 - x^2/3 - x^4/45, so the root solves x^2/3 + x^4/45 = alpha.
  // False position creeps towards this flat root from one side and stops when its steps fall
  // below 1e-8, about 1e-3 short of it.
  const double alpha = 1e-4;
  ASSERT_LT(dtmRootFunction(0.05, alpha), 0.0);
  const double root = rtflsp(0, alpha);
  const double x2 = 3.0 * alpha - 3.0 * (3.0 * alpha) * (3.0 * alpha) / 45.0;
  EXPECT_NEAR(root, std::sqrt(x2), 2e-3 * std::sqrt(x2));
}

TEST(RootFinder, NoConvergenceReportsTheSearchAndFails) {
  test::CapturedStream console;
  ReportSink out;
  out.console = console.file();
  const double notANumber = std::numeric_limits<double>::quiet_NaN();
  try {
    rtflsp(0, notANumber, out);
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.exitStatus(), 1);
  }
  const std::string text = console.text();
  EXPECT_EQ(text.rfind("\nalpha = nan\nx1 = ", 0), 0u) << text;
  EXPECT_NE(text.find("\nxl = "), std::string::npos);
  EXPECT_NE(text.find("\nfl = "), std::string::npos);
  const std::string last = "\nf = nan\nMaximum number of iterations exceeded in rtflsp";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST(RootFinder, AlphaZeroEndsAtTheLimitOfTheFirstInterval) {
  // A dislocation density at its lower limit 0: the root is 0, where x cot x rounds to 1.
  const double root = rtflsp(0, 0.0);
  EXPECT_GE(root, 0.0);
  EXPECT_LT(root, 1e-7);
}

TEST(RootFinder, NoSignChangeFailsInsteadOfSearchingForEver) {
  // With a negative alpha the first interval has no root: f stays below 0 down to x = 0.
  test::CapturedStream console;
  ReportSink out;
  out.console = console.file();
  EXPECT_THROW(rtflsp(0, -0.5, out), Failure);
  EXPECT_NE(console.text().find("No sign change found in rtflsp"), std::string::npos);
}

TEST(DtmSeries, CoefficientsForAlphaOne) {
  DtmSeriesInput in = physicalInput(100.0, 1.0);
  in.alfa = 1.0;
  DtmComponentSeries series;
  ReportSink out;
  computeDtmSeries(in, 1.0, 1e-6, series, out);
  ASSERT_GE(series.kmax, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(series.root[k], (k + 0.5) * pi, 1e-6);
    EXPECT_DOUBLE_EQ(series.coefficient[k], 2.0 / (series.root[k] * series.root[k]));
    EXPECT_NEAR(series.lifetime[k],
                1.0 / (1e5 * series.root[k] * series.root[k] / (100.0 * 100.0) + 1.0 / 0.160), 1e-12);
  }
}

TEST(DtmSeries, TheCutOffTermIsCountedInKmax) {
  for (const DtmSeriesInput& in : {physicalInput(100.0, 10.0), physicalInput(500.0, 10.0),
                                   physicalInput(200.0, 1.0, 2.0, 0.4)}) {
    DtmComponentSeries series;
    ReportSink out;
    const long needed = computeDtmSeries(in, 1.0, dtmEvaluationCutoff, series, out);
    ASSERT_GE(series.kmax, 2);
    EXPECT_EQ(needed, series.kmax);
    EXPECT_LE(series.intensity[series.kmax - 1], dtmEvaluationCutoff);
    for (int k = 0; k < series.kmax - 1; ++k) EXPECT_GT(series.intensity[k], dtmEvaluationCutoff) << k;
  }
}

TEST(DtmSeries, RenormalisationMakesTheTotalOneAndKeepsTheMeanFreeLifetime) {
  const DtmSeriesInput in = physicalInput(200.0, 1.0, 2.0, 0.4);
  DtmComponentSeries raw;
  ReportSink out;
  computeDtmSeries(in, 1.0, dtmEvaluationCutoff, raw, out);
  DtmComponentSeries series;
  computeDtmEvaluationSeries(in, series, out);
  ASSERT_EQ(series.kmax, raw.kmax);
  EXPECT_NEAR(series.totalIntensity, 1.0, 1e-14);
  double sum = series.dislocationIntensity + series.vacancyIntensity;
  for (int k = 0; k < series.kmax; ++k) {
    sum += series.intensity[k];
    EXPECT_DOUBLE_EQ(series.intensity[k], raw.intensity[k] / raw.totalIntensity);
  }
  EXPECT_NEAR(sum, 1.0, 1e-14);
  EXPECT_GT(series.vacancyIntensity, 0.0);
  EXPECT_DOUBLE_EQ(series.dislocationIntensity, raw.dislocationIntensity / raw.totalIntensity);
  EXPECT_DOUBLE_EQ(series.meanFreeLifetime, raw.meanFreeLifetime);
}

// The series is the exact solution of the rate equations: summed far enough, its intensities add
// up to 1 and its mean lifetime is the closed form (see dtm_closed_form.h).
TEST(DtmSeries, AgreesWithTheClosedFormOfTheRateEquations) {
  struct Case {
    double R, roD, KV, tauV;
  };
  for (const Case c : {Case{100.0, 10.0, 0.0, 0.1}, Case{500.0, 10.0, 0.0, 0.1},
                       Case{50.0, 10.0, 0.0, 0.1}, Case{200.0, 10.0, 2.0, 0.4}}) {
    const DtmSeriesInput in = physicalInput(c.R, c.roD, c.KV, c.tauV);
    DtmComponentSeries series;
    ReportSink out;
    computeDtmSeries(in, 1.0, 1e-12, series, out);
    double mean = series.dislocationIntensity * in.tauD + series.vacancyIntensity * in.tauV;
    for (int k = 0; k < series.kmax; ++k) mean += series.intensity[k] * series.lifetime[k];
    EXPECT_NEAR(series.totalIntensity, 1.0, 2e-5) << c.R;
    EXPECT_NEAR(mean, test::closedFormMeanLifetime(in), 2e-5 * mean) << c.R;
  }
}

TEST(DtmSeries, MoreThanOneHundredComponentsFail) {
  const test::TooManyComponentsCase c;
  DtmSeriesInput in;
  in.tauB = c.tauB;
  in.tauD = c.tauD;
  in.R = c.R;
  in.tauV = c.tauV;
  in.KV = c.KV;
  in.diffusionCoefficient = c.diffusionCoefficient;
  in.eta = dtmEta(c.R, c.delta);
  in.alfa = dtmAlfa(c.roD, c.nuD, c.delta, c.R, c.diffusionCoefficient);
  test::CapturedStream console;
  ReportSink out;
  out.console = console.file();
  DtmComponentSeries series;
  try {
    computeDtmEvaluationSeries(in, series, out);
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.exitStatus(), 1);
  }
  EXPECT_EQ(console.text(),
            "error - DTM - too many free positron components (101), maximum number is 100\n");
}

// One spectrum, one defect type, all groups common.
const char* const oneTypeSection =
    "1\n"
    "1 tb 0.160 0.001 0.1 0.3 1\n"
    "2 td 0.300 0.002 0.2 0.5 1\n"
    "3 R 500 1 1 1000 1\n"
    "4 roD 10 0.1 0 100 1\n"
    "1.0\n1.0\n1e-4\n";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

TEST(DtmListing, ShowsEveryTermUpToTheCutOffAndTheRenormalisedSummary) {
  test::TrappingFixture f(1);
  ControlReader reader("c.ini", oneTypeSection);
  readDiffusionTrappingSection(f.state, f.minuit, reader);
  const std::string before = f.console.text();
  printDtmDecomposition(f.state);
  const std::vector<std::string> text = lines(f.console.text().substr(before.size()));

  ASSERT_GE(text.size(), 5u);
  EXPECT_EQ(text[0], "spectrum 1");
  EXPECT_EQ(text[1], formatText("volume fraction of grain boundaries eta = %lf", dtmEta(500, 1)));
  EXPECT_EQ(text[2], formatText("alfa = %lf", dtmAlfa(10, 1e-4, 1, 500, 1)));
  EXPECT_EQ(text[3], "k tau[k]   I[k](%)   beta_DTM[k]");
  std::size_t row = 4;
  double lastIntensity = 0.0;
  for (; row < text.size() && text[row].rfind("kmax", 0) != 0; ++row) {
    int k = 0;
    double tau = 0, intensity = 0, beta = 0;
    ASSERT_EQ(std::sscanf(text[row].c_str(), "%d %lf %lf %lf", &k, &tau, &intensity, &beta), 4);
    EXPECT_EQ(k, static_cast<int>(row - 3));
    EXPECT_EQ(text[row].back(), ' ');
    if (row > 4) {
      EXPECT_GT(lastIntensity, 0.01);  // every earlier term is above the cut-off
    }
    lastIntensity = intensity;
  }
  const int kmax = static_cast<int>(row - 4);
  EXPECT_LE(lastIntensity, 0.01);
  // The listing's cut-off is finer than the evaluation's.
  DtmComponentSeries evaluation;
  ReportSink quiet;
  computeDtmSeries(physicalInput(500.0, 10.0), 1.0, dtmEvaluationCutoff, evaluation, quiet);
  EXPECT_GT(kmax, evaluation.kmax);
  ASSERT_LT(row + 9, text.size());
  EXPECT_EQ(text[row], formatText("kmax %d ", kmax));
  EXPECT_EQ(text[row + 1], "");  // console only
  EXPECT_EQ(text[row + 2], "spectrum 1");
  EXPECT_EQ(text[row + 3], formatText("number of free positron components: %d", kmax));
  EXPECT_EQ(text[row + 4].rfind("average free positron component: tau = ", 0), 0u);
  EXPECT_EQ(text[row + 5].rfind("dislocation component:           tau = 0.300000 ns I = ", 0), 0u);
  EXPECT_EQ(text[row + 6].rfind("total intensity: ", 0), 0u);
  EXPECT_EQ(text[row + 7], "");
  EXPECT_EQ(text[row + 8], "after renormalization .......");
  EXPECT_EQ(text[row + 9], "spectrum 1");
  ASSERT_EQ(text.size(), row + 13);
  // The mean free lifetime survives the renormalisation; the total becomes 100 %.
  const std::string meanBefore = text[row + 4].substr(0, text[row + 4].find(" ns"));
  EXPECT_EQ(text[row + 10].substr(0, text[row + 10].find(" ns")), meanBefore);
  EXPECT_EQ(text[row + 12], "total intensity: 100.000000 %");

  // The results file has the same listing without the console-only blank line.
  const std::string results = f.results.text();
  EXPECT_NE(results.find(formatText("kmax %d \nspectrum 1\nnumber", kmax)), std::string::npos);
}

TEST(DtmListing, MoreThanOneHundredComponentsEndTheListing) {
  const test::TooManyComponentsCase c;
  test::TrappingFixture f(1);
  ControlReader reader(
      "c.ini", formatText("2\n1 tb %.17g 0 0 0 1\n2 td %.17g 0 0 0 1\n3 R %.17g 0 0 0 1\n"
                          "4 roD %.17g 0 0 0 1\n5 tv %.17g 0 0 0 1\n6 kv %.17g 0 0 0 1\n"
                          "%.17g\n%.17g\n%.17g\n",
                          c.tauB, c.tauD, c.R, c.roD, c.tauV, c.KV, c.delta, c.diffusionCoefficient,
                          c.nuD));
  readDiffusionTrappingSection(f.state, f.minuit, reader);
  EXPECT_THROW(printDtmDecomposition(f.state), Failure);
  const std::string text = f.console.text();
  EXPECT_NE(text.find("\n101 "), std::string::npos);  // every row is shown
  const std::string end =
      "kmax 101 \nerror - DTM - too many free positron components (101), maximum number is 100\n";
  ASSERT_GE(text.size(), end.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

}  // namespace
}  // namespace kestor
