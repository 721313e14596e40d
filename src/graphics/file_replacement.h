// A file written under a temporary name in its own folder and renamed into place when complete,
// so a reader never sees half a file and a failed write leaves the previous file whole.
//
// The temporary files of the process are known by name: an interruption removes them
// (removeTemporaryFilesForExit) and a later run removes those of a process that died
// (removeLeftoverTemporaries). A character device or a FIFO is written directly, without one.
#pragma once

#include <mutex>
#include <string>

class FileReplacement {
 public:
  // Creates the temporary file at once, so a missing or unwritable folder is known before any work.
  // A symbolic link, dangling or not, keeps pointing where it did: the file it leads to is written.
  // On failure ok() is false and error() says why.
  explicit FileReplacement(std::string target);
  ~FileReplacement();  // removes the temporary file unless placed
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool ok() const { return descriptor_ >= 0 || (direct_ && error_.empty()); }
  const std::string& target() const { return target_; }
  const std::string& error() const { return error_; }
  // True for a character device or a FIFO: written when placed, with no temporary name.
  bool direct() const { return direct_; }
  // Writes all bytes under the temporary name (a direct file keeps them for place()); false with
  // error() set otherwise. May run on another thread than the constructor.
  bool write(const std::string& bytes);
  // Renames the written file into place (writes a direct file); false with error() set otherwise.
  bool place();
  bool commit(const std::string& bytes) { return write(bytes) && place(); }

 private:
  bool fail(const char* what);
  std::string target_;
  std::string path_;  // the file written: the target with its links followed
  std::string temporary_;
  std::string error_;
  std::string directBytes_;
  int descriptor_ = -1;
  bool direct_ = false;
  bool written_ = false;
};

// The file a name leads to: a symbolic link is followed, a dangling one too (to the name it would
// create), up to 40 links. A name that is no link comes back as given.
std::string followedPath(const std::string& name);

// Held while a set of files is put in place: an interruption waits for it (a few seconds at most).
std::recursive_timed_mutex& placementMutex();

// Removes every temporary file of this process and keeps any more from being made; for a process
// about to end on a signal.
void removeTemporaryFilesForExit();

// Removes from `folder` the temporary files of processes that no longer run (a run killed with
// SIGKILL or a crash). Returns how many.
int removeLeftoverTemporaries(const std::string& folder);
