// Output files held in memory while a member is fitted and put in place only when complete.
//
// A file is written under a temporary name in its own folder and renamed over its name, so a run
// that stops early, is interrupted or meets a full disk leaves the previous file whole.
#pragma once

#include <cstdio>
#include <string>

namespace kestor {

// Replaces `name` by a file holding `text` (temporary file, then rename). Returns the reason of a
// failure, empty on success.
std::string replaceFile(const std::string& name, const std::string& text);

class StagedOutput {
 public:
  StagedOutput(std::string name, std::string role);
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  const std::string& name() const { return name_; }
  const std::string& role() const { return role_; }
  // The stream the text is written to; nothing reaches the disk before publish().
  std::FILE* stream() const { return stream_; }
  // Everything written so far.
  std::string text() const;
  // Puts what was written so far in place; the stream stays open for more. Returns an error text
  // ("cannot write <role> file '<name>': <reason>"), empty on success.
  std::string publish() const;
  // Drops what was written (a file rewritten by every member).
  void clear();
  // Replaces what was written by `text`.
  void assign(const std::string& text);

 private:
  std::string name_;
  std::string role_;
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_ = nullptr;
};

}  // namespace kestor
