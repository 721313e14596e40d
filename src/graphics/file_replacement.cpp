/*
 * Replaces a file by filling a temporary one beside it and renaming that over it. The constructor
 * follows links, makes the temporary file and sets its permissions; write fills and closes it, and
 * place renames it. If that point is not reached, fail or the destructor removes it. A
 * process-wide set behind a mutex lists the temporary files for the cleanup functions. Character
 * devices and FIFOs take a shorter path: write keeps the bytes and place sends them.
 */
#include "graphics/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

// The temporary files of this process. A file is made and listed under the lock, so an
// interruption that takes the lock finds every one.
std::mutex& temporariesMutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<std::string>& temporaries() {
  static std::set<std::string> names;
  return names;
}

void forget(const std::string& temporary) {
  std::lock_guard lock(temporariesMutex());
  temporaries().erase(temporary);
}

// The permissions a plain new file gets; mkstemp would give 0600.
mode_t newFileMode() {
  static const mode_t mode = [] {
    // umask reports the old mask only by setting a new one, so it is put back at once, and the
    // result is kept for the process. A mask of 022 gives 0666 & ~022 = 0644.
    const mode_t mask = umask(022);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

const char* const marker = ".kestor-";

// ".<name>.kestor-<process>-XXXXXX" beside the file: the process names who may remove it.
std::string temporaryPattern(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // For "out/plot.pdf" in process 12 this gives "out/.plot.pdf.kestor-12-XXXXXX". Staying in the
  // target's folder keeps the later rename within one directory.
  return folder + "." + name + marker + std::to_string(::getpid()) + "-XXXXXX";
}

// The process that made a temporary file of that name, or 0 for any other name.
long temporaryOwner(const std::string& name) {
  if (!name.starts_with(".")) return 0;
  // The last marker counts, since the target's own name may contain the same text.
  const size_t at = name.rfind(marker);
  if (at == std::string::npos || at == 0) return 0;
  const size_t digits = at + std::strlen(marker);
  const size_t dash = name.find('-', digits);
  // The name must end six characters after the dash, the length of the XXXXXX part, hence dash +
  // 7.
  if (dash == std::string::npos || dash == digits || name.size() != dash + 7) return 0;
  long process = 0;
  for (size_t i = digits; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9' || process > INT_MAX / 10) return 0;
    process = process * 10 + (name[i] - '0');
  }
  return process;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string followedPath(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) == 0) {
    struct stat own {};
    // Only a link to a regular file is resolved here; a device keeps the name it was given.
    if (!S_ISREG(status.st_mode) || ::lstat(name.c_str(), &own) != 0 || !S_ISLNK(own.st_mode)) return name;
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (resolved == nullptr) return name;
    std::string path = resolved;
    std::free(resolved);
    return path;
  }
  // A dangling link: the name the last link gives, in the folder of that link.
  std::string path = name;
  // Stops at the first name that is not a link, including one that does not exist yet. The limit
  // ends a cycle of links.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0 || !S_ISLNK(own.st_mode)) return path;
    std::vector<char> text(PATH_MAX + 1);
    const ssize_t length = ::readlink(path.c_str(), text.data(), PATH_MAX);
    if (length <= 0) return path;
    const std::string target(text.data(), static_cast<size_t>(length));
    // A relative link counts from its own folder: "out/a" holding "b" leads to "out/b".
    path = target.starts_with("/") ? target : folderOf(path) + target;
  }
  return path;
}

FileReplacement::FileReplacement(std::string target) : target_(std::move(target)), path_(followedPath(target_)) {
  struct stat status {};
  const bool exists = ::stat(path_.c_str(), &status) == 0;
  // Renaming over a device or FIFO would put a plain file in its place, so these get no temporary
  // file.
  if (exists && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))) {
    direct_ = true;
    return;
  }
  // A replaced file keeps its permissions; a new one gets those of a plain new file.
  const mode_t mode = exists && S_ISREG(status.st_mode) ? (status.st_mode & 07777) : newFileMode();
  std::string pattern = temporaryPattern(path_);
  // mkostemp writes the chosen name over the X characters, so it needs a writable copy ending in a
  // null.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  {
    std::lock_guard lock(temporariesMutex());
    descriptor_ = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor_ >= 0) temporaries().insert(name.data());
  }
  if (descriptor_ < 0) {
    error_ = std::strerror(errno);
    return;
  }
  temporary_ = name.data();
  if (fchmod(descriptor_, mode) != 0) fail("cannot set permissions");
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      error_(std::move(other.error_)),
      directBytes_(std::move(other.directBytes_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      direct_(other.direct_),
      written_(other.written_) {
  // A moved-from string has unspecified content, and a name left there would let the source's
  // destructor delete this object's file.
  other.temporary_.clear();
}

FileReplacement::~FileReplacement() {
  if (descriptor_ >= 0) close(descriptor_);
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    forget(temporary_);
  }
}

bool FileReplacement::fail(const char* what) {
  // The message is built first, because close and unlink may overwrite errno.
  error_ = std::string(what) + ": " + std::strerror(errno);
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    forget(temporary_);
  }
  temporary_.clear();
  return false;
}

namespace {

// Writes every byte; false with errno set otherwise (ENOSPC for a write that makes no progress).
bool writeAll(int descriptor, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t step = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) {
      if (step == 0) errno = ENOSPC;
      return false;
    }
    // A write may take only part of the bytes; the next one goes on from there.
    written += static_cast<size_t>(step);
  }
  return true;
}

}  // namespace

bool FileReplacement::write(const std::string& bytes) {
  if (direct_) {
    directBytes_ = bytes;
    written_ = error_.empty();
    return written_;
  }
  if (descriptor_ < 0) return false;
  if (!writeAll(descriptor_, bytes)) return fail("cannot write");
  // The member gives up the descriptor before the close, so that fail cannot close the same number
  // twice. A failing close counts as a failed write, since some file systems report write errors
  // only then.
  const int descriptor = std::exchange(descriptor_, -1);
  if (close(descriptor) != 0) return fail("cannot write");
  written_ = true;
  return true;
}

bool FileReplacement::place() {
  if (!written_) return false;
  // Cleared before the attempt, so a second call returns false instead of placing again.
  written_ = false;
  if (direct_) {
    const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) return fail("cannot open");
    const bool whole = writeAll(descriptor, directBytes_);
    // Saved because the close below may change errno before fail turns it into text. A write error
    // takes precedence over one from the close.
    const int error = errno;
    directBytes_.clear();
    if (close(descriptor) != 0 && whole) return fail("cannot write");
    errno = error;
    return whole || fail("cannot write");
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) return fail("cannot rename into place");
  // The name stays listed until the rename is done, so an interruption before it still finds the
  // file.
  forget(temporary_);
  temporary_.clear();
  return true;
}

std::recursive_timed_mutex& placementMutex() {
  // Recursive, so the thread holding it may lock it again; timed, so a waiter can give up.
  static std::recursive_timed_mutex mutex;
  return mutex;
}

void removeTemporaryFilesForExit() {
  // The lock is kept: no file is made after this.
  temporariesMutex().lock();
  for (const std::string& name : temporaries()) unlink(name.c_str());
}

int removeLeftoverTemporaries(const std::string& folder) {
  DIR* entries = ::opendir(folder.empty() ? "." : folder.c_str());
  if (entries == nullptr) return 0;
  const std::string prefix = folder.empty() || folder.ends_with("/") ? folder : folder + "/";
  int removed = 0;
  while (const dirent* entry = ::readdir(entries)) {
    const long owner = temporaryOwner(entry->d_name);
    // Besides marking foreign names, 0 must not reach kill, where it would mean the caller's whole
    // process group.
    if (owner <= 0) continue;
    // A process of that number may be a later one; a run removes only what it cannot be writing.
    bool gone = ::kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH;
    // A file with this process's own number may come from an earlier process that had it, so the
    // list decides. The bare name is tried too: with folder "./" the prefixed name would miss a
    // file listed without a folder.
    if (owner == ::getpid()) {
      std::lock_guard lock(temporariesMutex());
      gone = temporaries().count(prefix + entry->d_name) == 0 && temporaries().count(entry->d_name) == 0;
    }
    if (gone && ::unlink((prefix + entry->d_name).c_str()) == 0) ++removed;
  }
  ::closedir(entries);
  return removed;
}
