// The thread pool behind TaskRunner: a oneTBB arena limited to the requested number of threads.
#include "minuit/task_runner.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace kestor::minuit {

struct TaskRunner::Arena {
  explicit Arena(int threads) : arena(threads) {}
  tbb::task_arena arena;
};

void TaskRunner::setThreads(int threads) {
  threads_ = threads < 1 ? 1 : threads;
  // One thread gets no arena, and forEach and run take the null arena_ as the sign to work in the
  // calling thread.
  arena_ = threads_ > 1 ? std::make_shared<Arena>(threads_) : nullptr;
}

void TaskRunner::forEach(int count, const std::function<void(int)>& body) const {
  if (!arena_ || count < 2) {
    for (int i = 0; i < count; ++i) body(i);
    return;
  }
  arena_->arena.execute([&] {
    // Grain size 1 lets the range split down to single indices, so a few long pieces can still
    // spread over the threads.
    tbb::parallel_for(tbb::blocked_range<int>(0, count, 1), [&](const tbb::blocked_range<int>& r) {
      for (int i = r.begin(); i != r.end(); ++i) body(i);
    });
  });
}

void TaskRunner::run(const std::function<void()>& work) const {
  if (!arena_) {
    work();
    return;
  }
  // Parallel loops that work starts in here stay within this arena's threads.
  arena_->arena.execute(work);
}

}  // namespace kestor::minuit
