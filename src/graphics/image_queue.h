// Finishing picture files beside the program: encoding and writing run as tasks of the run's threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/file_replacement.h"
#include "threads/thread_budget.h"

struct ImageWriteFailure {
  std::string file;
  std::string reason;
};

class ImageQueue {
 public:
  // Returns the bytes of the file or false with a reason; runs on any thread of the budget.
  using Encoder = std::function<bool(std::string& bytes, std::string& error)>;

  // With more than one thread the files are finished as tasks of `threads`; with one nothing runs
  // beside the caller.
  explicit ImageQueue(kestor::ThreadBudget threads = {});
  ~ImageQueue();  // finishes every file first
  ImageQueue(const ImageQueue&) = delete;
  ImageQueue& operator=(const ImageQueue&) = delete;

  // With one thread the file is finished before this returns. Files of one name are encoded side
  // by side and renamed into place in the order submitted, so the last picture saved is the one
  // that stays; nobody waits for the earlier one. While twice as many files as threads wait to be
  // started, the caller finishes the oldest of them itself. `file` must be ok().
  void submit(FileReplacement file, Encoder encode);
  // Waits for every submitted file, finishing waiting ones itself; the failures since the last
  // call, in the order they were submitted.
  std::vector<ImageWriteFailure> finish();
  // A failure carried over from an earlier queue, reported by the next finish().
  void keepFailure(ImageWriteFailure failure);
  // While held, a finished file stays under its temporary name until taken with takeHeld(), so
  // that the caller puts it in place with other files; a later file of the same name replaces it.
  // Letting go drops the files held.
  void hold(bool held);
  bool holding() const;
  std::vector<FileReplacement> takeHeld();
  void keepHeld(FileReplacement file);
  // True when files are finished beside the caller.
  bool beside() const { return threads_.parallel(); }
  const kestor::ThreadBudget& threads() const { return threads_; }

 private:
  struct Job {
    long sequence;
    FileReplacement file;
    Encoder encode;
  };
  struct Encoded {
    long sequence;
    FileReplacement file;
    bool ok;
    std::string bytes, reason;
  };
  // Takes the oldest waiting job, if any, and finishes it; with the lock held on entry and return.
  void runWaiting(std::unique_lock<std::mutex>& lock);
  void finishJob(Job job);
  // Renames the file into place if every earlier file of its name is; else leaves it to the one
  // that finishes the file before it.
  void commitInTurn(const std::string& target, std::unique_ptr<Encoded> encoded);
  void startTask(std::function<void()> task);

  const kestor::ThreadBudget threads_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> waiting_;
  std::map<std::string, std::deque<long>> unfinished_;  // per file: the jobs not finished, oldest first
  std::map<long, std::unique_ptr<Encoded>> aheadOfTurn_;  // encoded before an earlier file of its name
  std::vector<std::pair<long, ImageWriteFailure>> failures_;
  std::map<std::string, FileReplacement> held_;  // by target: written, not yet in place
  bool holding_ = false;
  long nextSequence_ = 0;
  int tasks_ = 0;  // started on the budget and not yet ended
};
