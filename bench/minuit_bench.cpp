// FCN calls of MIGRAD, HESSE and MINOS per reference problem, here and in Minuit2, and the time the
// minimiser itself spends per objective call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// The reference problems and the Minuit2 runner are shared with the tests.
#include "../tests/minuit/minuit2_reference.cpp"
#include "../tests/minuit/minuit_problems.cpp"

namespace {

using kestor::test::FitSummary;
using kestor::test::Problem;

// A correlated quadratic form in 20 parameters: larger matrices, negligible objective cost.
constexpr int kWide = 20;
// A chain of squares in which each parameter is coupled to its right neighbour; the minimum is 0
// at p[i] = 0.1 * i. The matrix of the form has 1 on the diagonal and 0.45 beside it, so it is
// positive definite and the minimum is the only one.
void wideQuadratic(int&, double*, double& f, double* p, int) {
  f = 0.0;
  for (int i = 0; i < kWide; ++i) {
    const double d = p[i] - 0.1 * i;
    // The last parameter has no right neighbour: its cross term is zero and p[kWide] is not read.
    const double next = i + 1 < kWide ? p[i + 1] - 0.1 * (i + 1) : 0.0;
    f += d * d + 0.9 * d * next;
  }
}
Problem wideProblem() {
  Problem p{"Q20", wideQuadratic, {}};
  for (int i = 0; i < kWide; ++i) p.parameters.push_back({std::string("q").append(std::to_string(i)), 0.0, 0.1});
  return p;
}

// Mean wall time of one run, on a clock that never steps back; repeats must be positive.
double secondsOf(const std::function<void()>& work, int repeats) {
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; ++r) work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
}

// Minimiser time per objective call: a full MIGRAD + HESSE + MINOS minus the objective's own time.
void printOverhead(const Problem& problem) {
  FitSummary s;
  // Each repeat overwrites s, so the counts used below are those of the last fit, while the time
  // is the mean of five.
  const double fit = secondsOf([&] { s = kestor::test::runMigradHesseMinos(problem); }, 5);
  const int calls = s.migradCalls + s.hesseCalls + s.minosCalls + 1;
  // The objective is timed at the fitted values. A problem may have at most 50 parameters; the
  // slots behind them stay zero.
  std::vector<double> u(50, 0.0);
  for (size_t k = 0; k < problem.parameters.size(); ++k) u[k] = s.values[k];
  double sink = 0.0;
  int npar = static_cast<int>(problem.parameters.size());
  const double one = secondsOf(
                         [&] {
                           double f = 0.0;
                           // The shifted argument and the sum in sink keep the calls from being
                           // merged or dropped; 20000 shifts add up to only 2e-8.
                           u[0] += 1e-12;
                           problem.fcn(npar, nullptr, f, u.data(), 4);
                           sink += f;
                         },
                         20000);
  benchmark::DoNotOptimize(sink);
  // A fit of 10 ms with 1000 calls takes 10 us a call; with an objective of 4 us, 6 us are left
  // for the minimiser, printed as 6 % of a 100 us objective. Timing noise can push a small result
  // below zero.
  const double overhead = fit / calls - one;
  std::printf("%-6s %7d calls  fit %9.3f ms  objective %8.3f us/call  minimiser %7.3f us/call"
              "  = %5.2f %% of a 100 us objective\n",
              problem.key.c_str(), calls, fit * 1e3, one * 1e6, overhead * 1e6, overhead / 100e-6 * 100.0);
}

void printCallTable() {
  const kestor::test::Minuit2Figures ref =
      kestor::test::runMinuit2Reference(std::string(KESTOR_SOURCE_DIR) + "/tools/minuit_reference.py");
  std::printf("FCN calls (here / Minuit2 with iminuit's defaults%s)\n",
              ref.empty() ? "; Minuit2 not available" : "");
  std::printf("%-6s %17s %17s %17s\n", "", "MIGRAD", "HESSE", "MINOS");
  std::vector<double> ratios;
  for (const Problem& problem : kestor::test::referenceProblems()) {
    const FitSummary s = kestor::test::runMigradHesseMinos(problem);
    auto it = ref.find(problem.key + " default");
    // Without a reference entry the cell shows n/a and ignores `there`, so the zeros passed in
    // that case are not printed.
    auto cell = [&](int here, int there) {
      char text[40];
      if (it == ref.end())
        std::snprintf(text, sizeof text, "%7d /     n/a", here);
      else
        std::snprintf(text, sizeof text, "%7d / %7d", here, there);
      return std::string(text);
    };
    const int m2 = it == ref.end() ? 0 : it->second.migradCalls;
    std::printf("%-6s %17s %17s %17s\n", problem.key.c_str(), cell(s.migradCalls, m2).c_str(),
                cell(s.hesseCalls, it == ref.end() ? 0 : it->second.hesseCalls).c_str(),
                cell(s.minosCalls, it == ref.end() ? 0 : it->second.minosCalls).c_str());
    // Problems without a reference count have m2 = 0 and stay out of the median, which also avoids
    // a division by zero.
    if (m2 > 0) ratios.push_back(static_cast<double>(s.migradCalls) / m2);
  }
  if (!ratios.empty()) {
    std::sort(ratios.begin(), ratios.end());
    const size_t m = ratios.size();
    // Needs the sorted order: five ratios give element 2, eight give the mean of elements 3 and 4.
    const double median = m % 2 ? ratios[m / 2] : 0.5 * (ratios[m / 2 - 1] + ratios[m / 2]);
    std::printf("median MIGRAD calls here / Minuit2: %.3f\n", median);
  }
  std::printf("\nMinimiser overhead\n");
  for (const char* key : {"P3", "P5"}) printOverhead(kestor::test::problemByKey(key));
  printOverhead(wideProblem());
  std::printf("\n");
  // Empties the buffer before the benchmark library starts its own output.
  std::fflush(stdout);
}

void BM_MigradHesseMinos(benchmark::State& state, const Problem& problem) {
  int calls = 0;
  for (auto _ : state) {
    const FitSummary s = kestor::test::runMigradHesseMinos(problem);
    calls = s.migradCalls + s.hesseCalls + s.minosCalls;
    benchmark::DoNotOptimize(s.fmin);
  }
  state.counters["fcn_calls"] = calls;
  // Inverted rate, that is, time divided by calls: 10 iterations of 500 calls in 0.05 s give 10
  // us. The count of the last fit stands for every iteration.
  state.counters["per_call"] =
      benchmark::Counter(static_cast<double>(calls) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before the library reads its flags, so a benchmark filter does not shorten the table.
  printCallTable();
  static const Problem wide = wideProblem();
  for (const Problem& p : kestor::test::referenceProblems())
    benchmark::RegisterBenchmark(("MigradHesseMinos/" + p.key).c_str(), BM_MigradHesseMinos, p);
  benchmark::RegisterBenchmark("MigradHesseMinos/Q20", BM_MigradHesseMinos, wide);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
