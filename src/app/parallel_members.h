// The later members of a sessions or list sequence fitted side by side: they all start from the
// start values the first member read, so each is fitted on its own copy of the run record, with
// its own minimiser and objective, into its own buffers; the drawing is recorded. The run takes
// them back in member order and writes, draws and copies them as a one-thread run would.
#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "app/member_drawing.h"
#include "app/member_fit.h"
#include "app/staged_output.h"
#include "input/definition.h"
#include "state/fit_state.h"

namespace kestor {

// What one member wrote and drew, or the failure that stopped it.
struct FittedMember {
  FitState state;
  MemberOutcome outcome;
  StagedOutput console{"", "console"};
  StagedOutput results{"", "results"};
  StagedOutput continuation{"", "continuation"};
  StagedOutput table{"", "sequence table"};
  std::vector<std::unique_ptr<StagedOutput>> curves;
  RecordedDrawing drawing;
  std::exception_ptr failure;
};

class ParallelMembers {
 public:
  // `base`: the run record as the first member left it; members first ... last as tasks of the
  // run's threads (`base.threads`), a few ahead of the one taken, each member's derivatives on the
  // same threads.
  ParallelMembers(const FitState& base, const Definition& definition, int first, int last);
  // Waits for the members in flight; those not started are dropped.
  ~ParallelMembers();
  ParallelMembers(const ParallelMembers&) = delete;
  ParallelMembers& operator=(const ParallelMembers&) = delete;

  // The next member in order, once it is fitted.
  std::unique_ptr<FittedMember> next();

 private:
  // The members that may start now, counted as started; with the lock held.
  std::vector<int> startable();
  void start(const std::vector<int>& members);
  void work(int member);
  std::unique_ptr<FittedMember> fit(int member) const;

  const FitState base_;
  const Definition& definition_;
  const int last_;
  int window_ = 1;  // members fitted at most ahead of the one taken

  std::mutex mutex_;
  std::condition_variable changed_;
  int nextToStart_;
  int nextToTake_;
  int inFlight_ = 0;  // started and not yet done
  bool stopping_ = false;
  std::vector<std::unique_ptr<FittedMember>> done_;  // by member - first
  int first_;
};

}  // namespace kestor
