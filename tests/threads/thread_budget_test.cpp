// The run's threads: every piece once, never more threads busy than the budget, a waiting thread
// that runs nothing but its own pieces, failures that come back as on one thread, started tasks
// that all run, and workers that sleep when there is nothing to do.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "threads/thread_budget.h"

namespace kestor {
namespace {

using namespace std::chrono_literals;

// Keeps the highest number of pieces running at once.
struct Busy {
  std::atomic<int> now{0};
  std::atomic<int> most{0};
  void enter() {
    const int n = ++now;
    int seen = most.load();
    while (n > seen && !most.compare_exchange_weak(seen, n)) {
    }
  }
  void leave() { --now; }
};

struct Case {
  int threads;
  int count;
};

class EveryPiece : public testing::TestWithParam<Case> {};

TEST_P(EveryPiece, RunsOnceAndNeverMoreThreadsThanTheBudget) {
  const auto [threads, count] = GetParam();
  const ThreadBudget budget(threads);
  // Twice over: the second call finds the pieces' times known and may spread them otherwise.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
    Busy busy;
    budget.forEach(count, [&](int i) {
      busy.enter();
      std::this_thread::sleep_for(2ms);
      ++runs[static_cast<std::size_t>(i)];
      busy.leave();
    });
    for (int i = 0; i < count; ++i) EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << "piece " << i;
    EXPECT_LE(busy.most.load(), threads);
    // Pieces of 2 ms are worth spreading: with room for them, more than one thread took some.
    if (threads > 1 && count > 1) {
      EXPECT_GT(busy.most.load(), 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ThreadBudget, EveryPiece,
                         testing::Values(Case{1, 5}, Case{2, 0}, Case{2, 1}, Case{2, 2}, Case{3, 17}, Case{8, 8},
                                         Case{8, 100}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::to_string(info.param.threads) + "Threads" + std::to_string(info.param.count) +
                                  "Pieces";
                         });

// The threads at work in nested calls (searches whose gradients spread their probes, whose
// evaluations spread their spectra) stay within the budget, and each inner call finishes.
TEST(ThreadBudget, NestedCallsKeepToTheBudget) {
  const ThreadBudget budget(4);
  Busy busy;
  std::atomic<int> innermost{0};
  budget.run([&] {
    budget.forEach(6, [&](int) {
      budget.forEach(5, [&](int) {
        ThreadBudget::forEachHere(3, [&](int) {
          busy.enter();
          std::this_thread::sleep_for(50us);
          ++innermost;
          busy.leave();
        });
      });
    });
  });
  EXPECT_EQ(innermost.load(), 6 * 5 * 3);
  EXPECT_LE(busy.most.load(), 4);
}

// A thread inside an outer piece that waits for its inner pieces runs only those: never an inner
// piece of another outer piece, and never a started task.
thread_local int outerPiece = -1;
thread_local bool waitingInside = false;

TEST(ThreadBudget, AWaitingThreadRunsOnlyItsOwnPieces) {
  const ThreadBudget budget(6);
  std::atomic<int> foreign{0};
  std::atomic<int> tasksRun{0};
  std::atomic<int> tasksInsideAWait{0};
  for (int t = 0; t < 20; ++t) {
    budget.start([&] {
      if (waitingInside) ++tasksInsideAWait;
      std::this_thread::sleep_for(100us);
      ++tasksRun;
    });
  }
  budget.forEach(12, [&](int outer) {
    const int before = outerPiece;
    outerPiece = outer;
    waitingInside = true;
    ThreadBudget::forEachHere(8, [&, outer](int) {
      // This thread is either the one that runs `outer` or a helper inside no outer piece.
      if (outerPiece != -1 && outerPiece != outer) ++foreign;
      std::this_thread::sleep_for(100us);
    });
    waitingInside = false;
    outerPiece = before;
  });
  EXPECT_EQ(foreign.load(), 0);
  while (tasksRun.load() < 20) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(tasksInsideAWait.load(), 0);
}

// A failing piece fails the call with the lowest-numbered failure, whichever thread met it first,
// as one thread would; the call still returns only after the other pieces are done.
TEST(ThreadBudget, AFailureComesBackAsTheFirstFailingPieces) {
  struct FailureCase {
    int threads;
    std::set<int> failing;
    int expected;
  };
  const std::vector<FailureCase> cases = {
      {1, {3}, 3}, {4, {3}, 3}, {4, {0, 15}, 0}, {4, {15, 9}, 9}, {8, {5, 6, 7}, 5},
  };
  for (const FailureCase& c : cases) {
    const ThreadBudget budget(c.threads);
    std::atomic<int> running{0};
    std::atomic<bool> overlap{false};
    try {
      budget.forEach(16, [&](int i) {
        ++running;
        // Later pieces take longer, so that an early failure is met while they still run.
        std::this_thread::sleep_for(std::chrono::microseconds(20 * (i + 1)));
        if (c.failing.contains(i)) {
          --running;
          throw std::runtime_error(std::to_string(i));
        }
        --running;
      });
      ADD_FAILURE() << "no failure with " << c.threads << " threads";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), std::to_string(c.expected)) << c.threads << " threads";
      if (running.load() != 0) overlap = true;
    }
    EXPECT_FALSE(overlap.load()) << "a piece still ran after the call ended, " << c.threads << " threads";
  }
}

// forEachHere takes the budget of the thread it is called on: outside any budget it runs in the
// calling thread; inside run() it spreads over the budget's threads.
TEST(ThreadBudget, ForEachHereRunsOnTheCallersBudget) {
  auto threadsUsed = [](auto&& call) {
    std::mutex m;
    std::set<std::thread::id> ids;
    call([&](int) {
      std::this_thread::sleep_for(300us);
      std::lock_guard lock(m);
      ids.insert(std::this_thread::get_id());
    });
    return ids;
  };
  const std::set<std::thread::id> outside =
      threadsUsed([](const auto& body) { ThreadBudget::forEachHere(16, body); });
  EXPECT_EQ(outside, std::set<std::thread::id>{std::this_thread::get_id()});

  const ThreadBudget budget(4);
  const std::set<std::thread::id> inside =
      threadsUsed([&](const auto& body) { budget.run([&] { ThreadBudget::forEachHere(16, body); }); });
  EXPECT_GT(inside.size(), 1u);
  EXPECT_LE(inside.size(), 4u);
  EXPECT_TRUE(inside.contains(std::this_thread::get_id()));
}

TEST(ThreadBudget, StartRunsEveryTaskAndTheLastCopyWaitsForThem) {
  std::atomic<int> done{0};
  {
    const ThreadBudget budget(3);
    for (int t = 0; t < 50; ++t) {
      budget.start([&] {
        std::this_thread::sleep_for(100us);
        ++done;
      });
    }
  }
  EXPECT_EQ(done.load(), 50);

  // With one thread the task has run when start returns.
  bool ran = false;
  ThreadBudget().start([&] { ran = true; });
  EXPECT_TRUE(ran);
}

// The budget's last copy may go with a task on one of its own workers, which then must not wait
// for itself.
TEST(ThreadBudget, TheLastCopyMayGoOnItsOwnWorker) {
  std::atomic<bool> finished{false};
  {
    ThreadBudget budget(3);
    budget.start([copy = budget, &finished]() mutable {
      std::this_thread::sleep_for(20ms);  // the test's copy is gone by then
      copy.forEach(4, [](int) {});
      finished = true;
    });
  }
  // The destructor of the test's copy did not wait: the task still holds the budget.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!finished.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(finished.load());
}

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Between pieces of work the workers sleep: a budget with nothing to do costs (next to) no CPU,
// where spinning workers would cost a core each. The bound is loose; the figures are in the bench.
TEST(ThreadBudget, IdleWorkersSleep) {
  const ThreadBudget budget(8);
  budget.forEach(8, [](int) { std::this_thread::sleep_for(2ms); });  // every worker has started
  std::this_thread::sleep_for(20ms);
  const double before = processCpuSeconds();
  std::this_thread::sleep_for(200ms);
  const double idle = processCpuSeconds() - before;
  EXPECT_LT(idle, 0.05) << "seven idle workers used " << idle << " s of CPU in 0.2 s";
}

}  // namespace
}  // namespace kestor
