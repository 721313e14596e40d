// The chi-square objective evaluated from several threads at once, each with its own scratch,
// gives bit for bit the values of one thread evaluating the same vectors one after another; a
// scratch on the 2-lane vector path gives the values of the widest path to a few ulps.
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "model/chi_square.h"
#include "model/model_evaluator.h"
#include "model_fixture.h"
#include "state/failure.h"

namespace kestor {
namespace {

using test::ModelFixture;

struct Case {
  const char* name;
  int spectra;
  std::string text;  // background, T0 and the model sections
};

const std::string perSpectrumBackground = "1 bcg 10 0 0 100 0\n2 T0 100 0 50 150 1\n";
const std::string twoGaussians = "#RF\n3 2\n3 mu1 0 0 -1 1 1\n4 w1 0.22 0 0 1 0\n5 I1 70 0 0 100 1\n"
                                 "6 mu2 0.03 0 -1 1 1\n7 w2 0.35 0 0 1 1\n"
                                 "#inverse spectrum\n8 Iinv 0.05 0 -1 2 0\n";

const Case cases[] = {
    {"independent sample with complex source and sample components", 3,
     perSpectrumBackground + twoGaussians +
         "#source\n1,1\n9 Is 15 0 0 100 1\n10 taus1 0.38 0 0 5 1\n11 Is1 40 0 0 100 1\n"
         "12 taus1c 0.2 0 0 5 1\n13 taus2c 1.1 0 0 5 0\n14 Iratc2 30 0 0 100 1\n"
         "#sample\n0\n2,1\n15 tau1 0.15 0 0 5 0\n16 I1 60 0 0 100 1\n17 tau2 0.42 0 0 5 1\n"
         "18 I2 20 0 0 100 1\n19 tau1c 0.3 0 0 5 1\n20 tau2c 0.9 0 0 5 1\n21 Irat1 25 0 0 100 0\n"},
    {"simple trapping", 2,
     perSpectrumBackground + twoGaussians + "#source\n1,0\n9 Is 12 0 0 100 1\n10 taus1 0.38 0 0 5 1\n"
         "#sample\n1\n3\n11 tauB 0.16 0 0 1 0\n12 tauD1 0.3 0 0 1 1\n13 KD1 1.5 0 0 10 0\n"
         "14 tauD2 0.45 0 0 1 1\n15 KD2 0.4 0 0 10 1\n"},
    {"diffusion trapping", 2,
     perSpectrumBackground + twoGaussians + "#source\n1,0\n9 Is 12 0 0 100 1\n10 taus1 0.38 0 0 5 1\n"
         "#sample\n2\n2\n11 tb 0.160 0 0.1 0.3 1\n12 td 0.300 0 0.2 0.5 1\n13 R 50 0 1 1000 0\n"
         "15 roD 1.0 0 0 10 1\n16 tv 0.400 0 0.3 0.6 1\n17 kv 0.5 0 0 5 0\n"
         "2.0 ! delta\n1.5 ! D+\n1e-4 ! nuD\n"},
    // Series of some 400 terms, of another length at every vector: each scratch grows its own.
    {"diffusion trapping with long series", 2,
     perSpectrumBackground + twoGaussians + "#source\n1,0\n9 Is 12 0 0 100 1\n10 taus1 0.38 0 0 5 1\n"
         "#sample\n2\n2\n11 tb 0.160 0 0.1 0.3 1\n12 td 0.300 0 0.2 0.5 1\n13 R 2000 0 1 5000 0\n"
         "15 roD 100 0 0 1000 1\n16 tv 0.400 0 0.3 0.6 1\n17 kv 0.5 0 0 5 0\n"
         "2.0 ! delta\n0.1 ! D+\n3e-4 ! nuD\n"},
};

// Vector v: every start value moved by a few percent, differently per parameter and vector.
std::vector<std::vector<double>> parameterVectors(const ParameterTable& table, int count) {
  std::vector<std::vector<double>> vectors;
  for (int v = 0; v < count; ++v) {
    std::vector<double> p(table.value.begin(), table.value.end());
    for (int k = 0; k < table.parameterCount; ++k) p[k] *= 1.0 + 0.01 * ((7 * v + 3 * k) % 5 - 2);
    vectors.push_back(p);
  }
  return vectors;
}

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

struct Values {
  std::vector<std::uint64_t> total;
  std::vector<std::vector<std::uint64_t>> perSpectrum;
};

// Evaluates every vector in the order given, `rounds` times over, keeping the last round's values.
Values evaluateAll(const ChiSquareFcn& objective, const std::vector<std::vector<double>>& vectors,
                   const std::vector<int>& order, int rounds) {
  ChiSquareFcn::Scratch scratch = objective.makeScratch();
  Values values;
  values.total.resize(vectors.size());
  values.perSpectrum.resize(vectors.size());
  for (int round = 0; round < rounds; ++round) {
    for (int v : order) {
      values.total[v] = bits(objective.evaluate(vectors[v].data(), scratch));
      values.perSpectrum[v].clear();
      for (double sum : scratch.spectrumSum) values.perSpectrum[v].push_back(bits(sum));
    }
  }
  return values;
}

TEST(ChiSquareThreads, EveryThreadGetsTheSerialValuesBitForBit) {
  constexpr int vectorCount = 6;
  constexpr int threadCount = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelFixture fx(c.spectra);
    fx.read(c.text);
    for (int s = 0; s < c.spectra; ++s) {
      fx.state.spectra[s].fitFirst = 80 + 10 * s;
      fx.state.spectra[s].fitLast = 390 - 20 * s;
    }
    const ChiSquareFcn objective(fx.state, fx.state.parameters, fx.state, fx.state.out);
    const auto vectors = parameterVectors(fx.state.parameters, vectorCount);
    std::vector<int> forward;
    for (int v = 0; v < vectorCount; ++v) forward.push_back(v);
    const Values serial = evaluateAll(objective, vectors, forward, 1);
    // Different vectors must give different values, or the comparison proves little.
    EXPECT_NE(serial.total[0], serial.total[1]);

    std::vector<Values> results(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
      // Each thread starts at another vector, so that the threads work on different vectors at
      // the same moment.
      std::vector<int> order;
      for (int i = 0; i < vectorCount; ++i) order.push_back((i + t) % vectorCount);
      threads.emplace_back([&, t, order] { results[t] = evaluateAll(objective, vectors, order, 20); });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < threadCount; ++t) {
      EXPECT_EQ(results[t].total, serial.total) << "thread " << t;
      EXPECT_EQ(results[t].perSpectrum, serial.perSpectrum) << "thread " << t;
    }

    // The run's own records give the same values through the model evaluator, but for the late
    // side's recurrence over the channels (a few ulps).
    for (int v = 0; v < vectorCount; ++v) {
      prepareModel(fx.state, vectors[v].data());
      double total = 0.0;
      for (int s = 0; s < c.spectra; ++s) {
        const SpectrumData& spectrum = fx.state.spectra[s];
        double sum = 0.0;
        for (int j = spectrum.fitFirst - 1; j <= spectrum.fitLast - 1; ++j) {
          const double m = evaluateSpectrum(fx.state, s, spectrum.channelTime[j]);
          sum += (spectrum.counts[j] - m) * (spectrum.counts[j] - m) / std::fabs(m);
        }
        total += sum;
      }
      const double objectiveTotal = std::bit_cast<double>(serial.total[v]);
      EXPECT_NEAR(total, objectiveTotal, 1e-13 * objectiveTotal) << "vector " << v;
    }
  }
}

// As the minimiser's probes call it: many evaluations side by side on a pool, each thread with a
// scratch of its own, and each evaluation spreading its spectra over the same pool. A thread that
// waits for the spectra of its evaluation must not start another one with its scratch.
TEST(ChiSquareThreads, SpectraSideBySideGiveTheSerialValuesBitForBit) {
  constexpr int vectorCount = 6;
  constexpr int tasks = 48;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelFixture fx(c.spectra);
    fx.read(c.text);
    const ChiSquareFcn objective(fx.state, fx.state.parameters, fx.state, fx.state.out);
    const auto vectors = parameterVectors(fx.state.parameters, vectorCount);
    std::vector<int> forward;
    for (int v = 0; v < vectorCount; ++v) forward.push_back(v);
    const Values serial = evaluateAll(objective, vectors, forward, 1);

    ChiSquareFcn sideBySide = objective;
    sideBySide.setSpectraSideBySide(true);
    tbb::enumerable_thread_specific<ChiSquareFcn::Scratch> scratches([&] { return sideBySide.makeScratch(); });
    std::vector<Values> results(tasks);
    tbb::task_arena arena(4);
    arena.execute([&] {
      tbb::parallel_for(tbb::blocked_range<int>(0, tasks, 1), [&](const tbb::blocked_range<int>& range) {
        for (int t = range.begin(); t != range.end(); ++t) {
          ChiSquareFcn::Scratch& scratch = scratches.local();
          Values& got = results[t];
          got.total.assign(vectorCount, 0);
          got.perSpectrum.assign(vectorCount, {});
          for (int i = 0; i < vectorCount; ++i) {
            const int v = (i + t) % vectorCount;
            got.total[v] = bits(sideBySide.evaluate(vectors[v].data(), scratch));
            for (double sum : scratch.spectrumSum) got.perSpectrum[v].push_back(bits(sum));
          }
        }
      });
    });
    for (int t = 0; t < tasks; ++t) {
      EXPECT_EQ(results[t].total, serial.total) << "task " << t;
      EXPECT_EQ(results[t].perSpectrum, serial.perSpectrum) << "task " << t;
    }
  }
}

// Two spectra whose fitted ranges lie outside their channels: side by side, the failure named is
// the first one's, as on one thread.
TEST(ChiSquareThreads, SpectraSideBySideFailAsTheFirstFailingSpectrum) {
  const Case& c = cases[0];
  ModelFixture fx(c.spectra);
  fx.read(c.text);
  for (int s : {1, 2}) fx.state.spectra[s].fitLast = static_cast<int>(fx.state.spectra[s].counts.size()) + 5;
  ChiSquareFcn sideBySide(fx.state, fx.state.parameters, fx.state, fx.state.out);
  sideBySide.setSpectraSideBySide(true);
  ChiSquareFcn::Scratch scratch = sideBySide.makeScratch();
  tbb::task_arena arena(4);
  for (int round = 0; round < 20; ++round) {
    std::string message;
    arena.execute([&] {
      try {
        sideBySide.evaluate(fx.state.parameters.value.data(), scratch);
      } catch (const Failure& failure) {
        message = failure.what();
      }
    });
    EXPECT_EQ(message.rfind("spectrum 2:", 0), 0u) << message;
  }
}

// libmvec's 2- and 4-lane exp and erfc differ in a last bit now and then (erfcx is the same on
// both), so the paths agree to a few ulps, not bit for bit.
TEST(ChiSquareVectorPaths, TheTwoLanePathGivesTheValuesOfTheWidestToTwelveDigits) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelFixture fx(c.spectra);
    fx.read(c.text);
    const ChiSquareFcn objective(fx.state, fx.state.parameters, fx.state, fx.state.out);
    ChiSquareFcn::Scratch widest = objective.makeScratch();
    ChiSquareFcn::Scratch narrow = objective.makeScratch();
    narrow.work.path = VectorPath::Sse2;
    for (const std::vector<double>& p : parameterVectors(fx.state.parameters, 4)) {
      const double expected = objective.evaluate(p.data(), widest);
      ASSERT_GT(expected, 0.0);
      EXPECT_NEAR(objective.evaluate(p.data(), narrow) / expected, 1.0, 1e-12);
      for (int s = 0; s < c.spectra; ++s) {
        EXPECT_NEAR(narrow.spectrumSum[s] / widest.spectrumSum[s], 1.0, 1e-12) << "spectrum " << s;
      }
    }
  }
}

}  // namespace
}  // namespace kestor

namespace kestor {
namespace {

struct KeptSumsFixture : ModelFixture {
  KeptSumsFixture() : ModelFixture(cases[0].spectra) {
    read(cases[0].text);
    for (int s = 0; s < cases[0].spectra; ++s) {
      state.spectra[s].fitFirst = 80;
      state.spectra[s].fitLast = 390;
    }
  }
};

// A change of one spectrum's parameter recomputes that spectrum alone; any scratch, whatever it
// evaluated before, gives the values of a fresh one.
TEST(ChiSquareKeptSums, OnlyTheSpectrumWhoseInputsChangedIsRecomputed) {
  KeptSumsFixture fx;
  const ChiSquareFcn objective(fx.state, fx.state.parameters, fx.state, fx.state.out);
  std::vector<double> p(fx.state.parameters.value.begin(), fx.state.parameters.value.end());
  std::vector<double> q = p;
  q[1] += 0.5;  // bcg(2)
  ChiSquareFcn::Scratch used = objective.makeScratch();
  objective.evaluate(p.data(), used);
  // A kept sum marked: it survives only where the spectrum is not recomputed.
  used.computed[0].sum = -1.0;
  used.computed[1].sum = -1.0;
  const double marked = objective.evaluate(q.data(), used);
  EXPECT_EQ(used.spectrumSum[0], -1.0);
  EXPECT_NE(used.spectrumSum[1], -1.0);
  EXPECT_EQ(used.spectrumSum[2], used.computed[2].sum);

  ChiSquareFcn::Scratch fresh = objective.makeScratch();
  const double expected = objective.evaluate(q.data(), fresh);
  ChiSquareFcn::Scratch other = objective.makeScratch();
  objective.evaluate(p.data(), other);
  EXPECT_EQ(bits(objective.evaluate(q.data(), other)), bits(expected));
  EXPECT_EQ(bits(objective.evaluate(p.data(), other)), bits(objective.evaluate(p.data(), fresh)));
  EXPECT_NE(marked, expected);
}

// The Poisson likelihood ratio: 2 sum[m - y + y ln(y / m)], the logarithm left out where y = 0;
// not finite where the model is not positive; a switch of the objective is a change of input.
TEST(ChiSquareKeptSums, PoissonObjectiveIsTheLikelihoodRatio) {
  KeptSumsFixture fx;
  fx.state.spectra[1].counts[100] = 0.0;
  ObjectiveKind kind = ObjectiveKind::Pearson;
  const ChiSquareFcn objective(fx.state, fx.state.parameters, fx.state, fx.state.out, kind);
  std::vector<double> p(fx.state.parameters.value.begin(), fx.state.parameters.value.end());
  ChiSquareFcn::Scratch scratch = objective.makeScratch();
  const double pearson = objective.evaluate(p.data(), scratch);
  kind = ObjectiveKind::Poisson;
  const double poisson = objective.evaluate(p.data(), scratch);
  EXPECT_NE(poisson, pearson);

  prepareModel(fx.state, p.data());
  double expected = 0.0;
  for (int s = 0; s < 3; ++s) {
    const SpectrumData& spectrum = fx.state.spectra[s];
    for (int j = spectrum.fitFirst - 1; j <= spectrum.fitLast - 1; ++j) {
      const double m = evaluateSpectrum(fx.state, s, spectrum.channelTime[j]);
      const double y = spectrum.counts[j];
      expected += 2.0 * (m - y + (y > 0.0 ? y * std::log(y / m) : 0.0));
    }
  }
  EXPECT_NEAR(poisson / expected, 1.0, 1e-12);

  // A background below minus the smallest model value makes the model negative in some channel.
  std::vector<double> negative = p;
  negative[2] = -1e7;  // bcg(3)
  const double f = objective.evaluate(negative.data(), scratch);
  EXPECT_FALSE(std::isfinite(f));
  EXPECT_FALSE(std::isnan(f));
  EXPECT_TRUE(std::isfinite(scratch.spectrumSum[0]));
}

}  // namespace
}  // namespace kestor
