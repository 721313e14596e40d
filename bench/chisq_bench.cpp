// Cost of the chi-square objective on a realistic model: spectra of 1024 channels with about 900
// fitted, an RF of 3 Gaussians, 1 source and 3 sample components, the inverse share free.
// Reports the time per kernel call against a bare loop of as many exp and erfc evaluations, and
// the growth with the number of spectra.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fit/parameter_table.h"
#include "input/control_reader.h"
#include "minuit/TMinuit.h"
#include "model/chi_square.h"
#include "model/kernels.h"
#include "model/model_evaluator.h"
#include "model/model_sections.h"
#include "state/fit_state.h"

namespace {

using namespace kestor;

constexpr int channels = 1024;
constexpr double calibration = 0.0125;
constexpr int fitFirst = 60;
constexpr int fitLast = 960;

const std::string control =
    "1 bcg 50 0.1 0 1000 1\n"
    "2 T0 200 0.01 150 250 0\n"
    "#RF\n3 3\n"
    "3 mu1 0.0 0.001 -0.1 0.1 1\n4 w1 0.22 0.001 0.1 0.4 1\n5 I1 70 1 0 100 1\n"
    "6 mu2 0.03 0.001 -0.1 0.1 1\n7 w2 0.35 0.001 0.1 0.8 1\n8 I2 25 1 0 100 1\n"
    "9 mu3 -0.05 0.001 -0.2 0.1 1\n10 w3 0.6 0.001 0.2 1.5 1\n"
    "#inverse spectrum\n11 Iinv 0.02 0.001 0 0.1 0\n"
    "#source\n1,0\n12 Is 12 0.1 0 30 1\n13 taus1 0.38 0.01 0.1 1 1\n"
    "#sample\n0\n3,0\n14 tau1 0.15 0.001 0.05 0.3 1\n15 I1 60 1 0 100 1\n"
    "16 tau2 0.35 0.001 0.2 0.6 1\n17 I2 30 1 0 100 1\n18 tau3 1.8 0.01 1 5 1\n";

struct BenchFit {
  FitState state;
  TMinuit minuit;
  std::FILE* sink = nullptr;
  std::vector<double> parameters;
  TMinuit::FcnFunction fcn;
  long kernelCallsPerObjective = 0;

  explicit BenchFit(int spectrumCount) {
    sink = std::fopen("/dev/null", "w");
    state.out.console = sink;
    minuit.SetPrintStream(sink);  // the parameter definitions would bury the figures
    state.spectrumCount = spectrumCount;
    state.channelCount = channels;
    state.calibration = calibration;
    state.spectra.resize(spectrumCount);
    for (int s = 0; s < spectrumCount; ++s) {
      SpectrumData& spectrum = state.spectra[s];
      spectrum.counts.resize(channels);
      spectrum.channelTime.resize(channels);
      for (int j = 0; j < channels; ++j) {
        const double t = calibration * (j + 0.5) - 2.5;
        spectrum.channelTime[j] = calibration * (j + 0.5);
        spectrum.counts[j] = 50.0 + (t > -0.5 ? 2.0e5 * std::exp(-std::fabs(t) / (0.3 + 0.01 * s)) : 0.0);
        spectrum.totalCounts += spectrum.counts[j];
      }
      spectrum.fitFirst = fitFirst;
      spectrum.fitLast = fitLast;
    }
    state.modelValue.assign(spectrumCount, 0.0);
    state.partialValue.assign(spectrumCount, 0.0);
    ControlReader reader("bench.ini", control);
    readGroup(state, minuit, reader, "bcg");
    readGroup(state, minuit, reader, "T0");
    readModelSections(state, minuit, reader);
    parameters.assign(state.parameters.value.begin(), state.parameters.value.end());
    prepareModel(state, parameters.data());
    for (int s = 0; s < spectrumCount; ++s) {
      kernelCallsPerObjective += 2L * state.terms.count[s] * (fitLast - fitFirst + 1);
    }
    fcn = ChiSquareFcn(state, state.parameters, state, state.out).minimiserFcn();
  }
  ~BenchFit() { std::fclose(sink); }
};

// The exp and erfc work of one kernel call alone, over the arguments of a real objective.
struct BareInputs {
  std::vector<double> exponent, z;
};

BareInputs bareInputs(const BenchFit& fit) {
  BareInputs in;
  const FitState& st = fit.state;
  for (int s = 0; s < st.spectrumCount; ++s) {
    for (int j = fitFirst - 1; j < fitLast; ++j) {
      const double x = st.spectra[s].channelTime[j];
      for (int i = 0; i < st.terms.count[s]; ++i) {
        const ModelTerm& term = st.terms.bySpectrum[s][i];
        for (double t : {x - st.t0[s] + term.position, st.t0[s] - x + term.position}) {
          const double sigma = term.sigma;
          const double tau = term.lifetime;
          in.exponent.push_back(sigma * sigma / (2.0 * tau * tau) - t / tau);
          in.z.push_back((sigma * sigma / tau - t) / (1.4142135623730951 * sigma));
        }
      }
    }
  }
  return in;
}

double bareLoop(const BareInputs& in) {
  double sum = 0.0;
  const std::size_t n = in.exponent.size();
  const double* e = in.exponent.data();
  const double* z = in.z.data();
  for (std::size_t i = 0; i < n; ++i) sum += std::exp(e[i]) * std::erfc(z[i]);
  return sum;
}

double nowNs() {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Per spectrum count: nanoseconds per objective call and per bare evaluation, measured side by side.
double objectiveNs[9] = {};
double bareNs[9] = {};

// Every iteration times one objective call and then the bare loop over the same arguments, so
// that both see the same load on a shared machine.
void BM_ChiSquare(benchmark::State& bench) {
  const int spectra = static_cast<int>(bench.range(0));
  BenchFit fit(spectra);
  const BareInputs in = bareInputs(fit);
  int count = fit.state.parameters.parameterCount;
  double f = 0.0;
  double objective = 0.0;
  double bare = 0.0;
  for (auto _ : bench) {
    fit.parameters[2] += 1e-9;  // a new parameter vector on every call, as in a fit
    const double start = nowNs();
    fit.fcn(count, nullptr, f, fit.parameters.data(), 4);
    const double middle = nowNs();
    benchmark::DoNotOptimize(bareLoop(in));
    bare += nowNs() - middle;
    objective += middle - start;
    benchmark::DoNotOptimize(f);
  }
  const double perObjective = objective / bench.iterations();
  const double perKernel = perObjective / fit.kernelCallsPerObjective;
  const double perBare = bare / bench.iterations() / in.exponent.size();
  objectiveNs[spectra] = perObjective;
  bareNs[spectra] = perBare;
  bench.counters["kernel_calls"] = static_cast<double>(fit.kernelCallsPerObjective);
  bench.counters["ns_per_kernel"] = perKernel;
  bench.counters["bare_ns"] = perBare;
  bench.counters["vs_bare"] = perKernel / perBare;
  if (objectiveNs[1] > 0.0) {
    bench.counters["vs_1_spectrum"] = perObjective / objectiveNs[1];
    // The same ratio with each time in units of its own bare evaluation: free of load changes
    // between the runs.
    bench.counters["vs_1_spectrum_steady"] = (perObjective / perBare) / (objectiveNs[1] / bareNs[1]);
  }
}
BENCHMARK(BM_ChiSquare)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_BareKernelLoop(benchmark::State& bench) {
  BenchFit fit(2);
  const BareInputs in = bareInputs(fit);
  double elapsed = 0.0;
  for (auto _ : bench) {
    const double start = nowNs();
    benchmark::DoNotOptimize(bareLoop(in));
    elapsed += nowNs() - start;
  }
  bench.counters["evaluations"] = static_cast<double>(in.exponent.size());
  bench.counters["ns_per_eval"] = elapsed / bench.iterations() / in.exponent.size();
}
BENCHMARK(BM_BareKernelLoop)->Unit(benchmark::kMillisecond);

// The kernels called directly over the same terms and channels, without the evaluation around them:
// what the objective would cost with no overhead of its own.
void BM_KernelCallsAlone(benchmark::State& bench) {
  BenchFit fit(2);
  const FitState& st = fit.state;
  double elapsed = 0.0;
  for (auto _ : bench) {
    const double start = nowNs();
    double sum = 0.0;
    for (int s = 0; s < st.spectrumCount; ++s) {
      for (int j = fitFirst - 1; j < fitLast; ++j) {
        const double x = st.spectra[s].channelTime[j];
        for (int i = 0; i < st.terms.count[s]; ++i) {
          const ModelTerm& t = st.terms.bySpectrum[s][i];
          sum += ExpGaussLeft(x, st.t0[s], t.lifetime, t.sigma, t.position);
          sum += ExpGaussRight(x, st.t0[s], t.lifetime, t.sigma, t.position);
        }
      }
    }
    benchmark::DoNotOptimize(sum);
    elapsed += nowNs() - start;
  }
  const double perKernel = elapsed / bench.iterations() / fit.kernelCallsPerObjective;
  bench.counters["ns_per_kernel"] = perKernel;
}
BENCHMARK(BM_KernelCallsAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
