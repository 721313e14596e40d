// Helpers shared by the test programs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestor::test {

// Path of a file in the source tree, from the repository root.
std::string sourcePath(const std::string& relative);
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& text);

// A fresh empty directory under the system's temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A stream whose text can be read back.
class CapturedStream {
 public:
  CapturedStream() : file_(open_memstream(&buffer_, &size_)) {}
  ~CapturedStream() {
    std::fclose(file_);
    std::free(buffer_);
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;
  std::FILE* file() const { return file_; }
  // The text written since the last clear().
  std::string text() const {
    std::fflush(file_);
    return std::string(buffer_ + start_, size_ - start_);
  }
  void clear() {
    std::fflush(file_);
    start_ = size_;
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::size_t start_ = 0;
  std::FILE* file_;
};

struct CommandResult {
  int exitStatus = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs the kestor program with the arguments (already quoted as for a shell) in `directory`.
CommandResult runKestor(const std::filesystem::path& directory, const std::string& arguments,
                        const std::string& standardInput = "");

// Runs kestor-generate with the arguments (already quoted as for a shell) in `directory`.
CommandResult runGenerator(const std::filesystem::path& directory, const std::string& arguments);

}  // namespace kestor::test
