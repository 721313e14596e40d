// The model evaluation: the single-component reference, the inverse-spectrum mixing, the component
// selection, the chi-square window, the console line, and the absence of allocations.
#include <gtest/gtest.h>

#include <atomic>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "model/chi_square.h"
#include "model/kernels.h"
#include "model/model_evaluator.h"
#include "model_fixture.h"
#include "state/failure.h"

namespace {
// Atomic: the threads of a test allocate too.
std::atomic<long> allocations{0};
}

// Every allocation of this test program is counted, so that a test can show that the objective
// function allocates nothing.
// GCC 12 pairs the standard allocator's inlined delete with its own operator new and warns of a
// mismatch that is not there: both replacements below use malloc and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace kestor {
namespace {

using test::backgroundAndT0;
using test::ModelFixture;

// Uses the parameter numbers 3 to 5, so callers go on from 6. std::to_string writes six decimals,
// so position and fwhm must not need more; the inverse share is passed as text and inserted
// unchanged.
std::string oneGaussianRf(double position, double fwhm, const std::string& inverse) {
  return "#RF\n3 1\n3 mu " + std::to_string(position) + " 0 -1 1 1\n4 w " + std::to_string(fwhm) +
         " 0 0 1 1\n#inverse spectrum\n5 Iinv " + inverse + " 0 -1 2 1\n";
}

TEST(ModelEvaluation, SingleSampleComponentIsBackgroundPlusOneKernel) {
  ModelFixture fx(1);
  fx.read(std::string(backgroundAndT0) + oneGaussianRf(0.0, 0.25, "0") +
          "#source\n0,0\n#sample\n0\n1,0\n6 tau1 0.4 0 0 1 1\n");
  // The control text gives the full width at half maximum; dividing by 2 sqrt(2 ln 2) = 2.3548
  // gives the standard deviation, here 0.1062 ns.
  const double sigma = 0.25 / 2.3548200450309493;
  // Time zero is channel 100 * 0.025 = 2.5 ns; the second and third points lie half a channel on
  // either side of it.
  for (double x : {1.0, 2.4875, 2.5125, 3.3, 7.0}) {
    // The call leaves its result in the state, so modelValue must be read before the next
    // evaluation overwrites it.
    ModelEvaluator(fx.state, fx.state.parameters.value.data(), x, {});
    // Net area is the total counts less 400 channels of background 10, times the channel width of
    // 0.025 ns.
    const double netArea = (fx.state.spectra[0].totalCounts - 400 * 10.0) * 0.025;
    const double expected = 10.0 + netArea * ExpGaussLeft(x, 2.5, 0.4, sigma, 0.0) / 0.4;
    EXPECT_NEAR(fx.state.modelValue[0], expected, 1e-13 * expected) << "x = " << x;
  }
}

// Source, sample simple and complex components, an RF of two Gaussians with its own positions.
std::string richModel(const std::string& inverse, double secondPosition = 0.03) {
  // Intensities are percentages, and the last component of each group has no line of its own but
  // takes the remainder: the complex source component gets 100 - 40 - 35 = 25, the second Gaussian
  // 30 and the complex sample component 20.
  return std::string(backgroundAndT0) +
         "#RF\n3 2\n3 mu1 0 0 -1 1 1\n4 w1 0.22 0 0 1 1\n5 I1 70 0 0 100 1\n"
         "6 mu2 " + std::to_string(secondPosition) + " 0 -1 1 1\n7 w2 0.35 0 0 1 1\n"
         "#inverse spectrum\n8 Iinv " + inverse + " 0 -1 2 1\n"
         "#source\n2,1\n9 Is 15 0 0 100 1\n10 taus1 0.18 0 0 5 1\n11 Is1 40 0 0 100 1\n"
         "12 taus2 0.45 0 0 5 1\n13 Is2 35 0 0 100 1\n14 taus1c1 0.3 0 0 5 1\n15 taus2c1 2.5 0 0 5 1\n"
         "16 Iratc21 20 0 0 100 1\n"
         "#sample\n0\n1,1\n17 tau1 0.22 0 0 5 1\n18 I1 80 0 0 100 1\n19 tau1c1 0.4 0 0 5 1\n"
         "20 tau2c1 1.8 0 0 5 1\n21 Irat1 10 0 0 100 1\n";
}

// Returns a copy, so two calls on one fixture can stand in the same expression although both write
// to the same state.
double modelAt(ModelFixture& fx, double x) {
  ModelEvaluator(fx.state, fx.state.parameters.value.data(), x, {});
  return fx.state.modelValue[0];
}

// Every decay-Gaussian term added as weight x net area x decay weight / lifetime x kernel, in
// the fixed order (source simple, source complex, sample simple, sample complex; a complex
// component's two decays Gaussian by Gaussian), written out from the control text's values.
// Equality to the last bit: the order of the sums and of the products fixes the rounding.
TEST(ModelEvaluation, TermsAreWeightedAndSummedInTheirFixedOrder) {
  ModelFixture fx(1);
  fx.read(richModel("0.3"));
  const FitState& st = fx.state;
  const double f = 0.15;  // Is
  const double g = 1.0 - f;
  struct Decay {
    double weight, lifetime;
  };
  // Remainders stay written as subtractions because the comparison is bit for bit and 1.0 - 0.70
  // is not the double 0.30. The third entry comes to 0.15 * 0.25 * 0.80 = 0.03 at 0.3 ns and
  // 0.0075 at 2.5 ns; over the whole table the source weights add up to 0.15 and the sample
  // weights to 0.85.
  const std::vector<std::vector<Decay>> components = {
      {{f * 0.40, 0.18}},
      {{f * 0.35, 0.45}},
      {{f * (1.0 - (0.40 + 0.35)) * (1.0 - 0.20), 0.3}, {f * (1.0 - (0.40 + 0.35)) * 0.20, 2.5}},
      {{g * 0.80, 0.22}},
      {{g * (1.0 - 0.80) * (1.0 - 0.10), 0.4}, {g * (1.0 - 0.80) * 0.10, 1.8}},
  };
  const double rfWeight[] = {0.70, 1.0 - 0.70};
  const double rfPosition[] = {0.0, 0.03};
  const double netArea = (st.spectra[0].totalCounts - 400 * 10.0) * 0.025;
  const double t0 = 100 * 0.025;
  // Runs from before time zero, near channel 100, far into the decay, so both flanks of the
  // kernels are covered.
  for (int channel = 80; channel < 240; channel += 3) {
    const double x = st.spectra[0].channelTime[channel];
    ModelEvaluator(fx.state, st.parameters.value.data(), x, {});
    double direct = 0.0;
    double mirror = 0.0;
    for (const std::vector<Decay>& component : components) {
      for (int gaussian = 0; gaussian < 2; ++gaussian) {
        for (const Decay& d : component) {
          const double factor = rfWeight[gaussian] * netArea * d.weight / d.lifetime;
          // Taken from the state and not recomputed from the widths, since a different rounding of
          // sigma would break the exact comparison.
          const double sigma = st.rf.sigma[0][gaussian];
          direct += factor * ExpGaussLeft(x, t0, d.lifetime, sigma, rfPosition[gaussian]);
          mirror += factor * ExpGaussRight(x, t0, d.lifetime, sigma, rfPosition[gaussian]);
        }
      }
    }
    // The direct and mirrored sums are kept apart, mixed once at the end, and the background is
    // added last; mixing term by term would round differently.
    EXPECT_EQ(st.modelValue[0], (1.0 - 0.3) * direct + 0.3 * mirror + 10.0) << "x = " << x;
  }
}

TEST(ModelEvaluation, FullInverseShareMirrorsTheOrdinarySpectrumAboutTimeZero) {
  ModelFixture ordinary(1), inverse(1);
  ordinary.read(richModel("0"));
  inverse.read(richModel("1"));
  for (double d : {-1.0, -0.2, 0.0, 0.05, 0.4, 2.0}) {
    // The mirror axis is time zero at 2.5 ns, so a point d after it in one spectrum matches the
    // point d before it in the other, including the second Gaussian's offset of 0.03.
    const double mirrored = modelAt(inverse, 2.5 + d);
    const double reflected = modelAt(ordinary, 2.5 - d);
    EXPECT_NEAR(mirrored, reflected, 1e-12 * reflected) << "d = " << d;
  }
  // For a single decay the mirrored spectrum rises slowly towards t0 and falls steeply after it.
  EXPECT_GT(modelAt(inverse, 2.0) - 10.0, 20.0 * (modelAt(inverse, 3.0) - 10.0));
}

TEST(ModelEvaluation, HalfInverseShareWithSymmetricRfIsSymmetricAboutTimeZero) {
  ModelFixture fx(1);
  fx.read(richModel("0.5", 0.0));
  for (double d : {0.02, 0.3, 1.7}) {
    // Half a spectrum plus half its mirror image stays the same when the points 2.5 + d and 2.5 -
    // d change places.
    EXPECT_NEAR(modelAt(fx, 2.5 + d), modelAt(fx, 2.5 - d), 1e-12 * modelAt(fx, 2.5 - d)) << "d = " << d;
  }
  // Any other share leaves the decay's asymmetry visible.
  ModelFixture skewed(1);
  skewed.read(richModel("0.4", 0.0));
  EXPECT_GT(std::fabs(modelAt(skewed, 2.8) - modelAt(skewed, 2.2)), 1.0);
}

TEST(ModelEvaluation, SelectedComponentsAddUpToTheFullModel) {
  ModelFixture fx(1);
  fx.read(richModel("0.3"));
  const double* p = fx.state.parameters.value.data();
  // The four fields select a simple source, complex source, simple sample and complex sample
  // component, counted from 1, with 0 for none. These five selectors name each component of
  // richModel once.
  const std::vector<ComponentSelector> selectors = {{1, 0, 0, 0}, {2, 0, 0, 0}, {0, 1, 0, 0},
                                                    {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (double x : {2.3, 2.5, 3.1}) {
    double sum = 0.0;
    for (const ComponentSelector& selector : selectors) {
      ModelEvaluator(fx.state, p, x, selector);
      // Each partial value already includes the background, so it is taken off here and added once
      // below; otherwise the five parts would count it five times.
      sum += fx.state.partialValue[0] - fx.state.bcg[0];
    }
    const double full = modelAt(fx, x);
    EXPECT_NEAR(sum + 10.0, full, 1e-12 * full) << "x = " << x;
  }
}

TEST(ModelEvaluation, SecondSourceComponentAloneIsMixedLikeTheFullModel) {
  ModelFixture fx(1);
  fx.read(std::string(backgroundAndT0) + oneGaussianRf(0.01, 0.25, "0.3") +
          "#source\n2,0\n6 Is 20 0 0 100 1\n7 taus1 0.2 0 0 1 1\n8 Is1 60 0 0 100 1\n"
          "9 taus2 0.5 0 0 1 1\n#sample\n0\n1,0\n10 tau1 0.3 0 0 1 1\n");
  const double x = 2.7;
  ModelEvaluator(fx.state, fx.state.parameters.value.data(), x, {2, 0, 0, 0});
  const double sigma = 0.25 / 2.3548200450309493;
  const double netArea = fx.state.netArea[0];
  // The source share 0.2 times the remainder 1 - 0.6 left to the second source component, 0.08 in
  // total.
  const double weight = 0.2 * 0.4;
  const double direct = netArea * weight / 0.5 * ExpGaussLeft(x, 2.5, 0.5, sigma, 0.01);
  const double mirror = netArea * weight / 0.5 * ExpGaussRight(x, 2.5, 0.5, sigma, 0.01);
  EXPECT_NEAR(fx.state.partialValue[0], 0.7 * direct + 0.3 * mirror + 10.0, 1e-12 * direct);
  // The same call also fills the full model, and the selector must not affect it: the evaluation
  // without a selector gives the same bits.
  const double full = fx.state.modelValue[0];
  EXPECT_EQ(full, modelAt(fx, x));
  EXPECT_GT(full, fx.state.partialValue[0]);
}

TEST(ModelEvaluation, WholeSpectrumOnTheSourceLeavesTheSampleNothing) {
  ModelFixture fx(1);
  fx.read(std::string(backgroundAndT0) + oneGaussianRf(0, 0.25, "0.1") +
          "#source\n1,0\n6 Is 100 0 0 100 1\n7 taus1 0.4 0 0 1 1\n#sample\n0\n1,1\n"
          "8 tau1 0.2 0 0 1 1\n9 I1 50 0 0 100 1\n10 a 0.3 0 0 1 1\n11 b 2 0 0 5 1\n12 r 10 0 0 100 1\n");
  // With the source at 100 % the sample share is 1 - 1 = 0 exactly, so its components leave the
  // bare background without rounding and exact equality holds.
  for (const ComponentSelector& selector : {ComponentSelector{0, 0, 1, 0}, ComponentSelector{0, 0, 0, 1}}) {
    ModelEvaluator(fx.state, fx.state.parameters.value.data(), 2.6, selector);
    EXPECT_EQ(fx.state.partialValue[0], 10.0);
  }
  ModelEvaluator(fx.state, fx.state.parameters.value.data(), 2.6, {1, 0, 0, 0});
  EXPECT_EQ(fx.state.partialValue[0], fx.state.modelValue[0]);
}

TEST(ModelEvaluation, BackgroundModesTakeOneOrNValues) {
  for (int mode : {1, 0, -1}) {
    SCOPED_TRACE(mode);
    ModelFixture fx(3);
    std::string bcg = "1 bcg 10 0 0 100 " + std::to_string(mode) + "\n";
    if (mode == -1) bcg += "1 bcg 11 0 0 100\n1 bcg 12 0 0 100\n";
    fx.read(bcg + "2 T0 100 0 0 200 1\n" + oneGaussianRf(0, 0.2, "0") +
            "#source\n0,0\n#sample\n0\n1,0\n6 tau1 0.3 0 0 1 1\n");
    std::vector<double> p(fx.state.parameters.value.begin(), fx.state.parameters.value.end());
    p[0] = 3.0;
    p[1] = 4.0;
    p[2] = 5.0;
    prepareModel(fx.state, p.data());
    if (mode == 1) {
      EXPECT_EQ(fx.state.bcg, (std::vector<double>{3.0, 3.0, 3.0}));
      EXPECT_DOUBLE_EQ(fx.state.t0[2], 4.0 * 0.025);
    } else {
      EXPECT_EQ(fx.state.bcg, (std::vector<double>{3.0, 4.0, 5.0}));
    }
  }
}

// Three spectra with their own fitted ranges and per-spectrum groups.
std::string threeSpectrumModel() {
  // The last field of a parameter line is its mode: bcg, w1, Iinv and tau1 carry 0 and take a
  // value for each spectrum, while the others carry 1 and are shared.
  return "1 bcg 10 0 0 100 0\n2 T0 100 0 50 150 1\n"
         "#RF\n3 2\n3 mu1 0 0 -1 1 1\n4 w1 0.22 0 0 1 0\n5 I1 70 0 0 100 1\n"
         "6 mu2 0.03 0 -1 1 1\n7 w2 0.35 0 0 1 1\n"
         "#inverse spectrum\n8 Iinv 0.05 0 -1 2 0\n"
         "#source\n1,0\n9 Is 15 0 0 100 1\n10 taus1 0.38 0 0 5 1\n"
         "#sample\n0\n2,0\n11 tau1 0.15 0 0 5 0\n12 I1 60 0 0 100 1\n13 tau2 0.42 0 0 5 1\n";
}

struct ChiSquareFixture : ModelFixture {
  ChiSquareFixture() : ModelFixture(3) {
    read(threeSpectrumModel());
    state.spectra[0].fitFirst = 1;
    state.spectra[0].fitLast = 400;
    state.spectra[1].fitFirst = 90;
    state.spectra[1].fitLast = 310;
    state.spectra[2].fitFirst = 150;
    state.spectra[2].fitLast = 152;
    parameters.assign(state.parameters.value.begin(), state.parameters.value.end());
    parameters[1] = 12.0;  // bcg(2)
    parameters[4] = 0.24;  // w1(2)
    fcn = ChiSquareFcn(state, state.parameters, state, state.out).minimiserFcn();
    clearOutput();
  }
  // The counts are read-only while an objective lives (it keeps each spectrum's sum): a test that
  // changes them evaluates a new one.
  double freshObjective() {
    fcn = ChiSquareFcn(state, state.parameters, state, state.out).minimiserFcn();
    return objective();
  }
  double objective() {
    int count = state.parameters.parameterCount;
    double f = -1.0;
    fcn(count, nullptr, f, parameters.data(), 4);
    return f;
  }
  // The reference: the whole evaluation at every fitted channel, of which only the summed spectrum is
  // used; one sum per spectrum.
  std::vector<double> referenceSums() {
    std::vector<double> sums;
    for (int s = 0; s < 3; ++s) {
      const SpectrumData& spectrum = state.spectra[s];
      double sum = 0.0;
      for (int j = spectrum.fitFirst - 1; j <= spectrum.fitLast - 1; ++j) {
        ModelEvaluator(state, parameters.data(), spectrum.channelTime[j], {});
        const double m = state.modelValue[s];
        sum += std::pow(spectrum.counts[j] - m, 2.0) / std::fabs(m);
      }
      sums.push_back(sum);
    }
    return sums;
  }
  std::vector<double> parameters;
  TMinuit::FcnFunction fcn;
};

TEST(ChiSquare, EqualsTheSumOverFullEvaluationsOfEveryFittedChannel) {
  ChiSquareFixture fx;
  const double f = fx.objective();
  const std::vector<double> sums = fx.referenceSums();
  double total = 0.0;
  for (double sum : sums) total += sum;
  // The objective follows the late side over the channels by a recurrence: a few ulps apart.
  EXPECT_NEAR(f, total, 1e-13 * total);
  const std::string console = fx.console.text();
  double printed[4] = {};
  ASSERT_EQ(
      std::sscanf(console.c_str(), "%lf %lf %lf chisq: %lf", &printed[0], &printed[1], &printed[2], &printed[3]), 4)
      << console;
  for (int s = 0; s < 3; ++s) EXPECT_NEAR(printed[s], sums[s], 1e-13 * sums[s]) << s;
  EXPECT_EQ(console,
            formatText("%18.10lf  %18.10lf  %18.10lf  chisq: %18.10lf\r", printed[0], printed[1], printed[2], f));
}

// Channel times that do not lie one calibration apart cannot follow the late side's recurrence:
// the objective still equals the sum of the model at every channel's own time.
TEST(ChiSquare, ChannelTimesOffTheCalibrationStillGiveTheModelAtEveryTime) {
  ChiSquareFixture fx;
  for (SpectrumData& spectrum : fx.state.spectra) {
    for (std::size_t j = 0; j < spectrum.channelTime.size(); ++j) {
      const double k = static_cast<double>(j);
      spectrum.channelTime[j] = 0.02 * k + 2e-5 * k * k;
    }
  }
  const double f = fx.freshObjective();
  double total = 0.0;
  for (double sum : fx.referenceSums()) total += sum;
  EXPECT_EQ(f, total);
}

TEST(ChiSquare, SumsExactlyTheChannelsOfTheFittedRange) {
  ChiSquareFixture fx;
  const double f = fx.objective();
  std::vector<double>& counts = fx.state.spectra[1].counts;
  // Indices start at 0 and channels at 1, so index 88 is channel 89.
  counts[88] += 500.0;  // channel 89, one before the range
  counts[310] += 500.0;  // channel 311, one after it
  // The net area comes from totalCounts, which is left alone here, so the model does not move and
  // the sum must match exactly.
  EXPECT_EQ(fx.freshObjective(), f);
  counts[89] += 500.0;  // channel 90, the first of the range
  EXPECT_NE(fx.freshObjective(), f);
  // Undoes the first change, so that the next check depends on the last channel alone.
  counts[89] -= 500.0;
  counts[309] += 500.0;  // channel 310, the last of the range
  EXPECT_NE(fx.freshObjective(), f);
}

TEST(ChiSquare, OneSpectrumPrintsOnlyTheTotal) {
  ModelFixture fx(1);
  fx.read(std::string(backgroundAndT0) + oneGaussianRf(0, 0.25, "0") +
          "#source\n0,0\n#sample\n0\n1,0\n6 tau1 0.4 0 0 1 1\n");
  // With the first channel after the last, the loop over indices 100 to 99 never runs.
  fx.state.spectra[0].fitFirst = 101;
  fx.state.spectra[0].fitLast = 100;  // empty: contributes nothing
  fx.clearOutput();
  int count = 0;
  double f = -1.0;
  ChiSquareFcn(fx.state, fx.state.parameters, fx.state, fx.state.out)
      .minimiserFcn()(count, nullptr, f, fx.state.parameters.value.data(), 1);
  EXPECT_EQ(f, 0.0);
  EXPECT_EQ(fx.console.text(), "chisq:       0.0000000000\r");
}

TEST(ChiSquare, FittedRangeOutsideTheSpectrumIsAnError) {
  ChiSquareFixture fx;
  // Changed after the objective was built, so the range has to be checked when it is evaluated;
  // 401 is one past the last channel.
  fx.state.spectra[2].fitLast = 401;
  try {
    fx.objective();
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "spectrum 3: fitted range 150 - 401 lies outside channels 1 - 400");
  }
}

TEST(ChiSquare, AllocatesNothing) {
  ChiSquareFixture fx;
  // This first call lies outside the count, so buffers set up by the first evaluation are not held
  // against the later ones.
  fx.objective();
  const long before = allocations;
  fx.objective();
  // The call above repeats the same parameters and this one changes a value, so neither case may
  // allocate; the component evaluation below is held to the same rule.
  fx.parameters[3] = 0.25;
  fx.objective();
  ModelEvaluator(fx.state, fx.parameters.data(), 2.6, {0, 0, 1, 0});
  EXPECT_EQ(allocations, before);
}

}  // namespace
}  // namespace kestor
