// Cost of one ExpGaussLeft call over a realistic mix of lifetimes, widths and channel times,
// beside a bare loop of one exp and one erfc per call on the same arguments.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "model/erfcx.h"
#include "model/kernels.h"

namespace {

constexpr int kChannels = 1024;
constexpr double kChannelWidth = 0.025;  // ns per channel
constexpr double kTimeZero = 5.0;        // ns, about channel 200
constexpr double kPosition = 0.01;       // ns

struct Term {
  double tau, sigma;
};
// Lifetimes 0.1 .. 2 ns against Gaussian widths 0.05 .. 0.15 ns.
const Term kTerms[] = {{0.1, 0.05}, {0.16, 0.08}, {0.25, 0.1}, {0.4, 0.12},
                       {0.8, 0.15}, {1.2, 0.06}, {1.6, 0.11}, {2.0, 0.14}};
constexpr int kCallsPerPass = kChannels * static_cast<int>(sizeof(kTerms) / sizeof(kTerms[0]));

double channelTime(int channel) { return (channel + 0.5) * kChannelWidth; }

void setCallCounters(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kCallsPerPass);
  state.counters["time_per_call"] = benchmark::Counter(
      static_cast<double>(kCallsPerPass), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ExpGaussLeft(benchmark::State& state) {
  for (auto _ : state) {
    double sum = 0.0;
    for (const Term& term : kTerms) {
      for (int channel = 0; channel < kChannels; ++channel) {
        sum += kestor::ExpGaussLeft(channelTime(channel), kTimeZero, term.tau, term.sigma, kPosition);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  setCallCounters(state);
}
BENCHMARK(BM_ExpGaussLeft);

// The same arguments the kernel sees: its exponent and erfc argument, computed beforehand.
void BM_BareExpErfc(benchmark::State& state) {
  std::vector<double> exponents;
  std::vector<double> arguments;
  for (const Term& term : kTerms) {
    for (int channel = 0; channel < kChannels; ++channel) {
      const double t = channelTime(channel) - kTimeZero + kPosition;
      exponents.push_back(term.sigma * term.sigma / (2.0 * term.tau * term.tau) - t / term.tau);
      arguments.push_back((term.sigma * term.sigma / term.tau - t) / (std::sqrt(2.0) * term.sigma));
    }
  }
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kCallsPerPass; ++i) sum += std::exp(exponents[i]) * std::erfc(arguments[i]);
    benchmark::DoNotOptimize(sum);
  }
  setCallCounters(state);
}
BENCHMARK(BM_BareExpErfc);

// The scaled complementary error function alone, over the arguments of the early side.
void BM_Erfcx(benchmark::State& state) {
  std::vector<double> arguments;
  for (int i = 0; i < kCallsPerPass; ++i) arguments.push_back(0.01 * i);
  for (auto _ : state) {
    double sum = 0.0;
    for (double z : arguments) sum += kestor::erfcx(z);
    benchmark::DoNotOptimize(sum);
  }
  setCallCounters(state);
}
BENCHMARK(BM_Erfcx);

}  // namespace

BENCHMARK_MAIN();
