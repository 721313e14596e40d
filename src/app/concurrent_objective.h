// The chi-square objective bound for the minimiser from any number of threads at once: a scratch
// per thread, and the running value on the console, written a few times a second and only by the
// thread that runs the commands, so that lines never interleave.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "minuit/TMinuit.h"
#include "model/chi_square.h"
#include "state/report_sink.h"
#include "threads/thread_budget.h"

namespace kestor {

class ConcurrentObjective {
 public:
  // The constructing thread is the one that runs the commands. `objective` is copied (it holds
  // references only); what it refers to and `out` must outlive every call. The running line is
  // written at most once per `interval` (a few times a second: often enough to watch a fit move,
  // rarely enough to cost nothing).
  ConcurrentObjective(const ChiSquareFcn& objective, ReportSink& out,
                      std::chrono::milliseconds interval = std::chrono::milliseconds(250));
  ~ConcurrentObjective();
  ConcurrentObjective(const ConcurrentObjective&) = delete;
  ConcurrentObjective& operator=(const ConcurrentObjective&) = delete;

  // One evaluation, from any thread, with that thread's scratch.
  void call(const double* parameters, double& f);

  // Writes the value of the latest finished call, ending the line, unless it is already on the
  // console: after a command, so that the console shows the value the command ended with.
  void showLatest();

 private:
  void printLatestLocked(const char* end);

  const ChiSquareFcn objective_;
  ReportSink& out_;
  const std::thread::id consoleThread_;
  const std::chrono::milliseconds interval_;
  struct Scratches;
  std::unique_ptr<Scratches> scratches_;

  std::mutex latestMutex_;
  std::vector<double> latestSums_;
  double latestTotal_ = 0.0;
  bool anyCall_ = false;
  bool latestShown_ = true;
  bool everShown_ = false;
  std::chrono::steady_clock::time_point lastShown_;
};

// Installs the objective on the run's threads (one calls it from the calling thread only) and sets
// the error definition for a chi-square. Returns the binding, for showLatest.
std::shared_ptr<ConcurrentObjective> installConcurrentObjective(TMinuit& minuit, const ChiSquareFcn& objective,
                                                                ReportSink& out, const ThreadBudget& threads);

}  // namespace kestor
