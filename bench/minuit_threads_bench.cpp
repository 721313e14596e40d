// MIGRAD + HESSE + MINOS of a 20-parameter fit whose objective costs about 100 us, on one thread and on every
// available core, side by side: the speed-up of the threaded derivatives and MINOS searches.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "minuit/TMinuit.h"

namespace {

constexpr int kParameters = 20;
constexpr int kPoints = 300;

// A least-squares fit of kParameters damped cosines to a synthetic curve, with a quartic term that keeps it
// non-linear; the basis is evaluated on every call, which gives the objective its cost.
void dampedCosines(int&, double*, double& f, double* p, int) {
  f = 0.0;
  for (int t = 0; t < kPoints; ++t) {
    double model = 0.0, truth = 0.0;
    for (int i = 0; i < kParameters; ++i) {
      const double basis = std::cos(0.037 * (i + 1) * t) * std::exp(-0.002 * i * t);
      model += p[i] * basis;
      truth += (1.0 + 0.1 * i) * basis;
    }
    const double r = (truth + 0.05 * std::sin(1.7 * t) - model) / 0.1;
    f += r * r;
  }
  for (int i = 0; i < kParameters; ++i) f += 0.01 * p[i] * p[i] * p[i] * p[i];
}

constexpr const char* kCommands[] = {"MIGRAD", "HESSE", "MINOS"};

struct Run {
  double seconds;
  double commandSeconds[3];
  int calls;
  std::string printout;
};

Run fit(int threads) {
  std::FILE* sink = std::tmpfile();
  TMinuit minuit;
  minuit.SetPrintStream(sink);
  minuit.SetConcurrentFCN(dampedCosines);
  minuit.SetThreads(threads);
  int ierflg = 0;
  for (int i = 0; i < kParameters; ++i)
    minuit.mnparm(i, std::string("c").append(std::to_string(i + 1)), 0.5, 0.1, 0, 0, ierflg);
  Run run{0.0, {}, 0, {}};
  for (int k = 0; k < 3; ++k) {
    const auto start = std::chrono::steady_clock::now();
    minuit.Command(kCommands[k]);
    run.commandSeconds[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.seconds += run.commandSeconds[k];
  }
  run.calls = minuit.GetNumCalls();
  const long size = std::ftell(sink);
  run.printout.resize(static_cast<size_t>(std::max(0L, size)));
  std::rewind(sink);
  run.printout.resize(std::fread(run.printout.data(), 1, run.printout.size(), sink));
  std::fclose(sink);
  return run;
}

double objectiveMicroseconds() {
  double p[kParameters];
  std::fill(p, p + kParameters, 0.5);
  int npar = kParameters;
  double f = 0.0, total = 0.0;
  const int repeats = 2000;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; ++r) {
    p[0] += 1e-9;
    dampedCosines(npar, nullptr, f, p, 4);
    total += f;
  }
  const double us = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats * 1e6;
  std::fprintf(stderr, "%s", total == 0.0 ? " " : "");  // keeps the loop
  return us;
}

}  // namespace

int main() {
  const int cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("objective: %d parameters, %.1f us a call\n", kParameters, objectiveMicroseconds());
  fit(1);  // warm-up
  const Run one = fit(1);
  const Run many = fit(cores);
  std::printf("%-24s %12s %12s %9s\n", "", "1 thread", "threads", "speed-up");
  for (int k = 0; k < 3; ++k)
    std::printf("%-24s %9.1f ms %9.1f ms %8.2fx\n", kCommands[k], one.commandSeconds[k] * 1e3,
                many.commandSeconds[k] * 1e3, one.commandSeconds[k] / many.commandSeconds[k]);
  std::printf("%-24s %9.1f ms %9.1f ms %8.2fx\n", "MIGRAD + HESSE + MINOS", one.seconds * 1e3, many.seconds * 1e3,
              one.seconds / many.seconds);
  std::printf("threads: %d; calls %d and %d; printout identical: %s\n", cores, one.calls, many.calls,
              one.printout == many.printout ? "yes" : "NO");
  return one.printout == many.printout && one.calls == many.calls ? 0 : 1;
}
