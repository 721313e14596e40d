/*
 * Reads trapping-model sections through a TrappingFixture, turns parameter vectors into decay
 * components with unpackDiffusionTrapping and compares components, messages, report and
 * continuation text with expected values. The order matters: defineSample fills the state, an
 * unpacking computes one series per spectrum, and the report works from values stored with
 * setFitted. The series stay in state.dtm between unpackings, so several cases check when a stored
 * one may be reused. DtmState holds the two-spectrum setup for those cases, and decays flattens a
 * series into a comparable list.
 */
#include "model/diffusion_trapping.h"

#include <gtest/gtest.h>

#include <cmath>

#include <utility>
#include <vector>

#include "dtm_closed_form.h"
#include "model/dtm_series.h"
#include "state/failure.h"
#include "trapping_fixture.h"

namespace kestor {
namespace {

using test::TrappingFixture;

TEST(DiffusionTrapping, EtaAndAlfaExamples) {
  // eta is the layer's share of the volume, 1 - (R / (R + delta))^3: with R = 18 and delta = 2 it
  // is 1 - 0.9^3 = 0.271.
  EXPECT_NEAR(dtmEta(18.0, 2.0), 0.271, 1e-12);
  // Arguments are roD, nuD, delta, R, D+, and alfa = roD nuD delta R / D+, here 1 x 1e-4 x 1 x 10
  // / 1 = 0.001.
  EXPECT_NEAR(dtmAlfa(1.0, 1e-4, 1.0, 10.0, 1.0), 0.001, 1e-15);
  // kappa = 3 (1 - eta) alfa D+ / R^2 per ns, with D+ / R^2 converted from cm^2/(s nm^2).
  EXPECT_NEAR(dtmBoundaryTrappingRate(0.271, 0.001, 1.0, 10.0), 3 * 0.729 * 0.001 * 1e5 / 100, 1e-12);
}

// A parameter line holds number, name, start value, step, two limits and mode; mode 1 is one
// parameter common to all spectra. delta, D+ and nuD follow as plain values with optional remarks.
const char* const oneTypeSection =
    "1 defect type\n"
    "1 tb 0.160 0.001 0.1 0.3 1\n"
    "2 td 0.300 0.002 0.2 0.5 1\n"
    "3 R 100 1 1 1000 1\n"
    "4 roD 10 0.1 0 100 1\n"
    "1.0 ! delta\n"
    "1.0 ! D+\n"
    "1e-4 ! nuD\n"
    "#next section\n";

TEST(DiffusionTrapping, ReadingOneDefectType) {
  TrappingFixture f(1);
  f.defineSample(2, oneTypeSection);
  EXPECT_EQ(f.console.text(),
            "\nsample model: diffusion trapping model (DTM): 1 type of defects \n\n"
            "\nfixed parameters of DTM:\n"
            "grain boundary thickness delta = 1.000000 nm\n"
            "positron diffusion length D+ = 1.000000 cm2/s\n"
            "specific positron trapping rate for dislocations 1.000000e-04 m2/s\n"
            "\n");
  const DiffusionTrappingModel& dtm = f.state.dtm;
  EXPECT_EQ(dtm.defectTypeCount, 1);
  EXPECT_EQ(f.state.sample.componentCount, 2);
  EXPECT_EQ(f.state.sample.complexCount, 0);
  EXPECT_EQ(f.state.parameters.nextParam, 4);
  EXPECT_DOUBLE_EQ(dtm.tauB[0], 0.160);
  EXPECT_DOUBLE_EQ(dtm.roD[0], 10.0);
  // A section for one defect type has no vacancy groups, yet the series input carries both values,
  // so they need defined ones: KV = 0 switches trapping in clusters off.
  EXPECT_DOUBLE_EQ(dtm.tauV[0], 0.1);
  EXPECT_DOUBLE_EQ(dtm.KV[0], 0.0);
  EXPECT_DOUBLE_EQ(dtm.nuD, 1e-4);
}

TEST(DiffusionTrapping, ThreeDefectTypesReadTheTwoVacancyGroupsOnce) {
  // The section announces 3 types but supplies one tv and kv pair. A reader asking for another
  // pair would take the line holding delta for a parameter group; six parameters in use show that
  // it does not.
  TrappingFixture f(1);
  f.defineSample(2, "3\n1 tb 0.16 0 0 0 1\n2 td 0.3 0 0 0 1\n3 R 100 0 0 0 1\n4 roD 1 0 0 0 1\n"
                       "5 tv 0.4 0 0 0 1\n6 kv 0.5 0 0 0 1\n1\n1\n1e-4\n");
  EXPECT_EQ(f.state.parameters.nextParam, 6);
  EXPECT_EQ(f.state.sample.componentCount, 4);
  EXPECT_DOUBLE_EQ(f.state.dtm.tauV[0], 0.4);
  EXPECT_DOUBLE_EQ(f.state.dtm.KV[0], 0.5);
}

struct BadSection {
  const char* text;
  const char* message;
};

TEST(DiffusionTrapping, MeaninglessCountsAndLengthsAreRejectedWithTheirLine) {
  // The type count, R, delta and D+ must be above zero, while roD and nuD may be 0, so their cases
  // use negative values. Mode -1 takes one line per spectrum, and the message then names the
  // spectrum. Each text ends at the offending line.
  const BadSection cases[] = {
      {"0\n", "c.ini:1: the diffusion trapping model needs at least 1 defect type, found 0"},
      {"1\n1 tb 0.16 0 0 0 1\n2 td 0.3 0 0 0 1\n3 R 0 0 0 0 1\n",
       "c.ini:4: the grain radius R must be positive, found 0"},
      {"1\n1 tb 0.16 0 0 0 1\n2 td 0.3 0 0 0 1\n3 R 50 0 0 0 -1\n3 R -5 0 0 0\n",
       "c.ini:5: the grain radius R of spectrum 2 must be positive, found -5"},
      {"1\n1 tb 0.16 0 0 0 1\n2 td 0.3 0 0 0 1\n3 R 50 0 0 0 1\n4 roD 1 0 0 0 1\n0 ! delta\n",
       "c.ini:6: grain boundary thickness delta must be positive, found 0"},
      {"1\n1 tb 0.16 0 0 0 1\n2 td 0.3 0 0 0 1\n3 R 50 0 0 0 1\n4 roD 1 0 0 0 1\n1\n-1 ! D+\n",
       "c.ini:7: positron diffusion coefficient D+ must be positive, found -1"},
      {"1\n1 tb 0.16 0 0 0 1\n2 td 0.3 0 0 0 1\n3 R 50 0 0 0 1\n4 roD -1 0 0 0 1\n",
       "c.ini:5: the dislocation density roD must be 0 or more, found -1"},
      {"1\n1 tb 0.16 0 0 0 1\n2 td 0.3 0 0 0 1\n3 R 50 0 0 0 1\n4 roD 1 0 0 0 -1\n4 roD -2 0 0 0\n",
       "c.ini:6: the dislocation density roD of spectrum 2 must be 0 or more, found -2"},
      {"1\n1 tb 0.16 0 0 0 1\n2 td 0.3 0 0 0 1\n3 R 50 0 0 0 1\n4 roD 1 0 0 0 1\n1\n1\n-1e-4 nuD\n",
       "c.ini:8: the specific positron trapping rate for dislocations nuD must be 0 or more, "
       "found -0.0001"},
  };
  for (const BadSection& c : cases) {
    TrappingFixture f(2);
    try {
      f.defineSample(2, c.text);
      ADD_FAILURE() << c.text;
    } catch (const Failure& failure) {
      // The expected messages count lines from the start of the section, so they are shifted by
      // the section's offset in the control file.
      EXPECT_EQ(failure.what(), test::movedLines(c.message, f.sampleOffset()));
      EXPECT_EQ(failure.exitStatus(), 1);
    }
  }
}

// Two spectra, two defect types; R one parameter per spectrum from one line.
const char* const twoTypeSection =
    "2 types\n"
    "1 tb 0.160 0.001 0.1 0.3 1\n"
    "2 td 0.300 0.002 0.2 0.5 1\n"
    "3 R 50 1 1 1000 0\n"
    "5 roD 1.0 0.1 0 10 1\n"
    "6 tv 0.400 0.004 0.3 0.6 1\n"
    "7 kv 0.5 0.05 0 5 1\n"
    "2.0 ! delta\n"
    "1.5 ! D+\n"
    "1e-4 ! nuD\n";

using DecayList = std::vector<std::pair<double, double>>;

// Pairs of (intensity, lifetime) for spectrum s, counted from 0, in the order forEachDtmDecay
// visits them; selection 0 takes all kinds of component. Comparing lists is exact, and a list
// holding a NaN equals nothing, not even its copy.
DecayList decays(const FitState& state, int s) {
  DecayList list;
  forEachDtmDecay(state.dtm, s, 0, [&](double intensity, double lifetime) {
    list.emplace_back(intensity, lifetime);
  });
  return list;
}

// Two spectra and two defect types with the section already read. The fixture is a member, so it
// is complete before the constructor body fills it.
struct DtmState {
  TrappingFixture f{2};
  DtmState() {
    f.defineSample(2, twoTypeSection);
  }
  void unpack(const std::vector<double>& parameters) {
    // The cursor goes by position: tauB, tauD, R(1), R(2), roD, tauV, KV. R takes two places
    // because of its mode 0, the others one each, so ending at 7 shows that no value was skipped
    // or read twice.
    GroupCursor cursor(parameters.data(), f.state.parameters, 2);
    unpackDiffusionTrapping(f.state.dtm, cursor, f.state.spectrumCount, f.state.out);
    EXPECT_EQ(cursor.position(), 7);
  }
};

const std::vector<double> vectorA = {0.160, 0.300, 50.0, 80.0, 1.0, 0.400, 0.5};
// Differs from vectorA in tauB, which both spectra share, and in R(2). Going from one vector to
// the other must therefore renew both series, the first through tauB alone.
const std::vector<double> vectorB = {0.165, 0.300, 50.0, 120.0, 1.0, 0.400, 0.5};

TEST(DiffusionTrapping, ComponentsFollowTheParameterVectorTheyAreEvaluatedWith) {
  DtmState freshA, freshB;
  freshA.unpack(vectorA);
  freshB.unpack(vectorB);
  // Any history of earlier vectors gives the components of the current one, bit for bit.
  const std::vector<std::vector<const std::vector<double>*>> histories = {
      {&vectorA, &vectorB}, {&vectorB, &vectorA}, {&vectorA, &vectorA, &vectorB}, {&vectorB, &vectorA, &vectorB}};
  for (const auto& history : histories) {
    DtmState run;
    for (const std::vector<double>* v : history) run.unpack(*v);
    // The histories hold addresses of the two vectors above, so comparing pointers is enough to
    // tell which fresh state the last unpacking must match.
    const DtmState& expected = history.back() == &vectorA ? freshA : freshB;
    for (int s = 0; s < 2; ++s) EXPECT_EQ(decays(run.f.state, s), decays(expected.f.state, s)) << s;
  }
  // The two spectra differ in R, and so do their components.
  EXPECT_NE(decays(freshA.f.state, 0), decays(freshA.f.state, 1));
}

// A trial point of the minimiser outside the meaningful values (R, roD without limits) must give
// a model that is not finite, so the minimiser backs off, and not end the run.
TEST(DiffusionTrapping, TrialPointsWithNegativeRadiusOrDensityGiveNoFiniteComponents) {
  // A negative R or roD alone makes alfa negative, but with both the signs cancel:
  // (-1)(1e-4)(2)(-50) / 1.5 = +0.0067. A check of alfa alone would let the third vector through,
  // so R has to be tested as well.
  for (const std::vector<double>& trial : {std::vector<double>{0.160, 0.300, -50.0, 80.0, 1.0, 0.4, 0.5},
                                           std::vector<double>{0.160, 0.300, 50.0, 80.0, -1.0, 0.4, 0.5},
                                           std::vector<double>{0.160, 0.300, -50.0, 80.0, -1.0, 0.4, 0.5}}) {
    DtmState run;
    EXPECT_NO_THROW(run.unpack(trial));
    double sum = 0.0;
    for (const auto& [intensity, lifetime] : decays(run.f.state, 0)) sum += intensity * lifetime;
    EXPECT_FALSE(std::isfinite(sum));
    run.unpack(vectorA);  // a valid point afterwards is evaluated normally
    for (const auto& [intensity, lifetime] : decays(run.f.state, 0)) EXPECT_TRUE(std::isfinite(intensity));
  }
}

TEST(DiffusionTrapping, SeriesIsReusedOnlyWhileItsSpectrumsValuesStay) {
  DtmState run;
  run.unpack(vectorA);
  // Mark both stored series: an unpacking that recomputes one overwrites its mark.
  for (int s = 0; s < 2; ++s) run.f.state.dtm.series[s].freeIntensity = -1.0;
  run.unpack(vectorA);
  EXPECT_EQ(run.f.state.dtm.series[0].freeIntensity, -1.0);
  EXPECT_EQ(run.f.state.dtm.series[1].freeIntensity, -1.0);
  std::vector<double> secondChanged = vectorA;
  secondChanged[3] = 90.0;  // R of spectrum 2 only
  run.unpack(secondChanged);
  // Reuse is decided per spectrum: the first keeps its mark although the second was recomputed. A
  // real free intensity is not negative, so a value above 0 can only be a new result.
  EXPECT_EQ(run.f.state.dtm.series[0].freeIntensity, -1.0);
  EXPECT_GT(run.f.state.dtm.series[1].freeIntensity, 0.0);
}

TEST(DiffusionTrapping, TheListingDoesNotLeaveItsPercentSeriesToTheEvaluation) {
  DtmState run;
  // The listing computes its series in percent from the same start values. If it stayed in the
  // state as valid, the unpacking below would find matching values and reuse it, and the totals
  // would be 100 instead of 1.
  printDtmDecomposition(run.f.state);
  // The start values: the same key as the listing used.
  run.unpack(std::vector<double>(run.f.state.parameters.value.begin(),
                                 run.f.state.parameters.value.begin() + 7));
  EXPECT_NEAR(run.f.state.dtm.series[0].totalIntensity, 1.0, 1e-12);
  double sum = 0.0;
  for (const auto& [intensity, lifetime] : decays(run.f.state, 0)) sum += intensity;
  EXPECT_NEAR(sum, 1.0, 1e-12);
}

TEST(DiffusionTrapping, SelectionsListFreeDislocationAndVacancyComponents) {
  DtmState run;
  run.unpack(vectorA);
  const DtmComponentSeries& series = run.f.state.dtm.series[0];
  auto select = [&](int selection) {
    DecayList list;
    forEachDtmDecay(run.f.state.dtm, 0, selection, [&](double i, double t) { list.emplace_back(i, t); });
    return list;
  };
  // Selection 1 gives the free-positron terms, 2 the dislocation component with lifetime tauD, 3
  // the vacancy clusters with tauV and 4 nothing. Selection 0 joins the three kinds, hence kmax +
  // 2 entries.
  EXPECT_EQ(select(1).size(), static_cast<std::size_t>(series.kmax));
  EXPECT_EQ(select(2), (DecayList{{series.dislocationIntensity, 0.300}}));
  EXPECT_EQ(select(3), (DecayList{{series.vacancyIntensity, 0.400}}));
  EXPECT_TRUE(select(4).empty());
  EXPECT_EQ(select(0).size(), static_cast<std::size_t>(series.kmax + 2));
}

// The components the evaluation uses, cut off and renormalised, keep the mean lifetime of the
// diffusion-trapping rate equations (pure grain-boundary trapping: KV = 0).
TEST(DiffusionTrapping, EvaluationComponentsKeepTheClosedFormMeanLifetime) {
  for (double R : {30.0, 100.0, 400.0}) {
    TrappingFixture f(1);
    f.defineSample(2, oneTypeSection);
    const std::vector<double> parameters = {0.160, 0.300, R, 10.0};
    GroupCursor cursor(parameters.data(), f.state.parameters, 1);
    unpackDiffusionTrapping(f.state.dtm, cursor, f.state.spectrumCount, f.state.out);
    double mean = 0.0;
    double total = 0.0;
    for (const auto& [intensity, lifetime] : decays(f.state, 0)) {
      mean += intensity * lifetime;
      total += intensity;
    }
    EXPECT_NEAR(total, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(f.state.dtm.series[0].vacancyIntensity, 0.0);
    DtmSeriesInput in;
    in.tauB = 0.160;
    in.tauD = 0.300;
    in.R = R;
    in.tauV = 0.1;
    in.diffusionCoefficient = 1.0;
    in.eta = f.state.dtm.eta[0];
    in.alfa = f.state.dtm.alfa[0];
    EXPECT_NEAR(in.eta, dtmEta(R, 1.0), 1e-15);
    // The cut-off drops terms and renormalising spreads their share over the rest, which shifts
    // the mean a little; 0.1 percent is allowed for that.
    EXPECT_NEAR(mean, test::closedFormMeanLifetime(in), 1e-3 * mean) << R;
  }
}

// One spectrum with two defect types, every value a parameter, and the case's fixed values.
template <class Case>
FitState& readCase(TrappingFixture& f, const Case& c) {
  // The start values of 1 only fill the section, as unpackCase passes the case's own values later.
  // The three fixed values reach the model through this text, and %.17g brings a double back
  // unchanged.
  f.defineSample(2, formatText("2\n1 tb 1 0 0 0 1\n2 td 1 0 0 0 1\n3 R 1 0 0 0 1\n"
                                           "4 roD 1 0 0 0 1\n5 tv 1 0 0 0 1\n6 kv 1 0 0 0 1\n"
                                           "%.17g\n%.17g\n%.17g\n",
                                           c.delta, c.diffusionCoefficient, c.nuD));
  return f.state;
}

template <class Case>
void unpackCase(FitState& state, const Case& c) {
  // Same order as the groups in readCase's section, because the cursor matches values by position
  // and not by name.
  const std::vector<double> parameters = {c.tauB, c.tauD, c.R, c.roD, c.tauV, c.KV};
  GroupCursor cursor(parameters.data(), state.parameters, 1);
  unpackDiffusionTrapping(state.dtm, cursor, state.spectrumCount, state.out);
}

// Beyond the 100 terms of old: the evaluation takes the whole series, silently.
TEST(DiffusionTrapping, ALongSeriesIsEvaluatedWhole) {
  const test::LongSeriesCase c;
  TrappingFixture f(1);
  FitState& state = readCase(f, c);
  const std::string before = f.console.text();
  // Here alfa = 3000 x 3e-4 x 1 x 1000 / 1 = 900, which takes the series one term past 100;
  // nothing may be printed about it.
  ASSERT_NO_THROW(unpackCase(state, c));
  EXPECT_EQ(f.console.text(), before);
  EXPECT_EQ(state.dtm.series[0].kmax, 101);
  double mean = 0.0, total = 0.0;
  for (const auto& [intensity, lifetime] : decays(state, 0)) {
    mean += intensity * lifetime;
    total += intensity;
  }
  EXPECT_NEAR(total, 1.0, 1e-12);
  DtmSeriesInput in;
  in.tauB = c.tauB;
  in.tauD = c.tauD;
  in.R = c.R;
  in.tauV = c.tauV;
  in.diffusionCoefficient = c.diffusionCoefficient;
  in.eta = state.dtm.eta[0];
  in.alfa = state.dtm.alfa[0];
  EXPECT_NEAR(mean, test::closedFormMeanLifetime(in), 1e-6 * mean);
}

TEST(DiffusionTrapping, MoreTermsThanASeriesMayHaveEndTheRun) {
  const test::TooManyComponentsCase c;
  TrappingFixture f(1);
  FitState& state = readCase(f, c);
  const std::string before = f.console.text();
  try {
    unpackCase(state, c);
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.exitStatus(), 1);
  }
  EXPECT_EQ(f.console.text().substr(before.size()),
            "error - DTM - too many free positron components (100001), maximum number is 100000\n");
  // An abandoned series must not count as valid, or a later unpacking with the same values would
  // reuse it and not fail.
  EXPECT_FALSE(state.dtm.seriesValid[0]);
}

// MINOS ends on a trial point, so the last evaluation need not be at the fitted values.
TEST(DiffusionTrapping, ReportDerivesAlfaAndEtaFromTheFittedValues) {
  DtmState run;
  TrappingFixture& f = run.f;
  const std::vector<double> fitted = {0.158, 0.310, 40.0, 60.0, 2.0, 0.420, 0.6};
  // This last evaluation, with R(1) = 45 and roD = 2.5, would give alfa 0.015 and eta 0.1223. The
  // expected text needs the fitted 40 and 2: alfa = 2 x 1e-4 x 2 x 40 / 1.5 = 0.010667, eta = 1 -
  // (40 / 42)^3 = 0.136162 and mean density = roD eta = 0.272325.
  run.unpack({0.158, 0.310, 45.0, 60.0, 2.5, 0.420, 0.6});
  for (int k = 0; k < 7; ++k) f.setFitted(k, fitted[k]);
  const std::string before = f.console.text();
  reportDiffusionTrapping(f.state, f.result(), 0);
  const std::string report = f.console.text().substr(before.size());
  EXPECT_NE(report.find("alfa = 0.010667\neta = 0.136162\n\n"
                        "mean dislocation density: 0.272325 x 10^14 1/m^2\n"),
            std::string::npos)
      << report;
}

TEST(DiffusionTrapping, ReportAndContinuationLines) {
  DtmState run;
  TrappingFixture& f = run.f;
  const std::vector<double> fitted = {0.158, 0.310, 40.0, 60.0, 2.0, 0.420, 0.6};
  run.unpack(fitted);  // the evaluation with the fitted values, as before the report
  for (int k = 0; k < 7; ++k) f.setFitted(k, fitted[k]);
  const std::string consoleBefore = f.console.text();
  const std::string resultsBefore = f.results.text();

  reportDiffusionTrapping(f.state, f.result(), 0);

  // Numbers count parameters, not groups, so roD is 5 after the two radii. withErrors fills in the
  // error of parameter n at @n@.
  const std::string groups = test::withErrors(
      "sample model: DTM - diffusion trapping model 2 type of defects\n"
      "\n"
      "    1 tauB         0.15800 +/- @1@ ns\n"
      "    2 tauD         0.31000 +/- @2@ ns\n"
      "    3 R(1)          40.00000 +/- @3@ nm\n"
      "    4 R(2)          60.00000 +/- @4@ nm\n"
      "    5 roD         2.00000 +/- @5@ x 10^14 1/m^2\n"
      "    6 tauV         0.42000 +/- @6@ ns\n"
      "    7 KV           0.60000 +/- @7@ 1/ns\n"
      "\n",
      f);
  EXPECT_EQ(f.console.text().substr(consoleBefore.size()),
            groups +
                "grain boundary width: delta = 2.000000\n"
                "positron diffusion coefficient: D+ = 1.500000 cm^2/s\n"
                "positron trapping rate for dislocations: nuD = 1.000000e-04 m^2/s\n"
                "alfa = 0.010667\n"
                "eta = 0.136162\n"
                "\n"
                "mean dislocation density: 0.272325 x 10^14 1/m^2\n");
  // The results file lacks the alfa and eta lines of the console and has a blank at the end of the
  // delta and D+ lines.
  EXPECT_EQ(f.results.text().substr(resultsBefore.size()),
            groups +
                "grain boundary width: delta = 2.000000 \n"
                "positron diffusion coefficient: D+ = 1.500000 cm^2/s \n"
                "positron trapping rate for dislocations: nuD = 1.000000e-04 m^2/s\n"
                "\n"
                "mean dislocation density: 0.272325 x 10^14 1/m^2\n");
  // R was read from one line of mode 0, but its two fitted values differ, so each spectrum gets
  // its own line with mode -1 and the later groups are renumbered. Steps and limits stay as read.
  EXPECT_EQ(f.continuation.text(),
            "2,0\n"
            "1 tauB   0.15800  0.00100  0.10000  0.30000   1\n"
            "2 tauD   0.31000  0.00200  0.20000  0.50000   1\n"
            "3 R  40.00000  1.00000  1.00000 1000.00000  -1\n"
            "4 R  60.00000  1.00000  1.00000 1000.00000  -1\n"
            "5 roD   2.00000  0.10000  0.00000 10.00000   1\n"
            "6 tauV   0.42000  0.00400  0.30000  0.60000   1\n"
            "7 KV   0.60000  0.05000  0.00000  5.00000   1\n"
            "2.000000 ! delta (nm) \n"
            "1.500000 !D+ (cm^2/s) \n"
            "1.000000e-04 nuD (m^2/s)\n");
  EXPECT_DOUBLE_EQ(f.state.dtm.R[1], 60.0);
}

TEST(DiffusionTrapping, ContinuationSectionReadsBackAsTheSameModel) {
  DtmState run;
  const std::vector<double> fitted = {0.158, 0.310, 40.0, 60.0, 2.0, 0.420, 0.6};
  run.unpack(fitted);
  for (int k = 0; k < 7; ++k) run.f.setFitted(k, fitted[k]);
  reportDiffusionTrapping(run.f.state, run.f.result(), 0);

  TrappingFixture again(2);
  again.defineSample(2, run.f.continuation.text());
  const DiffusionTrappingModel& dtm = again.state.dtm;
  EXPECT_EQ(dtm.defectTypeCount, 2);
  // Index 2 is R of spectrum 1. Under mode 0 one start value would serve both spectra, and the
  // fitted R(2) = 60 would be lost.
  EXPECT_EQ(again.state.parameters.mode[2], -1);
  EXPECT_DOUBLE_EQ(dtm.R[0], 40.0);
  EXPECT_DOUBLE_EQ(dtm.R[1], 60.0);
  EXPECT_DOUBLE_EQ(dtm.KV[1], 0.6);
  EXPECT_DOUBLE_EQ(dtm.delta, 2.0);
  EXPECT_DOUBLE_EQ(dtm.diffusionCoefficient, 1.5);
  EXPECT_DOUBLE_EQ(dtm.nuD, 1e-4);
}

}  // namespace
}  // namespace kestor
