// The budget is one oneTBB arena: `threads` in all, the calling thread counting as one of them.
#include "threads/thread_budget.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <optional>

namespace kestor {

// With one thread there is no arena: everything runs in the calling thread.
struct ThreadBudget::Arena {
  Arena(int threads, bool wholeProcess) {
    if (wholeProcess) cap.emplace(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    if (threads > 1) arena.emplace(threads);
  }
  std::optional<tbb::global_control> cap;  // made first, let go last: it outlives the arena's threads
  std::optional<tbb::task_arena> arena;
};

ThreadBudget::ThreadBudget(int threads) : threads_(threads < 1 ? 1 : threads) {
  if (threads_ > 1) arena_ = std::make_shared<Arena>(threads_, false);
}

ThreadBudget ThreadBudget::forRun(int threads) {
  ThreadBudget budget;
  budget.threads_ = threads < 1 ? 1 : threads;
  budget.arena_ = std::make_shared<Arena>(budget.threads_, true);
  return budget;
}

void ThreadBudget::forEach(int count, const std::function<void(int)>& body) const {
  if (!parallel() || count < 2) {
    for (int i = 0; i < count; ++i) body(i);
    return;
  }
  arena_->arena->execute([&] {
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(tbb::blocked_range<int>(0, count, 1), [&](const tbb::blocked_range<int>& r) {
        for (int i = r.begin(); i != r.end(); ++i) body(i);
      });
    });
  });
}

void ThreadBudget::run(const std::function<void()>& work) const {
  if (!parallel()) {
    work();
    return;
  }
  arena_->arena->execute(work);
}

void ThreadBudget::start(std::function<void()> task) const {
  if (!parallel()) {
    task();
    return;
  }
  arena_->arena->enqueue(std::move(task));
}

}  // namespace kestor
