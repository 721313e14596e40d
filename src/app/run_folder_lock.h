// One run at a time in a folder: an exclusive lock (flock) on the file .kestor.lock of the working
// folder. The file is removed when the run ends (a run killed outright leaves it empty, and the
// next run takes it over). A second run waits for the first and says so.
#pragma once

#include <cstdio>

namespace kestor {

inline constexpr const char* runLockFileName = ".kestor.lock";

class RunFolderLock {
 public:
  // Takes the lock, waiting for a run that holds it (one line on `messages` while it waits). A
  // folder where the lock file cannot be made goes without: the run's own checks refuse it.
  explicit RunFolderLock(std::FILE* messages);
  ~RunFolderLock() { release(); }
  RunFolderLock(const RunFolderLock&) = delete;
  RunFolderLock& operator=(const RunFolderLock&) = delete;
  // Removes the lock file and lets the next run in.
  void release();

 private:
  int descriptor_ = -1;
};

// For a process about to end on a signal: removes the lock file if this process holds it.
void releaseRunFolderLockForExit();

}  // namespace kestor
