#include "app/parallel_members.h"

#include <algorithm>

#include "minuit/TMinuit.h"

namespace kestor {

ParallelMembers::ParallelMembers(const FitState& base, const Definition& definition, int first, int last,
                                 int threads)
    : base_(base), definition_(definition), last_(last), nextToStart_(first), nextToTake_(first), first_(first) {
  const int members = last - first + 1;
  const int workers = std::max(1, std::min(threads, members));
  // The threads left over go to the derivatives of each member.
  threadsPerMember_ = std::max(1, threads / workers);
  window_ = 2 * workers;
  done_.resize(static_cast<std::size_t>(std::max(members, 0)));
  for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

ParallelMembers::~ParallelMembers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::unique_ptr<FittedMember> ParallelMembers::next() {
  std::unique_lock lock(mutex_);
  const std::size_t slot = static_cast<std::size_t>(nextToTake_ - first_);
  changed_.wait(lock, [&] { return done_[slot] != nullptr; });
  std::unique_ptr<FittedMember> member = std::move(done_[slot]);
  ++nextToTake_;
  // A member that failed ends the run: nothing after it is started.
  if (member->failure) stopping_ = true;
  changed_.notify_all();
  return member;
}

void ParallelMembers::work() {
  for (;;) {
    int member = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] {
        return stopping_ || nextToStart_ > last_ || nextToStart_ < nextToTake_ + window_;
      });
      if (stopping_ || nextToStart_ > last_) return;
      member = nextToStart_++;
    }
    std::unique_ptr<FittedMember> fitted = fit(member);
    {
      std::lock_guard lock(mutex_);
      done_[static_cast<std::size_t>(member - first_)] = std::move(fitted);
    }
    changed_.notify_all();
  }
}

std::unique_ptr<FittedMember> ParallelMembers::fit(int member) const {
  auto fitted = std::make_unique<FittedMember>();
  FitState& state = fitted->state;
  try {
    state = base_;
    state.sequenceMember = member;
    state.threads = threadsPerMember_;
    // A list member takes its names and directory by its number, as if the earlier members had
    // taken theirs.
    state.sequence.nextListName = static_cast<std::size_t>(member) * static_cast<std::size_t>(state.spectrumCount);
    state.sequence.nextDirectory = static_cast<std::size_t>(member);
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
    fitted->failure = std::current_exception();
  }
  return fitted;
}

}  // namespace kestor
