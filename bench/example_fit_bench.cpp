// Wall time of the bundled two-spectrum example: the whole run as the user starts it (batch mode,
// plots and images included), the fit of its three commands without the report, and MIGRAD, HESSE
// and MINOS each on its own.
//
//   build/example_fit_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/run.h"
#include "app/sequence.h"
#include "fit/minimiser_driver.h"
#include "fit/parameter_table.h"
#include "input/control_head.h"
#include "app/member_setup.h"
#include "input/definition.h"
#include "minuit/TMinuit.h"
#include "model/chi_square.h"
#include "model/model_evaluator.h"
#include "state/fit_state.h"

namespace {

// Absolute path built on a source directory fixed at compile time, so the benchmark finds the
// example whatever directory it is started from.
const std::filesystem::path exampleDir = std::filesystem::path(KESTOR_SOURCE_DIR) / "examples/two-spectra";

// Standard output goes to /dev/null while the object lives.
class SilencedStdout {
 public:
  // The descriptor is saved first, then the stream flushed: text buffered before this point still
  // reaches the real output, not /dev/null.
  SilencedStdout() : saved_(dup(1)) {
    std::fflush(stdout);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    close(devNull);
  }
  ~SilencedStdout() {
    // Flushed while descriptor 1 still points at /dev/null, or text left in the buffer would
    // appear on the restored output.
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  // A copy would restore and close the same saved descriptor a second time.
  SilencedStdout(const SilencedStdout&) = delete;
  SilencedStdout& operator=(const SilencedStdout&) = delete;

 private:
  int saved_;
};

// The example read in and its parameters defined, as the run does before the commands; silent.
class ExampleFit {
 public:
  ExampleFit() : devNull_(std::fopen("/dev/null", "w")) {
    const std::filesystem::path here = std::filesystem::current_path();
    // The definition is opened by a relative name, so the process moves into the example for the
    // set-up and returns before the first MIGRAD.
    std::filesystem::current_path(exampleDir);
    state_.out.console = nullptr;
    minuit_.SetPrintStream(devNull_);
    const kestor::Definition definition = kestor::readDefinition("kestor.ini");
    kestor::applySpectrumHead(state_, state_.out, definition);
    state_.lastMember = kestor::prepareSequence(state_);
    kestor::setUpMember(state_, minuit_, definition);
    kestor::installObjective(
        minuit_, kestor::ChiSquareFcn(state_, state_.parameters, state_, state_.out).minimiserFcn());
    std::filesystem::current_path(here);
    // Taken before MIGRAD runs: restart() depends on these being the untouched start values.
    start_ = state_.parameters.value;
    minuit_.mncomd("MIGRAD", status_);
    // Copied for its length, since the loop overwrites only the first parameterCount entries with
    // the fitted values; the errors are dropped.
    minimum_ = start_;
    for (int k = 0; k < state_.parameters.parameterCount; ++k) {
      double error = 0.0;
      minuit_.GetParameter(k, minimum_[k], error);
    }
  }
  ~ExampleFit() { std::fclose(devNull_); }
  ExampleFit(const ExampleFit&) = delete;
  ExampleFit& operator=(const ExampleFit&) = delete;

  // Defines every parameter again, at the start values or at the minimum.
  void restart() { redefineAt(start_); }
  void restartAtMinimum() { redefineAt(minimum_); }
  // Keeps only the status of the latest command, so a caller that cares must read it before
  // sending another.
  void command(const char* word) {
    minuit_.mncomd(word, status_);
  }
  int status() const { return status_; }

 private:
  // The table is only the vehicle here: redefineAll takes the values from it, and the start values
  // go back afterwards, so the table reads the same after either kind of restart.
  void redefineAt(const std::vector<double>& values) {
    state_.parameters.value = values;
    kestor::redefineAll(state_, minuit_);
    state_.parameters.value = start_;
  }

  std::FILE* devNull_;
  kestor::FitState state_;
  TMinuit minuit_;
  std::vector<double> start_;
  std::vector<double> minimum_;
  int status_ = 0;
};

// Built at the first call and shared by the fit benchmarks. Construction includes a whole MIGRAD,
// so callers fetch it before their timed loop. As the state is shared, each benchmark has to
// restart the fit itself and can't rely on what ran before it.
ExampleFit& example() {
  static ExampleFit fit;
  return fit;
}

// Works on a copy in the temporary directory, so that whatever the run writes beside its input
// stays out of the source tree. A copy left by an interrupted run is removed first.
void BM_WholeRun(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestor-example-bench";
  std::filesystem::remove_all(dir);
  std::filesystem::copy(exampleDir, dir);
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::vector<std::string> words = {"kestor", "-b"};
  for (auto _ : state) {
    // Rebuilt in every iteration, so a run that reorders or drops arguments can't affect the next.
    // The closing null follows the convention for main and isn't counted in argc.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int argc = 2;
    int status = 0;
    {
      // The inner scope ends the silence before the status is examined, so the benchmark's own
      // report is printed normally.
      SilencedStdout silenced;
      status = kestor::runProgram(argc, argv.data());
    }
    if (status != 0) state.SkipWithError("the example run failed");
  }
  std::filesystem::current_path(here);
  std::filesystem::remove_all(dir);
}

// Only the restart is untimed; HESSE and MINOS each continue from what the command before them
// left.
void BM_Fit(benchmark::State& state) {
  ExampleFit& fit = example();
  for (auto _ : state) {
    state.PauseTiming();
    fit.restart();
    state.ResumeTiming();
    fit.command("MIGRAD");
    fit.command("HESSE");
    fit.command("MINOS");
  }
}

void BM_Migrad(benchmark::State& state) {
  ExampleFit& fit = example();
  for (auto _ : state) {
    state.PauseTiming();
    fit.restart();
    state.ResumeTiming();
    fit.command("MIGRAD");
    if (fit.status() != 0) state.SkipWithError("MIGRAD failed");
  }
}

// Starting at the stored minimum keeps the cost of MIGRAD out of the figure and gives every
// iteration the same point.
void BM_Hesse(benchmark::State& state) {
  ExampleFit& fit = example();
  for (auto _ : state) {
    state.PauseTiming();
    fit.restartAtMinimum();
    state.ResumeTiming();
    fit.command("HESSE");
  }
}

void BM_Minos(benchmark::State& state) {
  ExampleFit& fit = example();
  for (auto _ : state) {
    state.PauseTiming();
    fit.restartAtMinimum();
    // Run untimed so that MINOS starts with fresh HESSE errors, as it does in the three-command
    // sequence.
    fit.command("HESSE");
    state.ResumeTiming();
    fit.command("MINOS");
    if (fit.status() == 4) state.SkipWithError("MINOS gave up");
  }
}

// Real time is reported because work done on other threads would be missing from the main thread's
// CPU time. The fixed iteration counts keep these slow runs short.
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Fit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Migrad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Hesse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Minos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
