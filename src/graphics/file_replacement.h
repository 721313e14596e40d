// A file written under a temporary name in its own folder and renamed into place when complete,
// so a reader never sees half a file and a failed write leaves the previous file whole.
#pragma once

#include <string>

class FileReplacement {
 public:
  // Creates the temporary file at once, so a missing or unwritable folder is known before any work.
  // On failure ok() is false and error() says why.
  explicit FileReplacement(std::string target);
  ~FileReplacement();  // removes the temporary file unless committed
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool ok() const { return descriptor_ >= 0; }
  const std::string& target() const { return target_; }
  const std::string& error() const { return error_; }
  // Writes all bytes and renames the file into place; false with error() set otherwise.
  // May run on another thread than the constructor.
  bool commit(const std::string& bytes);

 private:
  bool fail(const char* what);
  std::string target_;
  std::string temporary_;
  std::string error_;
  int descriptor_ = -1;
};
