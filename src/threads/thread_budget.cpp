// The budget is a pool of its own: `threads - 1` workers, the calling thread counting as one. A
// thread that runs out of work looks for more for a few microseconds and then sleeps on a futex
// until work is handed to it, so waiting costs no CPU; a call wakes only the workers its work pays for.
#include "threads/thread_budget.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kestor {

namespace {

// The kernel's wait on a word: sleeps while *word == expected (or until woken); may return early.
void sleepWhile(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}
// Wakes up to `count` threads sleeping on `word`. Touches only the address, never the memory: the
// word may already be gone, and a sleeper elsewhere woken by mistake checks again and sleeps on.
void wake(const std::atomic<std::uint32_t>& word, int count) {
  syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// How long a thread out of work looks for more before it sleeps: long enough for work handed over
// at once (a helper finishing, the pieces of the next call made straight after), short because
// the gaps of a fit are mostly longer and looking through them cost more CPU than the wake-ups it
// saved. The caller of a forEach waits as long for its helpers before it sleeps.
constexpr std::chrono::microseconds spinTime(4);
// The work, in nanoseconds, that pays for waking one more worker. A wake-up costs tens of
// microseconds of CPU between the two threads (more on a virtual machine, whose host must wake the
// idle core), and the woken thread finds its caches cold: for less work the caller does it alone.
constexpr std::int64_t wakeWorth = 60'000;

// Spins until ready() or spinTime has passed; true when ready.
template <typename Ready>
bool spinFor(const Ready& ready) {
  const auto until = std::chrono::steady_clock::now() + spinTime;
  for (;;) {
    for (int i = 0; i < 8; ++i) {
      if (ready()) return true;
      relax();
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
}

// How deep the calling thread is in nested forEach: the pieces of a group run one deeper than it.
thread_local int nesting = 0;

struct Depth {
  explicit Depth(int inside) : previous(nesting) { nesting = inside; }
  ~Depth() { nesting = previous; }
  Depth(const Depth&) = delete;
  Depth& operator=(const Depth&) = delete;
  int previous;
};

// How long a piece of a forEach took, by nesting depth and piece count (the spectra of one
// evaluation, a gradient's probes, the searches of MINOS each come back with their own): whether
// waking workers pays is judged from it. 0: not known yet.
class PieceTimes {
 public:
  std::int64_t estimate(int depth, int count) const { return at(depth, count).load(std::memory_order_relaxed); }
  void record(int depth, int count, std::int64_t nanos) {
    std::atomic<std::int64_t>& kept = at(depth, count);
    const std::int64_t old = kept.load(std::memory_order_relaxed);
    kept.store(old == 0 ? nanos : old + (nanos - old) / 4, std::memory_order_relaxed);
  }

 private:
  static constexpr int depths = 4, counts = 34;
  std::atomic<std::int64_t>& at(int depth, int count) const {
    return nanos_[std::min(depth, depths - 1) * counts + std::min(count, counts - 1)];
  }
  mutable std::atomic<std::int64_t> nanos_[depths * counts] = {};
};

std::int64_t nanosSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

// The pieces of one forEach, on the stack of the thread that called it.
struct Group {
  const std::function<void(int)>* body = nullptr;
  int count = 0;
  int depth = 0;
  std::atomic<int> next{0};  // the next piece to take
  std::mutex failureLock;
  int failedPiece = INT_MAX;
  std::exception_ptr failure;

  // Runs pieces until none is left; the first failure by piece number is kept for the caller.
  // Counts the pieces run in `taken`; true for the one thread that finds them all taken first.
  bool takePieces(int& taken) {
    const Depth inside(depth + 1);
    for (;; ++taken) {
      const int i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return i == count;
      try {
        (*body)(i);
      } catch (...) {
        std::lock_guard lock(failureLock);
        if (i < failedPiece) {
          failedPiece = i;
          failure = std::current_exception();
        }
      }
    }
  }
};

// Where a forEach offers its group to the workers. The slots belong to the pool, so a worker may
// look at one whatever became of the group in it: it counts itself in (`users`), checks that the
// group is still there, and only then touches it; the caller takes the group out and waits until
// nobody is counted in before its stack goes.
struct alignas(64) Slot {
  std::atomic<Group*> group{nullptr};
  std::atomic<bool> open{false};          // pieces left to take
  std::atomic<int> users{0};
  std::atomic<std::uint32_t> callerSleeps{0};  // the word the caller sleeps on
};

// What a slot holds between taking its group out and being free again: a value, not the address
// of an object, because the program and its pictures library each carry this code and share pools.
Group* const closing = reinterpret_cast<Group*>(alignof(Group));

struct Pool;
// The pool whose work the calling thread does (a worker's own, or the pool of a forEach or run it
// is inside): forEachHere runs there. The program and its pictures library each have their own
// thread-local variables: on a worker the other one started, forEachHere runs in the calling thread.
thread_local Pool* currentPool = nullptr;

struct CurrentPool {
  explicit CurrentPool(Pool* pool) : previous(currentPool) { currentPool = pool; }
  ~CurrentPool() { currentPool = previous; }
  CurrentPool(const CurrentPool&) = delete;
  CurrentPool& operator=(const CurrentPool&) = delete;
  Pool* previous;
};

// The state the workers share; they hold it, so that it outlives the budget when the budget's last
// copy goes on one of them.
struct Pool : std::enable_shared_from_this<Pool> {
  // Every thread may wait in a few nested forEach at once (searches, their gradients, the spectra
  // of one evaluation); a forEach that finds no free slot runs its pieces in the calling thread.
  explicit Pool(int workers) : workers(workers), slots(static_cast<std::size_t>(4 * (workers + 1) + 8)) {}

  const int workers;
  std::vector<Slot> slots;
  std::mutex lock;  // the tasks
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  std::atomic<int> offered{0};          // open groups and waiting tasks: what an idle worker looks at
  std::atomic<std::uint32_t> epoch{0};  // changes whenever work is offered
  std::atomic<int> sleepers{0};
  std::atomic<int> looking{0};  // workers spinning for work
  std::mutex threadsLock;
  std::vector<std::thread> threads;
  bool stopRequested = false;  // under threadsLock
  std::atomic<int> running{0};
  PieceTimes pieceTimes;

  bool workOffered() const { return offered.load(std::memory_order_seq_cst) > 0; }

  // Called after work is offered, for `count` more threads: workers looking for work find it
  // without being woken; then sleeping ones are woken, and when too few sleep, more are started.
  void announce(int count) {
    epoch.fetch_add(1, std::memory_order_seq_cst);
    count -= looking.load(std::memory_order_seq_cst);
    if (count <= 0) return;
    const int asleep = sleepers.load(std::memory_order_seq_cst);
    if (asleep > 0) wake(epoch, count);
    if (count > asleep && running.load(std::memory_order_relaxed) < workers) startWorkers(count - asleep);
  }

  // The workers start when work first wants them, so that a run that needs few starts few (each
  // comes with its own scratch for the objective).
  void startWorkers(int count) {
    std::lock_guard guard(threadsLock);
    if (stopRequested) return;
    for (; count > 0 && static_cast<int>(threads.size()) < workers; --count) {
      try {
        threads.emplace_back([pool = shared_from_this()] { pool->work(); });
      } catch (const std::system_error&) {
        return;  // the system has no thread to spare: the threads there are do the work
      }
      running.store(static_cast<int>(threads.size()), std::memory_order_relaxed);
    }
  }

  // Stops the workers once the tasks handed over are done, and waits for them; the calling thread,
  // when it is one of them, ends by itself.
  void stopAndJoin() {
    std::vector<std::thread> ending;
    {
      std::lock_guard guard(threadsLock);
      stopRequested = true;
      ending.swap(threads);
    }
    stop();
    for (std::thread& worker : ending) {
      if (worker.get_id() == std::this_thread::get_id()) {
        worker.detach();
      } else {
        worker.join();
      }
    }
  }

  Slot* freeSlot(Group& group) {
    for (Slot& slot : slots) {
      Group* expected = nullptr;
      if (slot.group.load(std::memory_order_relaxed) == nullptr &&
          slot.group.compare_exchange_strong(expected, &group, std::memory_order_seq_cst)) {
        return &slot;
      }
    }
    return nullptr;
  }

  // How many workers to wake for `count` pieces of `nanos` each: one for every `wakeWorth` of
  // work beyond the caller's share. Pieces not timed yet count as long.
  int helpersWorthWaking(int count, std::int64_t nanos) const {
    const std::int64_t wanted = nanos == 0 ? count - 1 : count * nanos / wakeWorth - 1;
    return static_cast<int>(std::clamp<std::int64_t>(wanted, 0, std::min(count - 1, workers)));
  }

  void forEach(int count, const std::function<void(int)>& body) {
    const int here = nesting;
    const int helpers = helpersWorthWaking(count, pieceTimes.estimate(here, count));
    const auto started = std::chrono::steady_clock::now();
    if (helpers == 0) {
      // Too little work to be worth another thread: the pieces run here, and are timed again.
      const CurrentPool inPool(this);
      const Depth inside(here + 1);
      for (int i = 0; i < count; ++i) body(i);
      pieceTimes.record(here, count, nanosSince(started) / count);
      return;
    }
    Group group;
    group.body = &body;
    group.count = count;
    group.depth = here;
    Slot* slot = freeSlot(group);
    if (slot == nullptr) {
      const CurrentPool inPool(this);
      const Depth inside(here + 1);
      for (int i = 0; i < count; ++i) body(i);
      return;
    }
    offered.fetch_add(1, std::memory_order_seq_cst);
    slot->open.store(true, std::memory_order_seq_cst);
    announce(helpers);
    int taken = 0;
    {
      const CurrentPool inPool(this);
      takePieces(*slot, group, taken);
    }
    if (taken > 0) pieceTimes.record(here, count, nanosSince(started) / taken);
    // Every piece is taken: the caller waits for the workers still inside, and for nothing else.
    slot->group.store(closing, std::memory_order_seq_cst);
    waitForUsers(*slot);
    slot->group.store(nullptr, std::memory_order_release);
    if (group.failure) std::rethrow_exception(group.failure);
  }

  // The thread that finds the group's pieces all taken first closes the slot to idle workers.
  void takePieces(Slot& slot, Group& group, int& taken) {
    if (group.takePieces(taken)) {
      slot.open.store(false, std::memory_order_seq_cst);
      offered.fetch_sub(1, std::memory_order_seq_cst);
    }
  }

  void waitForUsers(Slot& slot) {
    if (spinFor([&] { return slot.users.load(std::memory_order_seq_cst) == 0; })) return;
    while (slot.users.load(std::memory_order_seq_cst) != 0) {
      slot.callerSleeps.store(1, std::memory_order_seq_cst);
      if (slot.users.load(std::memory_order_seq_cst) == 0) break;
      sleepWhile(slot.callerSleeps, 1);
    }
    slot.callerSleeps.store(0, std::memory_order_relaxed);
  }

  // Pieces of an open group, if there is one: true when some were looked for.
  bool helpOnce() {
    for (Slot& slot : slots) {
      if (!slot.open.load(std::memory_order_relaxed)) continue;
      Group* group = slot.group.load(std::memory_order_seq_cst);
      if (group == nullptr || group == closing) continue;
      slot.users.fetch_add(1, std::memory_order_seq_cst);
      if (slot.group.load(std::memory_order_seq_cst) == group) {
        int taken = 0;
        takePieces(slot, *group, taken);
      }
      if (slot.users.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
          slot.callerSleeps.exchange(0, std::memory_order_seq_cst) == 1) {
        wake(slot.callerSleeps, 1);
      }
      return true;
    }
    return false;
  }

  // One round of a worker: pieces of an open group first, then the oldest task. False when there
  // was nothing to do.
  bool workOnce() {
    if (helpOnce()) return true;
    std::unique_lock guard(lock);
    if (tasks.empty()) return false;
    std::function<void()> task = std::move(tasks.front());
    tasks.pop_front();
    offered.fetch_sub(1, std::memory_order_seq_cst);
    guard.unlock();
    task();
    return true;
  }

  void work() {
    CurrentPool here(this);
    for (;;) {
      if (workOnce()) continue;
      looking.fetch_add(1, std::memory_order_seq_cst);
      const bool found = spinFor([&] { return workOffered(); });
      looking.fetch_sub(1, std::memory_order_seq_cst);
      if (found) continue;
      const std::uint32_t seen = epoch.load(std::memory_order_seq_cst);
      sleepers.fetch_add(1, std::memory_order_seq_cst);
      bool stop;
      {
        std::lock_guard guard(lock);
        stop = stopping && tasks.empty();
      }
      // Work offered before `seen` is seen here; after it, the epoch has moved and the kernel
      // does not let this worker sleep.
      if (!stop && !workOffered()) sleepWhile(epoch, seen);
      sleepers.fetch_sub(1, std::memory_order_seq_cst);
      if (stop) return;
    }
  }

  void start(std::function<void()> task) {
    if (running.load(std::memory_order_relaxed) == 0) {
      startWorkers(1);
      if (running.load(std::memory_order_relaxed) == 0) {
        task();  // no thread could be started
        return;
      }
    }
    {
      std::lock_guard guard(lock);
      tasks.push_back(std::move(task));
      offered.fetch_add(1, std::memory_order_seq_cst);
    }
    announce(1);
  }

  void stop() {
    {
      std::lock_guard guard(lock);
      stopping = true;
    }
    epoch.fetch_add(1, std::memory_order_seq_cst);
    wake(epoch, INT_MAX);
  }
};

}  // namespace

// With one thread there is no pool: everything runs in the calling thread.
struct ThreadBudget::Arena {
  Arena(int threads, bool wholeProcess) {
    // Nothing else in the process starts oneTBB's own pool beside the run's threads.
    if (wholeProcess) cap.emplace(tbb::global_control::max_allowed_parallelism, 1);
    if (threads > 1) pool = std::make_shared<Pool>(threads - 1);
  }
  // The budget's last copy may go on one of its own workers.
  ~Arena() {
    if (pool) pool->stopAndJoin();
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  std::optional<tbb::global_control> cap;
  std::shared_ptr<Pool> pool;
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
  arena_->pool->forEach(count, body);
}

void ThreadBudget::forEachHere(int count, const std::function<void(int)>& body) {
  if (count < 2 || currentPool == nullptr) {
    for (int i = 0; i < count; ++i) body(i);
    return;
  }
  currentPool->forEach(count, body);
}

void ThreadBudget::run(const std::function<void()>& work) const {
  if (!parallel()) {
    work();
    return;
  }
  CurrentPool here(arena_->pool.get());
  work();
}

void ThreadBudget::start(std::function<void()> task) const {
  if (!parallel()) {
    task();
    return;
  }
  arena_->pool->start(std::move(task));
}

}  // namespace kestor
