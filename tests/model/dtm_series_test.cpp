/*
 * Checks the free-positron series at three levels: the roots of x cot x + alpha - 1 = 0, the
 * components built from them, and the printed listing. computeDtmSeries returns the number of
 * terms the cut-off needs and stores at most 100000; computeDtmEvaluationSeries takes the same
 * terms, renormalises the total to 1 and fails above that limit. The expected values come from a
 * high-precision table, the closed form in dtm_closed_form.h and limiting cases. The caller owns
 * the series record, so one record can serve several computations in turn.
 */
#include "model/dtm_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <vector>

#include "dtm_closed_form.h"
#include "model/diffusion_trapping.h"
#include "model/kernels.h"
#include "state/failure.h"
#include "test_support.h"
#include "trapping_fixture.h"

namespace kestor {
namespace {

using std::numbers::pi;

// Derives eta and alfa from R and roD for delta = 1, D+ = 1 and nuD = 1e-4; R = 200 with roD = 10
// gives alfa = 0.2. They are computed once, so a test that changes R or D+ afterwards must set
// alfa and eta itself if they are to follow.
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

// With alpha = 1 the equation reduces to cos x = 0, so root k is (k + 1/2) pi. With alpha = 0.5 it
// reads tan x = 2 x, first solved at 1.16556.
TEST(RootFinder, AlphaOneGivesOddMultiplesOfHalfPi) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(dtmRoot(k, 1.0), (k + 0.5) * pi, 1e-14 * (k + 1)) << k;
  EXPECT_NEAR(dtmRoot(0, 0.5), 1.165561185207211, 1e-14);
}

TEST(RootFinder, EveryRootLiesInItsIntervalAndZeroesTheFunction) {
  for (double alpha : {1e-4, 0.01, 0.5, 3.0, 50.0, 1e3, 1e6}) {
    for (int k : {0, 1, 5, 40, 99}) {
      // On each interval from k pi to (k + 1) pi the function x cot x falls steadily, so it holds
      // one root and k, counted from 0, names it. A root outside would mean that a term is skipped
      // or counted twice.
      const double root = dtmRoot(k, alpha);
      EXPECT_GT(root, k * pi) << alpha << " " << k;
      EXPECT_LT(root, (k + 1) * pi) << alpha << " " << k;
      // The function is steep near the interval ends, so judge it by the step in x it implies.
      const double h = 1e-6 * root;
      // Slope by central difference; the function value divided by it is the Newton step, an
      // estimate of how far the returned root is from the true one.
      const double slope = (dtmRootFunction(root + h, alpha) - dtmRootFunction(root - h, alpha)) / (2 * h);
      EXPECT_LT(std::fabs(dtmRootFunction(root, alpha) / slope), 1e-12 * root) << alpha << " " << k;
    }
  }
}

TEST(RootFinder, SmallAlphaFirstRootToTheLastDigits) {
  // Near 0, x cot x = 1 - x^2/3 - x^4/45 - 2 x^6/945 - x^8/4725, so the root solves
  // x^2/3 + x^4/45 + 2 x^6/945 = alpha to double precision here.
  for (double alpha : {1e-12, 5e-9, 5e-6, 5e-5}) {
    // sqrt(3 alpha) solves the leading term and each pass puts the higher ones back in. At alpha =
    // 5e-5, x^2 is about 1.5e-4 and a pass shrinks the error by a factor of about 2e-5, so five
    // are ample. This avoids the difference 1 - x cot x, which loses digits by cancellation near
    // 0.
    double x = std::sqrt(3.0 * alpha);
    for (int i = 0; i < 5; ++i) x = std::sqrt(3.0 * (alpha - std::pow(x, 4) / 45.0 - 2.0 * std::pow(x, 6) / 945.0));
    EXPECT_NEAR(dtmRoot(0, alpha), x, 4e-15 * x) << alpha;
  }
}

TEST(RootFinder, AlphaZeroGivesTheRootZeroAndInvalidAlphaNoRoot) {
  EXPECT_EQ(dtmRoot(0, 0.0), 0.0);
  // An alpha out of range gives NaN and no exception, so an invalid trial point can run through
  // the series and end as a value that is not finite.
  EXPECT_TRUE(std::isnan(dtmRoot(0, -1e-3)));
  EXPECT_TRUE(std::isnan(dtmRoot(3, std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(dtmRoot(0, std::numeric_limits<double>::infinity())));
}

TEST(DtmSeries, CoefficientsForAlphaOne) {
  DtmSeriesInput in = physicalInput(100.0, 1.0);
  in.alfa = 1.0;
  DtmComponentSeries series;
  ReportSink out;
  computeDtmSeries(in, 1.0, 1e-6, series, out);
  ASSERT_GE(series.kmax, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(series.root[k], (k + 0.5) * pi, 1e-14 * (k + 1));
    // The first term has root pi / 2, coefficient 2 / 2.4674 = 0.8106 and decay rate 1e5 x 2.4674
    // / 100^2 + 1 / 0.160 = 24.67 + 6.25 = 30.92 per ns, so a lifetime of 0.0323 ns.
    EXPECT_DOUBLE_EQ(series.coefficient[k], 2.0 / (series.root[k] * series.root[k]));
    EXPECT_NEAR(series.lifetime[k],
                1.0 / (1e5 * series.root[k] * series.root[k] / (100.0 * 100.0) + 1.0 / 0.160), 1e-12);
  }
}

// One case of tools/dtm_reference.py: the series in 40-digit arithmetic.
struct ReferenceCase {
  // The vectors run in parallel, one entry per term from the first root on; tail is the summed
  // intensity of the terms beyond the last entry.
  DtmSeriesInput input;
  double free = 0, dislocation = 0, vacancy = 0, tail = 0;
  std::vector<double> root, lifetime, intensity;
};

// The first word of a line says what it holds. A case line opens a new record and the other kinds
// add to the latest one, so it has to come first; other first words and blank lines are passed
// over. The term number is read but not used, as terms are kept in file order.
std::vector<ReferenceCase> readReferenceCases() {
  std::ifstream in(test::sourcePath("tests/model/data/dtm_reference.txt"));
  std::vector<ReferenceCase> cases;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "case") {
      ReferenceCase c;
      DtmSeriesInput& i = c.input;
      fields >> i.alfa >> i.R >> i.eta >> i.tauB >> i.tauD >> i.tauV >> i.KV >> i.diffusionCoefficient;
      cases.push_back(c);
    } else if (kind == "sums") {
      fields >> cases.back().free >> cases.back().dislocation >> cases.back().vacancy;
    } else if (kind == "term") {
      int k = 0;
      double root = 0, lifetime = 0, intensity = 0;
      fields >> k >> root >> lifetime >> intensity;
      cases.back().root.push_back(root);
      cases.back().lifetime.push_back(lifetime);
      cases.back().intensity.push_back(intensity);
    } else if (kind == "tail") {
      fields >> cases.back().tail;
    }
  }
  return cases;
}

std::string describe(const DtmSeriesInput& in) {
  return formatText("alfa %g R %g tauB %g tauD %g KV %g D+ %g", in.alfa, in.R, in.tauB, in.tauD, in.KV,
                    in.diffusionCoefficient);
}

TEST(DtmSeries, MatchesTheHighPrecisionSeries) {
  const std::vector<ReferenceCase> cases = readReferenceCases();
  ASSERT_GE(cases.size(), 30u);
  int longSeries = 0;
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(describe(c.input));
    DtmComponentSeries raw;
    ReportSink out;
    const long needed = computeDtmSeries(c.input, 1.0, dtmEvaluationCutoff, raw, out);
    // The reference holds every term the cut-off takes.
    ASSERT_LE(needed, static_cast<long>(c.root.size()));
    ASSERT_GE(needed, 1);
    if (needed > 100) ++longSeries;
    double dropped = c.tail;
    for (int k = 0; k < raw.kmax; ++k) {
      EXPECT_NEAR(raw.root[k], c.root[k], 1e-12 * c.root[k]) << k;
      EXPECT_NEAR(raw.lifetime[k], c.lifetime[k], 1e-12 * c.lifetime[k]) << k;
      EXPECT_NEAR(raw.intensity[k], c.intensity[k], 1e-12 * std::fabs(c.intensity[k]) + 1e-15) << k;
    }
    // Adds the listed reference terms past the last computed one, so dropped becomes the whole
    // intensity left out by the cut-off.
    for (std::size_t k = raw.kmax; k < c.intensity.size(); ++k) dropped += c.intensity[k];
    // What the terms not computed carry: free intensity, and vacancy-cluster intensity that the
    // dislocation component took in their place.
    EXPECT_LE(std::fabs(dropped), 1e-6);
    EXPECT_NEAR(raw.freeIntensity, c.free, 1e-6);
    EXPECT_NEAR(raw.vacancyIntensity, c.vacancy, 1e-6);
    EXPECT_NEAR(raw.dislocationIntensity, c.dislocation, 2e-6);
    EXPECT_NEAR(raw.totalIntensity, 1.0, 1e-9);
    DtmComponentSeries series;
    computeDtmEvaluationSeries(c.input, series, out);
    EXPECT_EQ(series.kmax, needed);
    EXPECT_NEAR(series.totalIntensity, 1.0, 1e-12);
  }
  // Strong trapping, coarse grains and slow diffusion take the series past 100 terms.
  EXPECT_GE(longSeries, 8);
}

// Counts of a spectrum of 3e6 counts with a Gaussian resolution, 25 ps channels, from decays
// given as (intensity, lifetime).
std::vector<double> spectrumOf(const std::vector<std::pair<double, double>>& decays) {
  // Intensity over lifetime is a density per ns; times counts and channel width it becomes counts
  // per channel, with time 0 at channel 100. The background keeps the channels above 0, which the
  // chi-square below needs as it divides by them.
  constexpr int channels = 1024;
  constexpr double width = 0.025, sigma = 0.1, start = 100.0 * width, counts = 3e6, background = 5.0;
  std::vector<double> model(channels, background);
  for (int i = 0; i < channels; ++i) {
    const double t = i * width - start;
    for (const auto& [intensity, lifetime] : decays) {
      model[i] += counts * width * intensity * ExpGaussLeft(t, 0.0, lifetime, sigma, 0.0) / lifetime;
    }
  }
  return model;
}

TEST(DtmSeries, ChiSquareAgainstTheExactSeriesMovesByLessThanOneThousandth) {
  for (const ReferenceCase& c : readReferenceCases()) {
    SCOPED_TRACE(describe(c.input));
    // The tail enters as one component with the lifetime of the last listed term. Its terms are
    // shorter still, since the decay rate grows with the square of the root, but they carry too
    // little intensity for that to matter.
    std::vector<std::pair<double, double>> exact = {{c.dislocation, c.input.tauD},
                                                    {c.vacancy, c.input.tauV},
                                                    {c.tail, c.lifetime.back()}};
    for (std::size_t k = 0; k < c.intensity.size(); ++k) exact.emplace_back(c.intensity[k], c.lifetime[k]);
    DtmComponentSeries series;
    ReportSink out;
    computeDtmEvaluationSeries(c.input, series, out);
    std::vector<std::pair<double, double>> ours = {{series.dislocationIntensity, c.input.tauD},
                                                   {series.vacancyIntensity, c.input.tauV}};
    for (int k = 0; k < series.kmax; ++k) ours.emplace_back(series.intensity[k], series.lifetime[k]);
    const std::vector<double> truth = spectrumOf(exact);
    const std::vector<double> model = spectrumOf(ours);
    double chi2 = 0.0;
    for (std::size_t i = 0; i < truth.size(); ++i) {
      // The variance of a count is taken as the count itself, so this is the chi-square that the
      // cut-off and renormalisation alone would add to a perfect fit.
      chi2 += (model[i] - truth[i]) * (model[i] - truth[i]) / truth[i];
    }
    EXPECT_LT(chi2, 1e-3);
  }
}

TEST(DtmSeries, AlphaZeroIsTheLimitOfSmallAlpha) {
  // No trapping at the boundary: every grain positron annihilates free or in a vacancy cluster.
  DtmSeriesInput in = physicalInput(100.0, 1.0, 2.0, 0.4);
  DtmComponentSeries zero, small;
  ReportSink out;
  in.alfa = 0.0;
  // The first root is 0, so diffusion adds nothing to the decay rate and one term carries all free
  // positrons. The dislocation component keeps the positrons born in the layer, eta = 1 - (100 /
  // 101)^3 = 0.0294.
  EXPECT_EQ(computeDtmSeries(in, 1.0, dtmEvaluationCutoff, zero, out), 1);
  // Small but not zero, so this goes through a real root of about sqrt(3 x 1e-13) = 5.5e-7, and
  // the two results must join without a jump.
  in.alfa = 1e-13;
  computeDtmSeries(in, 1.0, dtmEvaluationCutoff, small, out);
  EXPECT_NEAR(zero.intensity[0], small.intensity[0], 1e-9);
  EXPECT_NEAR(zero.dislocationIntensity, in.eta, 1e-15);
  EXPECT_NEAR(zero.dislocationIntensity, small.dislocationIntensity, 1e-9);
  EXPECT_NEAR(zero.vacancyIntensity, small.vacancyIntensity, 1e-9);
  EXPECT_NEAR(zero.totalIntensity, 1.0, 1e-15);
}

TEST(DtmSeries, InvalidInputGivesASeriesThatIsNotANumber) {
  struct Case {
    double R, alfa;
  };
  for (const Case c : {Case{-50.0, 0.3}, Case{0.0, 0.3}, Case{50.0, -0.3},
                       Case{50.0, std::numeric_limits<double>::quiet_NaN()},
                       Case{std::numeric_limits<double>::infinity(), 0.3}}) {
    // eta and alfa first come from a valid radius, then one value is spoiled, so each case shows
    // that this value alone is detected.
    DtmSeriesInput in = physicalInput(50.0, 1.0);
    in.R = c.R;
    in.alfa = c.alfa;
    DtmComponentSeries series;
    ReportSink out;
    // Invalid input is answered with 0 terms and no exception. The other sums are NaN and not 0,
    // so a model value built from them cannot pass for a real one.
    EXPECT_EQ(computeDtmSeries(in, 1.0, dtmEvaluationCutoff, series, out), 0) << c.R << " " << c.alfa;
    EXPECT_NO_THROW(computeDtmEvaluationSeries(in, series, out));
    EXPECT_EQ(series.kmax, 0);
    EXPECT_TRUE(std::isnan(series.dislocationIntensity));
    EXPECT_TRUE(std::isnan(series.vacancyIntensity));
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
    // Every intensity is divided by the same raw total, so their ratios stay, and the mean free
    // lifetime, an average weighted with them, does not move.
    EXPECT_DOUBLE_EQ(series.intensity[k], raw.intensity[k] / raw.totalIntensity);
  }
  EXPECT_NEAR(sum, 1.0, 1e-14);
  EXPECT_GT(series.vacancyIntensity, 0.0);
  EXPECT_DOUBLE_EQ(series.dislocationIntensity, raw.dislocationIntensity / raw.totalIntensity);
  EXPECT_DOUBLE_EQ(series.meanFreeLifetime, raw.meanFreeLifetime);
}

// The series is the exact solution of the rate equations: summed far enough, its intensities add
// up to 1 and its mean lifetime is the closed form (see dtm_closed_form.h). The later rows need
// from a hundred to tens of thousands of terms.
TEST(DtmSeries, AgreesWithTheClosedFormOfTheRateEquations) {
  struct Case {
    double R, alfa, diffusionCoefficient, KV, tauV;
    // Exclusive lower bound on the number of terms; it shows that a row really reaches the series
    // length it is there to test.
    long moreTermsThan;
  };
  for (const Case c : {Case{100.0, 0.1, 1.0, 0.0, 0.1, 0}, Case{500.0, 0.5, 1.0, 0.0, 0.1, 0},
                       Case{50.0, 0.05, 1.0, 0.0, 0.1, 0}, Case{200.0, 0.2, 1.0, 2.0, 0.4, 0},
                       Case{1000.0, 1e3, 1.0, 0.0, 0.1, 100}, Case{1000.0, 800.0, 1.0, 2.0, 0.5, 100},
                       Case{3000.0, 150.0, 1.0, 0.0, 0.1, 100}, Case{3000.0, 1e6, 1.0, 0.0, 0.1, 200},
                       Case{1000.0, 300.0, 0.1, 0.0, 0.1, 100}, Case{1e4, 30.0, 0.1, 1.0, 0.4, 100},
                       Case{1e5, 3e7, 0.1, 0.0, 0.1, 5000}, Case{1e5, 1e3, 0.1, 3.0, 0.45, 1000},
                       Case{1e6, 3e8, 0.1, 0.0, 0.1, 20000}}) {
    SCOPED_TRACE(formatText("R %g alfa %g D+ %g KV %g", c.R, c.alfa, c.diffusionCoefficient, c.KV));
    // alfa and D+ are replaced below, while eta stays as R gives it. In the last row the diffusion
    // length is sqrt(1e5 x 0.1 x 0.16) = 40 nm against R = 1e6 nm, so roots beyond R / 40 = 25000
    // still count; with roots about pi apart that takes tens of thousands of terms.
    DtmSeriesInput in = physicalInput(c.R, 1.0, c.KV, c.tauV);
    in.alfa = c.alfa;
    in.diffusionCoefficient = c.diffusionCoefficient;
    DtmComponentSeries series;
    ReportSink out;
    const long needed = computeDtmSeries(in, 1.0, dtmEvaluationCutoff, series, out);
    EXPECT_GT(needed, c.moreTermsThan);
    ASSERT_EQ(series.kmax, needed);
    double mean = series.dislocationIntensity * in.tauD + series.vacancyIntensity * in.tauV;
    for (int k = 0; k < series.kmax; ++k) mean += series.intensity[k] * series.lifetime[k];
    EXPECT_NEAR(series.totalIntensity, 1.0, 1e-12);
    EXPECT_NEAR(mean, test::closedFormMeanLifetime(in), 1e-6 * mean);
    // The evaluation takes the same terms and renormalises them, without a failure.
    DtmComponentSeries evaluation;
    computeDtmEvaluationSeries(in, evaluation, out);
    EXPECT_EQ(evaluation.kmax, needed);
    EXPECT_NEAR(evaluation.totalIntensity, 1.0, 1e-14);
  }
}

// A series grown for a long cut-off serves a shorter one after it: the terms beyond its kmax are
// not counted, and a longer one after that is whole again.
TEST(DtmSeries, ARecordReusedForSeriesOfOtherLengthsGivesEachAsComputedAlone) {
  const DtmSeriesInput longer = [] {
    DtmSeriesInput in = physicalInput(1e4, 1.0);
    in.alfa = 1e4;
    in.diffusionCoefficient = 0.1;
    return in;
  }();
  const DtmSeriesInput shorter = physicalInput(200.0, 10.0);
  DtmComponentSeries reused;
  ReportSink out;
  // The shorter series must not pick up leftover terms of the longer one, and the longer must be
  // filled again past the shorter's end. Exact equality is expected because the same steps run on
  // the same input.
  for (const DtmSeriesInput* in : {&longer, &shorter, &longer, &shorter}) {
    computeDtmEvaluationSeries(*in, reused, out);
    DtmComponentSeries alone;
    computeDtmEvaluationSeries(*in, alone, out);
    ASSERT_EQ(reused.kmax, alone.kmax);
    for (int k = 0; k < alone.kmax; ++k) EXPECT_EQ(reused.intensity[k], alone.intensity[k]) << k;
    EXPECT_EQ(reused.dislocationIntensity, alone.dislocationIntensity);
    EXPECT_EQ(reused.meanFreeLifetime, alone.meanFreeLifetime);
  }
  // The arrays keep the longer length although the last series was the short one, so kmax and not
  // size() tells how many entries are valid.
  EXPECT_GT(reused.root.size(), 1000u);
}

// The series inputs of a case that names them as the control file does.
template <class Case>
DtmSeriesInput seriesInput(const Case& c) {
  // Takes a struct whose members have these names. Unlike physicalInput, it derives eta and alfa
  // from the case's own delta, nuD and D+, so they agree with what the model gets from the same
  // values in a section.
  DtmSeriesInput in;
  in.tauB = c.tauB;
  in.tauD = c.tauD;
  in.R = c.R;
  in.tauV = c.tauV;
  in.KV = c.KV;
  in.diffusionCoefficient = c.diffusionCoefficient;
  in.eta = dtmEta(c.R, c.delta);
  in.alfa = dtmAlfa(c.roD, c.nuD, c.delta, c.R, c.diffusionCoefficient);
  return in;
}

TEST(DtmSeries, MoreTermsThanASeriesMayHaveFail) {
  const test::TooManyComponentsCase c;
  const DtmSeriesInput in = seriesInput(c);
  test::CapturedStream console;
  ReportSink out;
  out.console = console.file();
  DtmComponentSeries series;
  // The plain computation does not fail: it returns 100001 and keeps the 100000 terms it may
  // store, so its caller has to compare the count with the limit. The evaluation does so and
  // throws. The single error line checked below shows that this first call prints nothing.
  EXPECT_EQ(computeDtmSeries(in, 1.0, dtmEvaluationCutoff, series, out), 100001);
  EXPECT_EQ(series.kmax, 100000);
  try {
    computeDtmEvaluationSeries(in, series, out);
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.exitStatus(), 1);
    EXPECT_STREQ(failure.what(), "diffusion trapping model: more than 100000 free-positron components "
                                 "needed, at most 100000 are possible");
  }
  EXPECT_EQ(console.text(),
            "error - DTM - too many free positron components (100001), maximum number is 100000\n");
}

// One spectrum, one defect type, all groups common.
const char* const oneTypeSection =
    "1\n"
    "1 tb 0.160 0.001 0.1 0.3 1\n"
    "2 td 0.300 0.002 0.2 0.5 1\n"
    "3 R 500 1 1 1000 1\n"
    "4 roD 10 0.1 0 100 1\n"
    "1.0\n1.0\n1e-4\n";

// Keeps empty lines, because the listing tests find their lines by position; a line end at the
// very end adds no extra entry.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

TEST(DtmListing, ShowsEveryTermUpToTheCutOffAndTheRenormalisedSummary) {
  test::TrappingFixture f(1);
  f.defineSample(2, oneTypeSection);
  const std::string before = f.console.text();
  printDtmDecomposition(f.state);
  const std::vector<std::string> text = lines(f.console.text().substr(before.size()));

  ASSERT_GE(text.size(), 5u);
  EXPECT_EQ(text[0], "spectrum 1");
  EXPECT_EQ(text[1], formatText("volume fraction of grain boundaries eta = %lf", dtmEta(500, 1)));
  EXPECT_EQ(text[2], formatText("alfa = %lf", dtmAlfa(10, 1e-4, 1, 500, 1)));
  EXPECT_EQ(text[3], "k tau[k]   I[k](%)   beta_DTM[k]");
  std::size_t row = 4;
  // Four heading lines come first, so the row at index r shows term r - 3, and the line starting
  // with kmax stands at index 4 + kmax.
  for (; row < text.size() && text[row].rfind("kmax", 0) != 0; ++row) {
    int k = 0;
    double tau = 0, intensity = 0, beta = 0;
    ASSERT_EQ(std::sscanf(text[row].c_str(), "%d %lf %lf %lf", &k, &tau, &intensity, &beta), 4);
    EXPECT_EQ(k, static_cast<int>(row - 3));
    EXPECT_EQ(text[row].back(), ' ');
  }
  const int kmax = static_cast<int>(row - 4);
  // The listing shows the terms the evaluation uses.
  DtmComponentSeries evaluation;
  ReportSink quiet;
  computeDtmSeries(physicalInput(500.0, 10.0), 1.0, dtmEvaluationCutoff, evaluation, quiet);
  EXPECT_EQ(kmax, evaluation.kmax);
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
  // Compared only up to the unit, since the intensity printed behind it does change with the
  // renormalisation.
  EXPECT_EQ(text[row + 10].substr(0, text[row + 10].find(" ns")), meanBefore);
  EXPECT_EQ(text[row + 12], "total intensity: 100.000000 %");

  // The results file has the same listing without the console-only blank line.
  const std::string results = f.results.text();
  EXPECT_NE(results.find(formatText("kmax %d \nspectrum 1\nnumber", kmax)), std::string::npos);
}

// The section of one spectrum with two defect types, every value fixed.
template <class Case>
std::string sectionOf(const Case& c) {
  // Two types make the section hold tauV and KV as well. %.17g brings each double back unchanged,
  // so the listing can be compared with a series computed directly from the same case.
  return formatText("2\n1 tb %.17g 0 0 0 1\n2 td %.17g 0 0 0 1\n3 R %.17g 0 0 0 1\n"
                    "4 roD %.17g 0 0 0 1\n5 tv %.17g 0 0 0 1\n6 kv %.17g 0 0 0 1\n"
                    "%.17g\n%.17g\n%.17g\n",
                    c.tauB, c.tauD, c.R, c.roD, c.tauV, c.KV, c.delta, c.diffusionCoefficient, c.nuD);
}

// A grain of 10 um with a slow diffusion: some thousand terms. The first 100 are listed one a
// row; one line sums the rest, which the summary counts with them.
TEST(DtmListing, ALongSeriesListsItsFirstHundredTermsAndSumsTheRestOnOneLine) {
  // alfa becomes 3000 x 3e-4 x 1 x 1e4 / 0.1 = 9e4. The member names must match those that
  // sectionOf and seriesInput use.
  struct {
    double tauB = 0.16, tauD = 0.3, R = 1e4, roD = 3000.0, tauV = 0.4, KV = 1.0;
    double delta = 1.0, diffusionCoefficient = 0.1, nuD = 3e-4;
  } c;
  test::TrappingFixture f(1);
  f.defineSample(2, sectionOf(c));
  const std::string before = f.console.text();
  printDtmDecomposition(f.state);
  const std::vector<std::string> text = lines(f.console.text().substr(before.size()));

  const DtmSeriesInput in = seriesInput(c);
  DtmComponentSeries percent;
  ReportSink quiet;
  // The listing works in percent with a cut-off of its own; the equal kmax checked below shows
  // that it stops at the same term as the evaluation.
  const long kmax = computeDtmSeries(in, 100.0, dtmListingCutoffPercent, percent, quiet);
  DtmComponentSeries evaluation;
  computeDtmEvaluationSeries(in, evaluation, quiet);
  ASSERT_GT(kmax, 500);
  EXPECT_EQ(kmax, evaluation.kmax);

  ASSERT_GE(text.size(), 107u);
  EXPECT_EQ(text[3], "k tau[k]   I[k](%)   beta_DTM[k]");
  // Terms are printed from 1 but stored from 0: terms 1 to 100 fill text[4] to text[103], and
  // text[104] sums those stored from index 100 on.
  for (int k = 1; k <= 100; ++k) {
    EXPECT_EQ(text[3 + k], formatText("%d %lf %lf %lf ", k, percent.lifetime[k - 1], percent.intensity[k - 1],
                                      percent.root[k - 1]));
  }
  double rest = 0.0;
  for (long k = 100; k < kmax; ++k) rest += percent.intensity[k];
  EXPECT_EQ(text[104], formatText("k = 101 .. %ld: tau[k] = %le .. %le ns, sum of I[k] = %le %% ", kmax,
                                  percent.lifetime[100], percent.lifetime[kmax - 1], rest));
  EXPECT_EQ(text[105], formatText("kmax %ld ", kmax));
  EXPECT_EQ(text[108], formatText("number of free positron components: %ld", kmax));
  EXPECT_EQ(text.back(), "total intensity: 100.000000 %");
}

TEST(DtmListing, MoreTermsThanASeriesMayHaveEndTheListing) {
  const test::TooManyComponentsCase c;
  test::TrappingFixture f(1);
  f.defineSample(2, sectionOf(c));
  EXPECT_THROW(printDtmDecomposition(f.state), Failure);
  const std::string text = f.console.text();
  EXPECT_NE(text.find("\n100 "), std::string::npos);
  EXPECT_EQ(text.find("\n101 "), std::string::npos);
  // kmax gives the 100001 terms needed, while the line that sums the rest ends at the 100000
  // stored. The error must be the last text, so no summary follows for an incomplete series.
  const std::string end =
      "kmax 100001 \nerror - DTM - too many free positron components (100001), maximum number is 100000\n";
  ASSERT_GE(text.size(), end.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
  EXPECT_NE(text.find("\nk = 101 .. 100000: tau[k] = "), std::string::npos);
}

}  // namespace
}  // namespace kestor
