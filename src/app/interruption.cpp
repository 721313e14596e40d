#include "app/interruption.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "app/run_folder_lock.h"
#include "graphics/file_replacement.h"

namespace kestor {
namespace {

std::mutex& extraMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void()>& extraRemoval() {
  static std::function<void()> remove;
  return remove;
}

}  // namespace

void alsoRemoveOnInterruption(std::function<void()> remove) {
  const std::lock_guard lock(extraMutex());
  extraRemoval() = std::move(remove);
}

void endCleanlyOnInterruption() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  std::thread([signals] {
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    // Files being put in place finish first, so a member's files are all old or all new; a write
    // into a pipe nobody reads is not waited for long.
    const bool placing = placementMutex().try_lock_for(std::chrono::seconds(5));
    (void)placing;
    removeTemporaryFilesForExit();
    {
      const std::lock_guard lock(extraMutex());
      if (extraRemoval()) extraRemoval()();
    }
    releaseRunFolderLockForExit();
    const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    const std::string message = std::string("kestor: interrupted by ") + name + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
    ::_exit(128 + signal);
  }).detach();
}

}  // namespace kestor
