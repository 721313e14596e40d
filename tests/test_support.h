// Helpers shared by the test programs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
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

// A whole control file for `spectra` spectra of `channels` channels around `sections`: a spectrum
// section (the names on one line, every range 1 .. channels-1), then the two header lines of the
// background and T0 section and `sections`, which must hold the rest.
std::string controlFileAround(int spectra, const std::string& sections, int channels = 400,
                              double calibration = 0.025);
// The lines before `sections` in controlFileAround: its line n is line n + this of the file.
int linesBeforeSections(int spectra);
// The sections after the background and T0 lines: a one-Gaussian RF, the inverse share, no source
// and an independent sample model without components.
extern const char* const afterBackgroundAndT0;
// `sections` for the sample section alone: the background, T0, a one-Gaussian RF, the inverse
// share and no source stand before it, then "#sample", the model type and `sample`.
std::string beforeSample(int modelType, const std::string& sample);
// Lines before `sample` in controlFileAround(spectra, beforeSample(type, sample)).
int linesBeforeSample(int spectra);
// A whole control file of one spectrum whose sections are minimal, ending in `commands` (the
// '#commands' header and its lines), and the lines before `commands` in it.
std::string controlFileWithCommands(const std::string& commands);
int linesBeforeCommands();
// The message with every "<file>:<n>:" moved by `lines` lines, for a table written for the section alone.
std::string movedLines(const std::string& message, int lines);

// A bundled example (examples/<name>, with its subfolders) copied into `dir`; returns the folder.
std::filesystem::path copyExample(const TempDir& dir, const std::string& example);
// The control file `controlFile` with its '#commands' section holding `commands` instead.
void replaceCommands(const std::filesystem::path& controlFile, const std::string& commands);

// Runs the kestor program with the arguments (already quoted as for a shell) in `directory`.
CommandResult runKestor(const std::filesystem::path& directory, const std::string& arguments,
                        const std::string& standardInput = "");

// The first file mapped into this process whose path contains `fragment`, or "".
std::string mappedLibrary(const std::string& fragment);

// A PDF's bytes without the second it was written in (its /CreationDate); anything else as it is.
std::string withoutCreationDate(std::string bytes);
// Every regular file below `folder`, by its path relative to it, with its bytes (PDFs without their
// creation date).
std::map<std::string, std::string> filesBelow(const std::filesystem::path& folder);

// Runs kestor-generate with the arguments (already quoted as for a shell) in `directory`.
CommandResult runGenerator(const std::filesystem::path& directory, const std::string& arguments);

}  // namespace kestor::test
