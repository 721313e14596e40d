/*
 * Fits members as tasks on the run's threads and hands them back in member order, whatever order
 * they finish in. The constructor starts a first window of members; each next() waits for the slot
 * of the member due, moves the window on by one and starts what now has room. The mutex guards the
 * counters, the stopping flag and the slots, while the fits themselves run outside it. Call next()
 * at most once per member, and not again after a member with a failure: later slots may stay
 * empty.
 */
#include "app/parallel_members.h"

#include <algorithm>

#include "minuit/TMinuit.h"

namespace kestor {

ParallelMembers::ParallelMembers(const FitState& base, const Definition& definition, int first, int last)
    : base_(base), definition_(definition), last_(last), nextToStart_(first), nextToTake_(first), first_(first) {
  const int members = last - first + 1;
  // Enough members under way to keep every thread busy while the run writes the one taken.
  window_ = 2 * base_.threads.threads();
  done_.resize(static_cast<std::size_t>(std::max(members, 0)));
  std::vector<int> initial;
  {
    std::lock_guard lock(mutex_);
    initial = startable();
  }
  start(initial);
}

ParallelMembers::~ParallelMembers() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  // A task holds `this` until work() ends, so the members must outlive every task counted, the
  // dropped ones included.
  changed_.wait(lock, [&] { return inFlight_ == 0; });
}

std::vector<int> ParallelMembers::startable() {
  std::vector<int> members;
  // With first = 1 and a window of 8, members 1 to 8 start at once; taking member 1 lets member 9
  // start.
  while (!stopping_ && nextToStart_ <= last_ && nextToStart_ < nextToTake_ + window_) {
    members.push_back(nextToStart_++);
    ++inFlight_;
  }
  return members;
}

// Called without the lock: work() takes the mutex, so a task run on the calling thread would
// deadlock. The members are already counted in inFlight_ by then.
void ParallelMembers::start(const std::vector<int>& members) {
  for (int member : members) base_.threads.start([this, member] { work(member); });
}

std::unique_ptr<FittedMember> ParallelMembers::next() {
  std::vector<int> more;
  std::unique_ptr<FittedMember> member;
  {
    std::unique_lock lock(mutex_);
    const std::size_t slot = static_cast<std::size_t>(nextToTake_ - first_);
    changed_.wait(lock, [&] { return done_[slot] != nullptr; });
    member = std::move(done_[slot]);
    ++nextToTake_;
    // A member that failed ends the run: nothing after it is started.
    if (member->failure) stopping_ = true;
    more = startable();
  }
  start(more);
  return member;
}

void ParallelMembers::work(int member) {
  bool dropped = false;
  {
    std::lock_guard lock(mutex_);
    // A task already queued when the run stops still comes here, but skips its fit; a fit under
    // way runs to its end.
    dropped = stopping_;
  }
  std::unique_ptr<FittedMember> fitted = dropped ? nullptr : fit(member);
  std::lock_guard lock(mutex_);
  if (fitted) done_[static_cast<std::size_t>(member - first_)] = std::move(fitted);
  --inFlight_;
  // Notified with the lock still held, so the destructor cannot see zero and destroy the condition
  // variable before this call is over.
  changed_.notify_all();
}

std::unique_ptr<FittedMember> ParallelMembers::fit(int member) const {
  auto fitted = std::make_unique<FittedMember>();
  FitState& state = fitted->state;
  try {
    state = base_;
    state.sequenceMember = member;
    // A list member takes its names and directory by its number, as if the earlier members had
    // taken theirs.
    state.sequence.nextListName = static_cast<std::size_t>(member) * static_cast<std::size_t>(state.spectrumCount);
    // With two spectra, member 3 begins at list name 6 and directory 3.
    state.sequence.nextDirectory = static_cast<std::size_t>(member);
    // The copied record still points to the run's own streams; they are replaced before the fit so
    // that members side by side do not mix their output.
    state.out.console = fitted->console.stream();
    state.out.results = fitted->results.stream();
    state.out.continuation = fitted->continuation.stream();
    MemberStreams streams;
    for (int s = 0; s < state.spectrumCount; ++s) {
      fitted->curves.push_back(std::make_unique<StagedOutput>("", "curve"));
      streams.curves.push_back(fitted->curves.back()->stream());
    }
    streams.table = fitted->table.stream();
    TMinuit minuit;
    minuit.SetPrintStream(state.out.console);
    fitted->outcome = fitMember(state, minuit, definition_, fitted->drawing, streams);
  } catch (...) {
    // Kept for the thread that takes the member back, where it can be rethrown in member order.
    fitted->failure = std::current_exception();
  }
  return fitted;
}

}  // namespace kestor
