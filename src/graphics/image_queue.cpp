/*
 * Encodes pictures and puts them in place per target name in the order submitted. submit() numbers
 * each job and lists it in unfinished_; finishJob() encodes it, and commitInTurn() writes it if
 * its number is first for its target, or parks it in aheadOfTurn_ for the thread that finishes the
 * one before. One mutex guards the queues, counters and failures, and is let go during encoding
 * and writing. finish() and the destructor help to empty waiting_ before they sleep on changed_.
 */
#include "graphics/image_queue.h"

#include <algorithm>
#include <optional>

ImageQueue::ImageQueue(kestor::ThreadBudget threads) : threads_(std::move(threads)) {}

ImageQueue::~ImageQueue() {
  std::unique_lock lock(mutex_);
  while (!waiting_.empty()) runWaiting(lock);
  // Tasks hold a pointer to this queue, and one that found no job left may still be running when
  // all files are done; waiting for tasks_ as well keeps the members alive until the last has
  // ended.
  changed_.wait(lock, [this] { return unfinished_.empty() && tasks_ == 0; });
}

void ImageQueue::startTask(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    ++tasks_;
  }
  threads_.start([this, task = std::move(task)] {
    task();
    std::lock_guard lock(mutex_);
    --tasks_;
    changed_.notify_all();
  });
}

namespace {

// Takes the encoder by value: the picture is let go on return.
bool encodeFile(ImageQueue::Encoder encode, std::string& bytes, std::string& reason) { return encode(bytes, reason); }

}  // namespace

void ImageQueue::finishJob(Job job) {
  const std::string target = job.file.target();
  auto encoded = std::unique_ptr<Encoded>(new Encoded{job.sequence, std::move(job.file), false, {}, {}});
  encoded->ok = encodeFile(std::move(job.encode), encoded->bytes, encoded->reason);
  commitInTurn(target, std::move(encoded));
}

void ImageQueue::commitInTurn(const std::string& target, std::unique_ptr<Encoded> encoded) {
  std::unique_lock lock(mutex_);
  // The reference stays valid while the lock is let go below: map entries do not move on
  // insertion, and this one is erased by the thread whose turn it is.
  std::deque<long>& turns = unfinished_[target];
  if (turns.front() != encoded->sequence) {
    aheadOfTurn_.emplace(encoded->sequence, std::move(encoded));
    return;
  }
  // This file's turn, and then that of every later file of the name already encoded.
  for (;;) {
    // Read once under the lock, so that writing and keeping agree even if hold() is called
    // meanwhile.
    const bool held = holding_;
    lock.unlock();
    bool written = encoded->ok;
    if (written) {
      written = held ? encoded->file.write(encoded->bytes) : encoded->file.commit(encoded->bytes);
      if (!written) encoded->reason = encoded->file.error();
    }
    const long sequence = encoded->sequence;
    const std::string reason = std::move(encoded->reason);
    std::optional<FileReplacement> kept;
    if (written && held) kept.emplace(std::move(encoded->file));
    encoded.reset();  // the temporary file goes before the file counts as finished
    lock.lock();
    if (!written) failures_.push_back({sequence, {target, reason}});
    if (kept) {
      held_.erase(target);
      held_.emplace(target, std::move(*kept));
    }
    turns.pop_front();
    if (turns.empty()) {
      unfinished_.erase(target);
      break;
    }
    const auto next = aheadOfTurn_.find(turns.front());
    // With jobs 4, 5 and 6 of one name and 5 encoded first, 5 is parked; the thread of 4 commits 4
    // and 5 and stops here if 6 is still being encoded. Job 6 then finds itself in front.
    if (next == aheadOfTurn_.end()) break;
    encoded = std::move(next->second);
    aheadOfTurn_.erase(next);
  }
  changed_.notify_all();
}

void ImageQueue::runWaiting(std::unique_lock<std::mutex>& lock) {
  if (waiting_.empty()) return;
  Job job = std::move(waiting_.front());
  waiting_.pop_front();
  lock.unlock();
  finishJob(std::move(job));
  lock.lock();
}

void ImageQueue::submit(FileReplacement file, Encoder encode) {
  std::unique_lock lock(mutex_);
  const std::string target = file.target();
  Job job{nextSequence_++, std::move(file), std::move(encode)};
  unfinished_[target].push_back(job.sequence);
  if (!beside()) {
    lock.unlock();
    finishJob(std::move(job));
    return;
  }
  // A painted picture holds all its pixels: rather than holding every picture of a long run at
  // once, the caller lends a hand while the threads are busy.
  while (waiting_.size() >= 2 * static_cast<std::size_t>(threads_.threads())) runWaiting(lock);
  waiting_.push_back(std::move(job));
  lock.unlock();
  // One task per file; a task that finds the file taken by the caller ends at once.
  startTask([this] {
    std::unique_lock taskLock(mutex_);
    runWaiting(taskLock);
  });
}

std::vector<ImageWriteFailure> ImageQueue::finish() {
  std::unique_lock lock(mutex_);
  while (!waiting_.empty()) runWaiting(lock);
  changed_.wait(lock, [this] { return unfinished_.empty(); });
  // Threads add failures in whatever order they end; the sequence numbers restore the order of
  // submission.
  std::sort(failures_.begin(), failures_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ImageWriteFailure> failures;
  for (auto& entry : failures_) failures.push_back(std::move(entry.second));
  failures_.clear();
  return failures;
}

void ImageQueue::keepFailure(ImageWriteFailure failure) {
  std::lock_guard lock(mutex_);
  failures_.push_back({nextSequence_++, std::move(failure)});
}

void ImageQueue::hold(bool held) {
  // Declared before the lock and so destroyed after it: the dropped files go once the mutex is
  // free.
  std::map<std::string, FileReplacement> dropped;
  std::lock_guard lock(mutex_);
  holding_ = held;
  if (!held) dropped.swap(held_);
}

bool ImageQueue::holding() const {
  std::lock_guard lock(mutex_);
  return holding_;
}

std::vector<FileReplacement> ImageQueue::takeHeld() {
  std::lock_guard lock(mutex_);
  std::vector<FileReplacement> files;
  for (auto& [target, file] : held_) files.push_back(std::move(file));
  held_.clear();
  return files;
}

void ImageQueue::keepHeld(FileReplacement file) {
  std::lock_guard lock(mutex_);
  const std::string target = file.target();
  held_.erase(target);
  held_.emplace(target, std::move(file));
}
