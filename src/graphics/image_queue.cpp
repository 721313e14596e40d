#include "graphics/image_queue.h"

#include <algorithm>

ImageQueue::ImageQueue(int workers) {
  for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

ImageQueue::~ImageQueue() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_.empty(); });
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

namespace {

// Takes the file and the encoder by value: the temporary file and the picture are let go on return.
bool finishFile(FileReplacement file, ImageQueue::Encoder encode, std::string& reason) {
  std::string bytes;
  if (!encode(bytes, reason)) return false;
  if (file.commit(bytes)) return true;
  reason = file.error();
  return false;
}

}  // namespace

void ImageQueue::run(Job& job) {
  const std::string target = job.file.target();
  std::string reason;
  const bool written = finishFile(std::move(job.file), std::move(job.encode), reason);
  std::lock_guard lock(mutex_);
  if (!written) failures_.push_back({job.sequence, {target, reason}});
  pending_.erase(pending_.find(target));
  if (!threads_.empty()) running_.erase(target);
  changed_.notify_all();
}

void ImageQueue::submit(FileReplacement file, Encoder encode) {
  std::unique_lock lock(mutex_);
  const std::string target = file.target();
  Job job{nextSequence_++, std::move(file), std::move(encode)};
  pending_.insert(target);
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
  changed_.wait(lock, [this] { return pending_.empty(); });
  std::sort(failures_.begin(), failures_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ImageWriteFailure> failures;
  for (auto& entry : failures_) failures.push_back(std::move(entry.second));
  failures_.clear();
  return failures;
}

void ImageQueue::work() {
  for (;;) {
    std::unique_lock lock(mutex_);
    // The oldest job whose file is not being written: files of one name are finished in the order saved.
    auto next = jobs_.end();
    changed_.wait(lock, [&] {
      next = std::find_if(jobs_.begin(), jobs_.end(),
                          [this](const Job& job) { return running_.count(job.file.target()) == 0; });
      return next != jobs_.end() || (stopping_ && jobs_.empty());
    });
    if (next == jobs_.end()) return;
    Job job = std::move(*next);
    jobs_.erase(next);
    running_.insert(job.file.target());
    lock.unlock();
    changed_.notify_all();
    run(job);
  }
}

void ImageQueue::keepFailure(ImageWriteFailure failure) {
  std::lock_guard lock(mutex_);
  failures_.push_back({nextSequence_++, std::move(failure)});
}
