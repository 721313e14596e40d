#include "app/run_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace kestor {
namespace {

// The descriptor of the lock file while this process holds it, else -1.
std::atomic<int> heldDescriptor{-1};

// True when the descriptor is still the file of that name: a run that ended may have removed the
// file while this one waited on it.
bool stillNamed(int descriptor) {
  struct stat open {}, named {};
  return ::fstat(descriptor, &open) == 0 && ::stat(runLockFileName, &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

bool lockWaiting(int descriptor) {
  while (::flock(descriptor, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

RunFolderLock::RunFolderLock(std::FILE* messages) {
  bool told = false;
  for (;;) {
    descriptor_ = ::open(runLockFileName, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor_ < 0) return;
    bool locked = ::flock(descriptor_, LOCK_EX | LOCK_NB) == 0;
    if (!locked && !told) {
      std::fprintf(messages, "kestor: another run is writing in this folder; waiting until it ends\n");
      std::fflush(messages);
      told = true;
    }
    if (!locked) locked = lockWaiting(descriptor_);
    if (locked && stillNamed(descriptor_)) break;
    ::close(descriptor_);
    descriptor_ = -1;
    if (!locked) return;
  }
  heldDescriptor = descriptor_;
}

void RunFolderLock::release() {
  if (descriptor_ < 0) return;
  // Removed while held, so a run that opened it meanwhile sees it is gone and makes its own.
  if (heldDescriptor.exchange(-1) >= 0) ::unlink(runLockFileName);
  ::close(descriptor_);
  descriptor_ = -1;
}

void releaseRunFolderLockForExit() {
  if (heldDescriptor.exchange(-1) >= 0) ::unlink(runLockFileName);
}

}  // namespace kestor
