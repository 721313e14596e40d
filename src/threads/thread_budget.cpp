// The budget is one oneTBB arena: `threads` in all, the calling thread counting as one of them.
#include "threads/thread_budget.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cstddef>
#include <new>
#include <optional>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
// The sanitizer's dynamic annotation: what it knew of [mem, mem + size) is forgotten.
extern "C" void AnnotateNewMemory(const char* file, int line, const volatile void* mem, std::size_t size);
#endif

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

namespace {

// libtbb, built without ThreadSanitizer, hands work between threads in ways the sanitizer cannot
// see: the work marks each hand-over itself (released before, acquired after). Nothing in other
// builds.
#if defined(__SANITIZE_THREAD__)
// One mark for the whole process: the program and its pictures library each carry this file, and
// a task of one may take the scheduler's memory a task of the other let go. libtbb's own entry
// point has one address everywhere.
void* handOver() { return reinterpret_cast<void*>(&tbb::detail::r1::max_concurrency); }
void released() { __tsan_release(handOver()); }
void acquired() { __tsan_acquire(handOver()); }
// A thread of the arena may read a wait node on the stack of the thread that waited, just before
// the wait ends; the waiting thread's next frames reuse that stack. The sanitizer forgets what it
// knew of those dead frames, so the reuse is not taken for a race with the finished read.
constexpr std::size_t deadFrames = 256 * 1024;
__attribute__((noinline)) void forgetFramesBelow(const char* frame) {
  AnnotateNewMemory(__FILE__, __LINE__, frame - deadFrames, deadFrames);
}
#else
void released() {}
void acquired() {}
void forgetFramesBelow(const char*) {}
#endif

// The scheduler copies, moves and lets go of the objects it is given on any of its threads, in
// memory it reuses: each of these marks a hand-over, before its members are made (acquired) and
// after they are made and after they are gone (released).
struct Released {
  Released() { acquired(); }
  Released(const Released&) { acquired(); }
  ~Released() { released(); }
};

// Released once moved into the scheduler's task, acquired before it runs. The work is held in
// storage of its own, so that the last touch of it comes before the release that ends the task
// (a member's destructor would run after the destructor's body).
struct StartedTask {
  using Work = std::function<void()>;
  explicit StartedTask(Work work) {
    acquired();
    new (storage) Work(std::move(work));
    released();
  }
  StartedTask(StartedTask&& other) noexcept {
    acquired();
    new (storage) Work(std::move(other.work()));
    released();
  }
  StartedTask(const StartedTask&) = delete;
  StartedTask& operator=(const StartedTask&) = delete;
  StartedTask& operator=(StartedTask&&) = delete;
  ~StartedTask() {
    acquired();
    work().~Work();
    released();
  }
  void operator()() const {
    acquired();
    work()();
    released();
  }
  Work& work() const { return *std::launder(reinterpret_cast<Work*>(storage)); }
  alignas(Work) mutable unsigned char storage[sizeof(Work)];
};

// The body of a parallel_for, copied when the range is split.
struct Pieces : Released {
  explicit Pieces(const std::function<void(int)>& body) : body(&body) { released(); }
  Pieces(const Pieces& other) : Released(other), body(other.body) { released(); }
  void operator()(const tbb::blocked_range<int>& r) const {
    acquired();
    for (int i = r.begin(); i != r.end(); ++i) (*body)(i);
    released();
  }
  const std::function<void(int)>* body;
};

// Isolated: a thread waiting for the pieces takes no other work of the arena meanwhile.
void sideBySide(int count, const std::function<void(int)>& body) {
  released();
  tbb::this_task_arena::isolate([&] {
    acquired();
    tbb::parallel_for(tbb::blocked_range<int>(0, count, 1), Pieces(body));
    released();
  });
  acquired();
  forgetFramesBelow(static_cast<const char*>(__builtin_frame_address(0)));
}

}  // namespace

void ThreadBudget::forEach(int count, const std::function<void(int)>& body) const {
  if (!parallel() || count < 2) {
    for (int i = 0; i < count; ++i) body(i);
    return;
  }
  arena_->arena->execute([&] { sideBySide(count, body); });
  forgetFramesBelow(static_cast<const char*>(__builtin_frame_address(0)));
}

void ThreadBudget::forEachHere(int count, const std::function<void(int)>& body) {
  if (count < 2 || tbb::this_task_arena::max_concurrency() < 2) {
    for (int i = 0; i < count; ++i) body(i);
    return;
  }
  sideBySide(count, body);
}

void ThreadBudget::run(const std::function<void()>& work) const {
  if (!parallel()) {
    work();
    return;
  }
  released();
  arena_->arena->execute([&] {
    acquired();
    work();
    released();
  });
  acquired();
  forgetFramesBelow(static_cast<const char*>(__builtin_frame_address(0)));
}

void ThreadBudget::start(std::function<void()> task) const {
  if (!parallel()) {
    task();
    return;
  }
  acquired();  // the memory of an earlier task may be reused
  arena_->arena->enqueue(StartedTask(std::move(task)));
}

}  // namespace kestor
