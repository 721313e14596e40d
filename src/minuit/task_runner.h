// Runs independent pieces of an algorithm on a thread pool, or one after another in the calling thread.
#pragma once

#include <functional>
#include <memory>

namespace kestor::minuit {

class TaskRunner {
 public:
  // 1 (the default) runs everything in the calling thread; values below 1 mean 1.
  void setThreads(int threads);
  int threads() const { return threads_; }
  // body(0) ... body(count - 1), each exactly once; on several threads when more than one is set.
  // The pieces must not depend on each other's order.
  void forEach(int count, const std::function<void(int)>& body) const;
  // work() in the calling thread, inside the pool when there is one: what it runs side by side
  // keeps to the pool's threads.
  void run(const std::function<void()>& work) const;

 private:
  int threads_ = 1;
  struct Arena;
  std::shared_ptr<Arena> arena_;  // shared by copies of the state (MINOS runs on copies)
};

}  // namespace kestor::minuit
