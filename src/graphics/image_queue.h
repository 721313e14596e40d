// Finishing picture files beside the program: encoding and writing run on worker threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/file_replacement.h"

struct ImageWriteFailure {
  std::string file;
  std::string reason;
};

class ImageQueue {
 public:
  // Returns the bytes of the file or false with a reason; runs on a worker thread.
  using Encoder = std::function<bool(std::string& bytes, std::string& error)>;

  // With workers, each runs `warmUp` (say, loading its fonts) before it takes any file.
  explicit ImageQueue(int workers, std::function<void()> warmUp = {});
  ~ImageQueue();  // finishes every file first
  ImageQueue(const ImageQueue&) = delete;
  ImageQueue& operator=(const ImageQueue&) = delete;

  // With no workers the file is finished before this returns. Files of one name are encoded side
  // by side and renamed into place in the order submitted, so the last picture saved is the one
  // that stays; the caller does not wait for the earlier one.
  // With workers, waits while twice as many files as workers are waiting to be started.
  // `file` must be ok().
  void submit(FileReplacement file, Encoder encode);
  // Waits for every submitted file; the failures since the last call, in the order they were submitted.
  std::vector<ImageWriteFailure> finish();
  // A failure carried over from an earlier queue, reported by the next finish().
  void keepFailure(ImageWriteFailure failure);
  int workers() const { return static_cast<int>(threads_.size()); }

 private:
  struct Job {
    long sequence;
    FileReplacement file;
    Encoder encode;
  };
  void work(const std::function<void()>& warmUp);
  void run(Job& job);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::map<std::string, std::deque<long>> unfinished_;  // per file: the jobs not finished, oldest first
  std::vector<std::pair<long, ImageWriteFailure>> failures_;
  long nextSequence_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
