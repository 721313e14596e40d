// The channel means of INTEGRATE: the closed form against quadrature of the kernel over the
// channel, and the objective's batched form against the model at one time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "model/chi_square.h"
#include "model/kernels.h"
#include "model/model_evaluator.h"
#include "channel_reference.h"
#include "model_fixture.h"
#include "state/spectra.h"

namespace kestor {
namespace {

using test::ModelFixture;

// Composite Simpson over [x - h/2, x + h/2] with 4000 panels: far finer than the kernel varies.
double simpsonMean(double x, double h, double tau, double sigma, double p, bool mirrored, bool exactShort) {
  const int panels = 4000;
  const double step = h / panels;
  double sum = 0.0;
  for (int i = 0; i <= panels; ++i) {
    const double at = x - 0.5 * h + i * step;
    const double value = mirrored ? ExpGaussRight(at, 0.0, tau, sigma, p, exactShort)
                                  : ExpGaussLeft(at, 0.0, tau, sigma, p, exactShort);
    sum += (i == 0 || i == panels ? 1.0 : i % 2 ? 4.0 : 2.0) * value;
  }
  return sum * step / 3.0 / h;
}

// Around the peak, on the early side and along the tail; long and short lifetimes, the Gaussian
// of a lifetime below 0.01 ns, the mirrored kernel, wide and narrow channels; the kernel's peak is
// of order 1.
TEST(ChannelIntegrals, ClosedFormEqualsQuadratureOverTheChannel) {
  struct Case {
    double tau, sigma, h, p;
    bool exactShort;
  };
  const Case cases[] = {{0.4, 0.11, 0.05, 0.0, false},  {0.16, 0.11, 0.05, 0.02, false}, {2.5, 0.05, 0.025, 0.0, false},
                        {0.005, 0.1, 0.05, 0.0, false}, {0.005, 0.1, 0.05, 0.0, true},   {0.4, 0.11, 0.005, 0.0, false}};
  for (const Case& c : cases) {
    for (bool mirrored : {false, true}) {
      for (double x : {-0.4, -0.1, 0.0, 0.03, 0.2, 1.0, 3.0}) {
        const double closed = mirrored ? ExpGaussChannelRight(x, 0.0, c.tau, c.sigma, c.p, c.h, c.exactShort)
                                       : ExpGaussChannelLeft(x, 0.0, c.tau, c.sigma, c.p, c.h, c.exactShort);
        const double reference = simpsonMean(x, c.h, c.tau, c.sigma, c.p, mirrored, c.exactShort);
        // Far on the early side (below 1e-80 here) the difference of the edge values loses digits.
        EXPECT_NEAR(closed, reference, 1e-11 * std::fabs(reference) + 1e-80)
            << "tau " << c.tau << " h " << c.h << " x " << x << " mirrored " << mirrored;
      }
    }
  }
}

// Long spectra: 1000 channels of 50 ps and 10000 of 5 ps, each term over all of them at once, the
// sampled channels on either side of every region bound among them; without a negligible and with
// one, below which a channel's value may be left out; on the 2-lane path and, where the processor
// has it, the 4-lane one.
TEST(ChannelIntegrals, ConsecutiveChannelsMatchReferenceMeansToTwelveDigits) {
  const std::vector<test::ChannelReference> groups = test::readChannelReference();
  std::vector<VectorPath> paths = {VectorPath::Sse2};
  if (detectedVectorPath() == VectorPath::Avx2) paths.push_back(VectorPath::Avx2);
  ChannelIntegralWork work;
  int checked = 0;
  double worst = 0.0;
  for (VectorPath path : paths) {
    KernelWork kernelWork;
    kernelWork.path = path;
    for (const test::ChannelReference& group : groups) {
      if (group.kind != "mean") continue;
      std::vector<double> x;
      for (int j = 0; j < group.channels; ++j) x.push_back(channelCentreTime(group.h, j));
      ModelTerm term;
      term.factor = 1.0e5;
      term.lifetime = group.tau;
      term.sigma = group.sigma;
      term.position = group.position;
      for (double negligible : {0.0, 1e-18}) {
        std::vector<double> sum(group.channels, 0.0);
        addChannelIntegrals(x.data(), group.channels, group.h, group.t0, group.mirrored, &term, 1, negligible,
                            kernelWork, work, sum.data());
        for (std::size_t i = 0; i < group.channel.size(); ++i) {
          const double value = sum[group.channel[i]];
          const double reference = term.factor * group.value[i];
          const std::string where = "tau " + std::to_string(group.tau) + " sigma " + std::to_string(group.sigma) +
                                    " h " + std::to_string(group.h) + " mirrored " + std::to_string(group.mirrored) +
                                    " channel " + std::to_string(group.channel[i]) + " negligible " +
                                    std::to_string(negligible);
          // The mean is a difference of edge values, which loses digits where it is far below them:
          // far on the early side (below 1e-30 of the peak) the error is bounded by 1e-40 of the
          // peak instead, or by the negligible, below which a value may be left out.
          if (reference > 1e-30 * term.factor && reference > 1e3 * negligible) {
            EXPECT_LT(std::fabs(value / reference - 1.0), 1e-12)
                << where << " mean " << value << " reference " << reference;
            worst = std::max(worst, std::fabs(value / reference - 1.0));
          } else {
            EXPECT_LE(std::fabs(value - reference), negligible + 1e-40 * term.factor) << where;
          }
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 0);
  RecordProperty("worst_relative_error", std::to_string(worst));
}

// INTEGRATE changes nothing but the model: the objective equals the sum over the fitted channels
// of the one-time model with the channel width, and differs from the centre values' sum.
TEST(ChannelIntegrals, ObjectiveEqualsTheSumOfTheChannelMeans) {
  ModelFixture fx(1);
  fx.read(std::string(test::backgroundAndT0) +
          "#RF\n3 2\n3 mu1 0 0 -1 1 1\n4 w1 0.22 0 0 1 1\n5 I1 70 0 0 100 1\n6 mu2 0.03 0 -1 1 1\n"
          "7 w2 0.35 0 0 1 1\n#inverse spectrum\n8 Iinv 0.2 0 -1 2 1\n#source\n1,0\n9 Is 10 0 0 100 1\n"
          "10 taus1 0.005 0 0 5 1\n#sample\n3\n2,0\n11 tau1 0.2 0 0 5 1\n12 wtau1 0.3 0 0 1 1\n"
          "13 I1 60 0 0 100 1\n14 tau2 1.5 0 0 5 1\n15 wtau2 0 0 0 1 1\n");
  const ChiSquareFcn objective(fx.state, fx.state.parameters, fx.state, fx.state.out);
  ChiSquareFcn::Scratch scratch = objective.makeScratch();
  const double* parameters = fx.state.parameters.value.data();
  const double centre = objective.evaluate(parameters, scratch);
  fx.state.channelIntegrated = true;
  const double integrated = objective.evaluate(parameters, scratch);
  prepareModel(fx.state, parameters);
  double expected = 0.0;
  const SpectrumData& spectrum = fx.state.spectra[0];
  for (int j = 0; j < fx.state.channelCount; ++j) {
    const double m = spectrumModel(fx.state, 0, spectrum.channelTime[j]);
    const double d = spectrum.counts[j] - m;
    expected += d * d / std::fabs(m);
  }
  EXPECT_NEAR(integrated, expected, 1e-11 * expected);
  EXPECT_GT(std::fabs(integrated - centre), 1e-6 * centre);
  fx.state.channelIntegrated = false;
  EXPECT_EQ(objective.evaluate(parameters, scratch), centre);
}

}  // namespace
}  // namespace kestor
