/*
 * Creates a temporary file beside the target, fills it in commit() and renames it over the target.
 * An open descriptor_ means the file can still be written, and a non-empty temporary_ means there
 * is a file to delete. The constructor, the move, fail() and commit() keep these two in step, so
 * the destructor can clean up from any state.
 */
#include "graphics/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The permissions a plain new file gets; mkstemp would give 0600.
mode_t newFileMode() {
  // umask can be read only by setting it, so it is swapped and put back, once per process. A mask
  // of 022 gives 0644.
  static const mode_t mode = [] {
    const mode_t mask = umask(022);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

std::string temporaryPattern(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // The same folder means the same file system, which rename needs. "out/a.png" becomes
  // "out/.a.png.XXXXXX".
  return folder + "." + name + ".XXXXXX";
}

}  // namespace

FileReplacement::FileReplacement(std::string target) : target_(std::move(target)) {
  const mode_t mode = newFileMode();
  std::string pattern = temporaryPattern(target_);
  // mkostemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  descriptor_ = mkostemp(name.data(), O_CLOEXEC);
  if (descriptor_ < 0) {
    error_ = std::strerror(errno);
    return;
  }
  temporary_ = name.data();
  if (fchmod(descriptor_, mode) != 0) fail("cannot set permissions");
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      error_(std::move(other.error_)),
      descriptor_(std::exchange(other.descriptor_, -1)) {
  // A moved-from string may still hold text, and the source's destructor would then delete the
  // file now owned here.
  other.temporary_.clear();
}

FileReplacement::~FileReplacement() {
  if (descriptor_ >= 0) close(descriptor_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool FileReplacement::fail(const char* what) {
  // The message comes first, as close and unlink can overwrite errno.
  error_ = std::string(what) + ": " + std::strerror(errno);
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  return false;
}

bool FileReplacement::commit(const std::string& bytes) {
  if (descriptor_ < 0) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t step = write(descriptor_, bytes.data() + written, bytes.size() - written);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) {
      // A write of 0 bytes sets no errno, so one is supplied for the message.
      if (step == 0) errno = ENOSPC;
      return fail("cannot write");
    }
    written += static_cast<size_t>(step);
  }
  // The descriptor is given up before closing, so fail() cannot close it a second time.
  const int descriptor = std::exchange(descriptor_, -1);
  if (close(descriptor) != 0) return fail("cannot write");
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return fail("cannot rename into place");
  // The temporary name no longer exists; clearing it leaves the destructor nothing to unlink.
  temporary_.clear();
  return true;
}
