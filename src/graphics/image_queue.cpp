#include "graphics/image_queue.h"

#include <algorithm>

ImageQueue::ImageQueue(int workers, std::function<void()> warmUp) {
  for (int i = 0; i < workers; ++i) threads_.emplace_back([this, warmUp] { work(warmUp); });
}

ImageQueue::~ImageQueue() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return unfinished_.empty(); });
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

namespace {

// Takes the encoder by value: the picture is let go on return.
bool encodeFile(ImageQueue::Encoder encode, std::string& bytes, std::string& reason) { return encode(bytes, reason); }

// Takes the file by value: the temporary file is let go on return.
bool commitFile(FileReplacement file, const std::string& bytes, std::string& reason) {
  if (file.commit(bytes)) return true;
  reason = file.error();
  return false;
}

}  // namespace

// Files of one name are encoded side by side but renamed into place in the order submitted.
void ImageQueue::run(Job& job) {
  const std::string target = job.file.target();
  std::string bytes, reason;
  bool written = encodeFile(std::move(job.encode), bytes, reason);
  std::unique_lock lock(mutex_);
  std::deque<long>& turns = unfinished_[target];
  changed_.wait(lock, [&] { return turns.front() == job.sequence; });
  lock.unlock();
  if (written) {
    written = commitFile(std::move(job.file), bytes, reason);
  } else {
    const FileReplacement unused = std::move(job.file);  // the temporary file goes before the file counts as finished
  }
  lock.lock();
  if (!written) failures_.push_back({job.sequence, {target, reason}});
  turns.pop_front();
  if (turns.empty()) unfinished_.erase(target);
  changed_.notify_all();
}

void ImageQueue::submit(FileReplacement file, Encoder encode) {
  std::unique_lock lock(mutex_);
  const std::string target = file.target();
  Job job{nextSequence_++, std::move(file), std::move(encode)};
  unfinished_[target].push_back(job.sequence);
  if (threads_.empty()) {
    lock.unlock();
    run(job);
    return;
  }
  // A recorded picture holds all its drawing: the queue waits for the workers rather than
  // holding every picture of a long run at once.
  changed_.wait(lock, [&] { return jobs_.size() < 2 * threads_.size(); });
  jobs_.push_back(std::move(job));
  changed_.notify_all();
}

std::vector<ImageWriteFailure> ImageQueue::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return unfinished_.empty(); });
  std::sort(failures_.begin(), failures_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ImageWriteFailure> failures;
  for (auto& entry : failures_) failures.push_back(std::move(entry.second));
  failures_.clear();
  return failures;
}

void ImageQueue::work(const std::function<void()>& warmUp) {
  if (warmUp) warmUp();
  for (;;) {
    std::unique_lock lock(mutex_);
    // Started in the order submitted: an earlier file of the same name is always under way first.
    changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    changed_.notify_all();
    run(job);
  }
}

void ImageQueue::keepFailure(ImageWriteFailure failure) {
  std::lock_guard lock(mutex_);
  failures_.push_back({nextSequence_++, std::move(failure)});
}
