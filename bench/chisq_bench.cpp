// Cost of the chi-square objective on a realistic model: spectra of 1024 channels with about 900
// fitted, an RF of 3 Gaussians, 1 source and 3 sample components, the inverse share free.
// Reports the time per necessary kernel evaluation (channels x terms of non-zero weight, twice
// where the mirrored share is not 0) against a bare vectorised loop of as many exp * erfc
// evaluations in the same run (vs_bare; also on the 2-lane SSE2 path), the growth with the number
// of spectra, and what a whole MIGRAD fit of 8 spectra costs against the same fit of 2 (each
// spectrum with its own background, T0 and RF width), where a probe of one spectrum's parameter
// recomputes that spectrum alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/member_setup.h"
#include "input/control_head.h"
#include "input/definition.h"
#include "minuit/TMinuit.h"
#include "model/chi_square.h"
#include "model/erfcx.h"
#include "model/kernels.h"
#include "model/model_evaluator.h"
#include "model/vector_math.h"
#include "state/fit_state.h"

namespace {

using namespace kestor;

constexpr int channels = 1024;
constexpr double calibration = 0.0125;
constexpr int fitFirst = 60;
constexpr int fitLast = 960;

const std::string head =
    "1 bcg 50 0.1 0 1000 1\n"
    "2 T0 200 0.01 150 250 0\n";
const std::string rfHead =
    "#RF\n3 3\n"
    "3 mu1 0.0 0.001 -0.1 0.1 1\n4 w1 0.22 0.001 0.1 0.4 1\n5 I1 70 1 0 100 1\n";
const std::string rest =
    "6 mu2 0.03 0.001 -0.1 0.1 1\n7 w2 0.35 0.001 0.1 0.8 1\n8 I2 25 1 0 100 1\n"
    "9 mu3 -0.05 0.001 -0.2 0.1 1\n10 w3 0.6 0.001 0.2 1.5 1\n"
    "#inverse spectrum\n11 Iinv 0.02 0.001 0 0.1 0\n"
    "#source\n1,0\n12 Is 12 0.1 0 30 1\n13 taus1 0.38 0.01 0.1 1 1\n"
    "#sample\n0\n3,0\n14 tau1 0.15 0.001 0.05 0.3 1\n15 I1 60 1 0 100 1\n"
    "16 tau2 0.35 0.001 0.2 0.6 1\n17 I2 30 1 0 100 1\n18 tau3 1.8 0.01 1 5 1\n";
const std::string control = head + rfHead + rest;
// The fit: background, T0 and the first RF width per spectrum, the rest shared; start a little
// away from the values the spectra were made with.
const std::string truthControl =
    "1 bcg 50 0.1 0 1000 0\n"
    "2 T0 200 0.01 150 250 0\n"
    "#RF\n3 3\n"
    "3 mu1 0.0 0.001 -0.1 0.1 1\n4 w1 0.22 0.001 0.1 0.4 0\n5 I1 70 1 0 100 1\n" + rest;
const std::string fitControl =
    "1 bcg 48 0.1 0 1000 0\n"
    "2 T0 200.3 0.01 150 250 0\n"
    "#RF\n3 3\n"
    "3 mu1 0.0 0.001 -0.1 0.1 1\n4 w1 0.23 0.001 0.1 0.4 0\n5 I1 70 1 0 100 1\n" + rest;

// A whole control file: the spectrum section of `spectrumCount` spectra, then the parameter lines.
std::string controlText(int spectrumCount, const std::string& parameters) {
  // Built piece by piece: GCC 12 warns falsely on a literal + std::string here.
  std::string text = "#bench\n";
  text += std::to_string(spectrumCount);
  text += ",0\n";
  for (int s = 0; s < spectrumCount; ++s) text += formatText("s%d.dat\n", s + 1);
  text += formatText("%d\n", channels);
  for (int s = 0; s < spectrumCount; ++s) text += formatText("%d,%d\n", fitFirst, fitLast);
  text += formatText("#calibration (ns)\n%.17g\n#parameters\n#bcg\n", calibration);
  return text + parameters;
}

struct BenchFit {
  FitState state;
  TMinuit minuit;
  std::FILE* sink = nullptr;
  std::vector<double> parameters;
  TMinuit::FcnFunction fcn;
  long kernelCallsPerObjective = 0;

  explicit BenchFit(int spectrumCount, const std::string& text = control) {
    sink = std::fopen("/dev/null", "w");
    state.out.console = sink;
    minuit.SetPrintStream(sink);  // the parameter definitions would bury the figures
    const Definition definition = parseDefinition("bench.ini", controlText(spectrumCount, text), false);
    applySpectrumHead(state, state.out, definition);
    MemberSetup setup;
    setup.loadSpectra = [](FitState& st) {
      for (int s = 0; s < st.spectrumCount; ++s) {
        SpectrumData& spectrum = st.spectra[s];
        for (int j = 0; j < channels; ++j) {
          spectrum.channelTime[j] = channelCentreTime(calibration, j);
          const double t = spectrum.channelTime[j] - 2.5;
          spectrum.counts[j] = 50.0 + (t > -0.5 ? 2.0e5 * std::exp(-std::fabs(t) / (0.3 + 0.01 * s)) : 0.0);
          spectrum.totalCounts += spectrum.counts[j];
        }
      }
    };
    setUpMember(state, minuit, definition, setup);
    parameters.assign(state.parameters.value.begin(), state.parameters.value.end());
    prepareModel(state, parameters.data());
    for (int s = 0; s < spectrumCount; ++s) {
      const int sides = state.invFraction[s] != 0.0 ? 2 : 1;
      for (int i = 0; i < state.terms.count[s]; ++i) {
        if (state.terms.bySpectrum[s][i].factor != 0.0) kernelCallsPerObjective += sides * (fitLast - fitFirst + 1);
      }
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
        if (term.factor == 0.0) continue;
        const int sides = st.invFraction[s] != 0.0 ? 2 : 1;
        const double times[2] = {x - st.t0[s] + term.position, st.t0[s] - x + term.position};
        for (int side = 0; side < sides; ++side) {
          const double t = times[side];
          const double sigma = term.sigma;
          const double tau = term.lifetime;
          // Held where both functions are finite and normal: the library's fast path, the limit.
          in.exponent.push_back(std::clamp(sigma * sigma / (2.0 * tau * tau) - t / tau, -700.0, 0.0));
          in.z.push_back(std::clamp((sigma * sigma / tau - t) / (1.4142135623730951 * sigma), -26.0, 26.0));
        }
      }
    }
  }
  return in;
}

// The vectorised limit: exp * erfc from the same vector library, nothing around it but the sum.
double bareLoop(const BareInputs& in, std::vector<double>& out,
                VectorPath path = detectedVectorPath()) {
  const int n = static_cast<int>(in.exponent.size());
  vectorExpErfc(in.exponent.data(), in.z.data(), n, out.data(), path);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += out[i];
  return sum;
}

// The same arguments through the scalar glibc functions, for scale.
double scalarLoop(const BareInputs& in) {
  double sum = 0.0;
  const std::size_t n = in.exponent.size();
  for (std::size_t i = 0; i < n; ++i) sum += std::exp(in.exponent[i]) * std::erfc(in.z[i]);
  return sum;
}

// The region-aware limit: the same model and chi-square written by hand for this bench's model
// alone (lifetimes above 0.01 ns, consecutive channels), with nothing the program's kernel does
// for its bits or for other inputs. Each region's channel bounds come straight from the times
// (z is linear in t), the early side takes exp and erfcx of the channels whose Gaussian exponent
// is below the negligible's, the late side that needs erfc takes exp * erfc, and the late side
// where erfc is 2 takes a table of powers of exp(-h / tau) built by multiplication, times an
// exp at every 64th channel.
struct LimitRoom {
  std::vector<double> exponent, z, first, second, direct, mirror, power, anchor;
  VectorPath path = detectedVectorPath();
};

int channelBound(double value, int n) {
  return static_cast<int>(std::clamp(std::ceil(value), 0.0, static_cast<double>(n)));
}

void limitTerm(const double* x, int n, double h, double t0, bool mirrored, const ModelTerm& term, double negligible,
               LimitRoom& room, double* sum) {
  constexpr double rootTwo = 1.4142135623730951;
  const double tau = term.lifetime;
  const double sigma = term.sigma;
  const double factor = term.factor;
  const double peakShift = sigma * sigma / tau;
  const double offset = 0.5 * peakShift / tau;
  const double lateFrom = peakShift + 6.0 * rootTwo * sigma;
  const double keep = sigma * std::sqrt(std::min(1500.0, 2.0 * std::log(factor / negligible)));
  // t(j) = start + direction h j.
  const double start = mirrored ? t0 - x[0] + term.position : x[0] - t0 + term.position;
  const double direction = mirrored ? -1.0 : 1.0;
  auto timeAt = [&](int j) { return start + direction * h * j; };
  // The channels where t >= bound (ordinary) or t <= bound (mirrored) begin at this index.
  auto from = [&](double bound) { return channelBound((bound - start) / (direction * h), n); };
  int earlyFirst, earlyEnd, erfcFirst, erfcEnd, lateFirst, lateEnd;
  if (!mirrored) {
    earlyFirst = from(-keep);
    earlyEnd = std::min(from(peakShift), from(keep));
    erfcFirst = from(peakShift);
    erfcEnd = from(lateFrom);
    lateFirst = erfcEnd;
    lateEnd = n;
  } else {
    lateFirst = 0;
    lateEnd = from(lateFrom);
    erfcFirst = lateEnd;
    erfcEnd = from(peakShift);
    earlyFirst = std::max(erfcEnd, from(keep));
    earlyEnd = from(-keep);
  }
  double* exponent = room.exponent.data();
  double* z = room.z.data();
  double* first = room.first.data();
  double* second = room.second.data();
  const int early = std::max(0, earlyEnd - earlyFirst);
  for (int k = 0; k < early; ++k) {
    const double t = timeAt(earlyFirst + k);
    exponent[k] = -0.5 * (t * t) / (sigma * sigma);
    z[k] = (peakShift - t) / (rootTwo * sigma);
  }
  vectorExp(exponent, early, first, room.path);
  erfcxNonNegativeArray(z, early, second, room.path);
  for (int k = 0; k < early; ++k) sum[earlyFirst + k] += factor * 0.5 * first[k] * second[k];
  const int erfc = std::max(0, erfcEnd - erfcFirst);
  for (int k = 0; k < erfc; ++k) {
    const double t = timeAt(erfcFirst + k);
    exponent[k] = offset - t / tau;
    z[k] = (peakShift - t) / (rootTwo * sigma);
  }
  vectorExpErfc(exponent, z, erfc, first, room.path);
  for (int k = 0; k < erfc; ++k) sum[erfcFirst + k] += factor * 0.5 * first[k];
  const int late = lateEnd - lateFirst;
  if (late <= 0) return;
  constexpr int block = 64;
  double* power = room.power.data();
  const double ratio = std::exp(-h / tau);
  power[0] = 1.0;
  for (int k = 1; k < block; ++k) power[k] = power[k - 1] * ratio;
  const int blocks = (late + block - 1) / block;
  // Each block's anchor is its earliest time, the block's largest value.
  for (int m = 0; m < blocks; ++m) {
    exponent[m] = offset - timeAt(mirrored ? lateEnd - 1 - m * block : lateFirst + m * block) / tau;
  }
  double* anchor = room.anchor.data();
  vectorExp(exponent, blocks, anchor, room.path);
  for (int m = 0; m < blocks; ++m) {
    const double scaled = factor * anchor[m];
    if (!mirrored) {
      const int low = lateFirst + m * block;
      const int count = std::min(block, lateEnd - low);
      for (int k = 0; k < count; ++k) sum[low + k] += scaled * power[k];
    } else {
      const int high = lateEnd - 1 - m * block;
      const int count = std::min(block, high - lateFirst + 1);
      for (int k = 0; k < count; ++k) sum[high - k] += scaled * power[k];
    }
  }
}

// The objective's work for every spectrum of the fit at its prepared terms; returns the chi-square.
double regionAwareLimit(const BenchFit& fit, LimitRoom& room) {
  const FitState& st = fit.state;
  const int n = fitLast - fitFirst + 1;
  for (std::vector<double>* v : {&room.exponent, &room.z, &room.first, &room.second, &room.direct, &room.mirror,
                                 &room.power, &room.anchor}) {
    v->resize(static_cast<std::size_t>(std::max(n, 64)));
  }
  double chiSquare = 0.0;
  for (int s = 0; s < st.spectrumCount; ++s) {
    const double* x = st.spectra[s].channelTime.data() + fitFirst - 1;
    const double* y = st.spectra[s].counts.data() + fitFirst - 1;
    const double bcg = st.bcg[s];
    const double inverse = st.invFraction[s];
    const double negligible = bcg * 5.421010862427522e-20;
    std::fill(room.direct.begin(), room.direct.end(), 0.0);
    std::fill(room.mirror.begin(), room.mirror.end(), 0.0);
    for (int i = 0; i < st.terms.count[s]; ++i) {
      const ModelTerm& term = st.terms.bySpectrum[s][i];
      if (term.factor == 0.0) continue;
      limitTerm(x, n, calibration, st.t0[s], false, term, negligible, room, room.direct.data());
      if (inverse != 0.0) limitTerm(x, n, calibration, st.t0[s], true, term, negligible, room, room.mirror.data());
    }
    for (int j = 0; j < n; ++j) {
      const double m = (1.0 - inverse) * room.direct[j] + inverse * room.mirror[j] + bcg;
      const double d = y[j] - m;
      chiSquare += d * d / std::fabs(m);
    }
  }
  return chiSquare;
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
  std::vector<double> out(in.exponent.size());
  int count = fit.state.parameters.parameterCount;
  double f = 0.0;
  double objective = 0.0;
  double bare = 0.0;
  double limit = 0.0;
  LimitRoom room;
  // The limit's model is the objective's to 1e-10, or the comparison would say little.
  fit.fcn(count, nullptr, f, fit.parameters.data(), 4);
  prepareModel(fit.state, fit.parameters.data());
  const double limitValue = regionAwareLimit(fit, room);
  if (!(std::fabs(limitValue - f) <= 1e-10 * f)) {
    bench.SkipWithError(("the limit's chi-square " + std::to_string(limitValue) + " is not the objective's " +
                         std::to_string(f)).c_str());
    return;
  }
  for (auto _ : bench) {
    // A new value of a lifetime every spectrum shares: every spectrum is recomputed.
    fit.parameters[count - 1] += 1e-9;
    const double start = nowNs();
    fit.fcn(count, nullptr, f, fit.parameters.data(), 4);
    const double middle = nowNs();
    benchmark::DoNotOptimize(bareLoop(in, out));
    const double late = nowNs();
    benchmark::DoNotOptimize(regionAwareLimit(fit, room));
    limit += nowNs() - late;
    bare += late - middle;
    objective += middle - start;
    benchmark::DoNotOptimize(f);
  }
  const double perObjective = objective / bench.iterations();
  const double perKernel = perObjective / fit.kernelCallsPerObjective;
  const double perBare = bare / bench.iterations() / in.exponent.size();
  objectiveNs[spectra] = perObjective;
  bareNs[spectra] = perBare;
  bench.counters["necessary_evals"] = static_cast<double>(fit.kernelCallsPerObjective);
  bench.counters["ns_per_eval"] = perKernel;
  bench.counters["bare_ns"] = perBare;
  bench.counters["vs_bare"] = perKernel / perBare;
  bench.counters["limit_ns"] = limit / bench.iterations() / fit.kernelCallsPerObjective;
  bench.counters["vs_limit"] = objective / limit;
  if (objectiveNs[1] > 0.0) {
    bench.counters["vs_1_spectrum"] = perObjective / objectiveNs[1];
    // The same ratio with each time in units of its own bare evaluation: free of load changes
    // between the runs.
    bench.counters["vs_1_spectrum_steady"] = (perObjective / perBare) / (objectiveNs[1] / bareNs[1]);
  }
}
BENCHMARK(BM_ChiSquare)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// One spectrum's objective with the channel means (INTEGRATE) against the centre values, the two
// timed in turn; integrated_vs_centre is the ratio of their times.
void BM_ChiSquareIntegrated(benchmark::State& bench) {
  BenchFit fit(1);
  int count = fit.state.parameters.parameterCount;
  double f = 0.0;
  double centre = 0.0;
  double integrated = 0.0;
  for (auto _ : bench) {
    fit.parameters[count - 1] += 1e-9;
    fit.state.channelIntegrated = false;
    const double start = nowNs();
    fit.fcn(count, nullptr, f, fit.parameters.data(), 4);
    const double middle = nowNs();
    fit.state.channelIntegrated = true;
    fit.fcn(count, nullptr, f, fit.parameters.data(), 4);
    integrated += nowNs() - middle;
    centre += middle - start;
    benchmark::DoNotOptimize(f);
  }
  bench.counters["centre_ms"] = centre / bench.iterations() * 1e-6;
  bench.counters["integrated_ms"] = integrated / bench.iterations() * 1e-6;
  bench.counters["integrated_vs_centre"] = integrated / centre;
}
BENCHMARK(BM_ChiSquareIntegrated)->Unit(benchmark::kMillisecond);

// The same on the 2-lane SSE2 path, which processors without AVX2 take: the objective through a
// scratch set to that path, against the bare loop and the region-aware limit on it.
void BM_ChiSquareTwoLanes(benchmark::State& bench) {
  BenchFit fit(2);
  const BareInputs in = bareInputs(fit);
  std::vector<double> out(in.exponent.size());
  const ChiSquareFcn objective(fit.state, fit.state.parameters, fit.state, fit.state.out);
  ChiSquareFcn::Scratch scratch = objective.makeScratch();
  scratch.work.path = VectorPath::Sse2;
  const int count = fit.state.parameters.parameterCount;
  double objectiveTime = 0.0;
  double bare = 0.0;
  double limit = 0.0;
  LimitRoom room;
  room.path = VectorPath::Sse2;
  prepareModel(fit.state, fit.parameters.data());
  for (auto _ : bench) {
    fit.parameters[count - 1] += 1e-9;
    const double start = nowNs();
    benchmark::DoNotOptimize(objective.evaluate(fit.parameters.data(), scratch));
    const double middle = nowNs();
    benchmark::DoNotOptimize(bareLoop(in, out, VectorPath::Sse2));
    const double late = nowNs();
    benchmark::DoNotOptimize(regionAwareLimit(fit, room));
    limit += nowNs() - late;
    bare += late - middle;
    objectiveTime += middle - start;
  }
  const double perKernel = objectiveTime / bench.iterations() / fit.kernelCallsPerObjective;
  const double perBare = bare / bench.iterations() / in.exponent.size();
  bench.counters["ns_per_eval"] = perKernel;
  bench.counters["bare_ns"] = perBare;
  bench.counters["vs_bare"] = perKernel / perBare;
  bench.counters["vs_limit"] = objectiveTime / limit;
}
BENCHMARK(BM_ChiSquareTwoLanes)->Unit(benchmark::kMillisecond);

void BM_BareKernelLoop(benchmark::State& bench) {
  BenchFit fit(2);
  const BareInputs in = bareInputs(fit);
  std::vector<double> out(in.exponent.size());
  double vectorised = 0.0;
  double scalar = 0.0;
  for (auto _ : bench) {
    const double start = nowNs();
    benchmark::DoNotOptimize(bareLoop(in, out));
    const double middle = nowNs();
    benchmark::DoNotOptimize(scalarLoop(in));
    scalar += nowNs() - middle;
    vectorised += middle - start;
  }
  bench.counters["evaluations"] = static_cast<double>(in.exponent.size());
  bench.counters["ns_per_eval"] = vectorised / bench.iterations() / in.exponent.size();
  bench.counters["scalar_vs_vector"] = scalar / vectorised;
  bench.counters["avx2"] = kernelUsesAvx2() ? 1 : 0;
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

// One MIGRAD from the same start: milliseconds and objective calls.
struct FitCost {
  double ms = 0.0;
  double calls = 0.0;
};

// MIGRAD alone, or MIGRAD then HESSE, of `spectra` spectra; `blocks` false makes HESSE compute the
// mixed derivatives of parameters of different spectra too, as it did before it knew they are zero.
FitCost migrad(int spectra, bool hesse = false, bool blocks = true) {
  // Spectra of the model itself (no noise), so that the fit has a true minimum to find.
  BenchFit truth(spectra, truthControl);
  BenchFit fit(spectra, fitControl);
  for (int s = 0; s < spectra; ++s) {
    SpectrumData& spectrum = fit.state.spectra[s];
    spectrum.totalCounts = 0.0;
    for (int j = 0; j < channels; ++j) {
      spectrum.counts[j] = std::round(evaluateSpectrum(truth.state, s, spectrum.channelTime[j]));
      spectrum.totalCounts += spectrum.counts[j];
    }
  }
  long calls = 0;
  TMinuit::FcnFunction fcn = fit.fcn;
  fit.minuit.SetFCN([&](int& n, double* g, double& f, double* p, int flag) {
    ++calls;
    fcn(n, g, f, p, flag);
  });
  if (!blocks) {
    for (int k = 0; k < fit.state.parameters.parameterCount; ++k) fit.minuit.SetParameterBlock(k, -1);
  }
  int status = 0;
  const double start = nowNs();
  fit.minuit.mncomd("MIGRAD", status);
  if (hesse) fit.minuit.mncomd("HESSE", status);
  return {(nowNs() - start) * 1e-6, static_cast<double>(calls)};
}

// Two and eight spectra, one after the other in every iteration so that both see the same load.
void BM_FitGrowth(benchmark::State& bench) {
  double two = 0.0, eight = 0.0, callsTwo = 0.0, callsEight = 0.0;
  for (auto _ : bench) {
    const FitCost a = migrad(2);
    const FitCost b = migrad(8);
    two += a.ms;
    eight += b.ms;
    callsTwo = a.calls;
    callsEight = b.calls;
  }
  bench.counters["ms_2_spectra"] = two / bench.iterations();
  bench.counters["ms_8_spectra"] = eight / bench.iterations();
  bench.counters["calls_2"] = callsTwo;
  bench.counters["calls_8"] = callsEight;
  bench.counters["8_vs_2"] = eight / two;
}
BENCHMARK(BM_FitGrowth)->Unit(benchmark::kMillisecond)->Iterations(3);

// MIGRAD + HESSE of 32 spectra against 2, on the thread the benchmark runs on, HESSE with the
// spectra's blocks and without them, side by side in every iteration.
void BM_HesseBlocks(benchmark::State& bench) {
  double two = 0.0, blocked = 0.0, full = 0.0, callsBlocked = 0.0, callsFull = 0.0;
  for (auto _ : bench) {
    two += migrad(2, true).ms;
    const FitCost b = migrad(32, true);
    const FitCost f = migrad(32, true, false);
    blocked += b.ms;
    full += f.ms;
    callsBlocked = b.calls;
    callsFull = f.calls;
  }
  bench.counters["ms_2_spectra"] = two / bench.iterations();
  bench.counters["ms_32_blocks"] = blocked / bench.iterations();
  bench.counters["ms_32_full"] = full / bench.iterations();
  bench.counters["calls_32_blocks"] = callsBlocked;
  bench.counters["calls_32_full"] = callsFull;
  bench.counters["32_vs_2"] = blocked / two;
  bench.counters["full_vs_blocks"] = full / blocked;
}
BENCHMARK(BM_HesseBlocks)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
