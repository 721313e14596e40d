// Runs independent pieces of an algorithm on the run's threads, or one after another in the calling thread.
#pragma once

#include <functional>

#include "threads/thread_budget.h"

namespace kestor::minuit {

class TaskRunner {
 public:
  // 1 (the default) runs everything in the calling thread; values below 1 mean 1. A budget of
  // its own: for a minimiser used alone.
  void setThreads(int threads) { budget_ = ThreadBudget(threads); }
  // The run's threads, shared with whatever else the run does side by side.
  void setBudget(const ThreadBudget& budget) { budget_ = budget; }
  int threads() const { return budget_.threads(); }
  // body(0) ... body(count - 1), each exactly once; on several threads when more than one is set.
  // The pieces must not depend on each other's order.
  void forEach(int count, const std::function<void(int)>& body) const { budget_.forEach(count, body); }
  // work() in the calling thread, inside the budget: what it runs side by side keeps to its threads.
  void run(const std::function<void()>& work) const { budget_.run(work); }

 private:
  ThreadBudget budget_;  // shared by copies of the state (MINOS runs on copies)
};

}  // namespace kestor::minuit
