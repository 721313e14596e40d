// The threads of a run: one budget, made once from -j and shared by everything that works side by
// side (the minimiser's derivatives and searches, the spectra of one evaluation, the members of a
// sequence, the picture files), so that the run never has more threads busy than it was given.
#pragma once

#include <functional>
#include <memory>

namespace kestor {

class ThreadBudget {
 public:
  // One thread: everything runs in the calling thread.
  ThreadBudget() = default;
  // `threads` below 1 mean 1. Copies share the same threads; the last copy to go waits for the
  // tasks started on them (unless it goes on one of them).
  explicit ThreadBudget(int threads);
  // The budget of a run: the process as a whole, while the budget lives, keeps to `threads`
  // (no pool of threads beside it is started for anything else).
  static ThreadBudget forRun(int threads);

  int threads() const { return threads_; }
  bool parallel() const { return threads_ > 1; }

  // body(0) ... body(count - 1), each exactly once, side by side on the budget's threads. A thread
  // waiting for the pieces runs no other work of the budget meanwhile (a member's fit, a picture),
  // so what it holds (its scratch) stays its own and the call ends as soon as its pieces do.
  // The pieces must not depend on each other's order. A piece that throws makes the call throw,
  // once the pieces under way are done, what the lowest-numbered failing piece threw (pieces after
  // it may not have run).
  void forEach(int count, const std::function<void(int)>& body) const;
  // forEach on the threads of the budget the calling thread works for (one thread outside any).
  static void forEachHere(int count, const std::function<void(int)>& body);
  // work() in the calling thread, counted in the budget: what it runs side by side keeps to it.
  void run(const std::function<void()>& work) const;
  // Starts task() on one of the budget's threads and returns at once; with one thread, runs it
  // here before returning. Tasks must not wait for one another.
  void start(std::function<void()> task) const;

 private:
  int threads_ = 1;
  struct Arena;
  std::shared_ptr<Arena> arena_;
};

}  // namespace kestor
