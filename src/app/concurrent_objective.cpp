#include "app/concurrent_objective.h"

#include <tbb/enumerable_thread_specific.h>

#include "fit/minimiser_driver.h"

namespace kestor {

struct ConcurrentObjective::Scratches {
  // Made at a thread's first call: the model sections may be read after the objective is installed.
  explicit Scratches(const ChiSquareFcn& objective) : perThread([&objective] { return objective.makeScratch(); }) {}
  tbb::enumerable_thread_specific<ChiSquareFcn::Scratch> perThread;
};

ConcurrentObjective::ConcurrentObjective(const ChiSquareFcn& objective, ReportSink& out,
                                         std::chrono::milliseconds interval)
    : objective_(objective),
      out_(out),
      consoleThread_(std::this_thread::get_id()),
      interval_(interval),
      scratches_(std::make_unique<Scratches>(objective_)) {}

ConcurrentObjective::~ConcurrentObjective() = default;

void ConcurrentObjective::call(const double* parameters, double& f) {
  ChiSquareFcn::Scratch& scratch = scratches_->perThread.local();
  f = objective_.evaluate(parameters, scratch);
  const bool consoleThread = std::this_thread::get_id() == consoleThread_;
  std::lock_guard lock(latestMutex_);
  latestSums_ = scratch.spectrumSum;
  latestTotal_ = f;
  anyCall_ = true;
  latestShown_ = false;
  if (!consoleThread) return;
  const auto now = std::chrono::steady_clock::now();
  if (everShown_ && now - lastShown_ < interval_) return;
  lastShown_ = now;
  printLatestLocked("\r");
}

void ConcurrentObjective::showLatest() {
  std::lock_guard lock(latestMutex_);
  // After the command's printout: the line stays, and what follows starts on a line of its own.
  if (anyCall_ && !latestShown_) printLatestLocked("\n");
}

void ConcurrentObjective::printLatestLocked(const char* end) {
  // The line of the serial objective: each spectrum's sum when there are several, then the total.
  if (latestSums_.size() > 1) {
    for (double sum : latestSums_) out_.consoleOnly("%18.10lf  ", sum);
  }
  out_.consoleOnly("chisq: %18.10lf%s", latestTotal_, end);
  latestShown_ = true;
  everShown_ = true;
}

std::shared_ptr<ConcurrentObjective> installConcurrentObjective(TMinuit& minuit, const ChiSquareFcn& objective,
                                                                ReportSink& out, const ThreadBudget& threads) {
  ChiSquareFcn sideBySide = objective;
  sideBySide.setSpectraSideBySide(threads.parallel());
  std::shared_ptr<ConcurrentObjective> binding = std::make_shared<ConcurrentObjective>(sideBySide, out);
  minuit.SetConcurrentFCN(
      [binding](int&, double*, double& f, double* parameters, int) { binding->call(parameters, f); });
  minuit.SetThreadBudget(threads);
  setChiSquareErrorDefinition(minuit);
  return binding;
}

}  // namespace kestor
