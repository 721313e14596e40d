// Output files held in memory while a member is fitted and put in place only when complete.
//
// A file is written under a temporary name in its own folder and renamed over its name, so a run
// that stops early, is interrupted or meets a full disk leaves the previous file whole.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "graphics/file_replacement.h"
#include "threads/thread_budget.h"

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

// A file of `role` written by others (a picture), ready to be put in place, or why it is not.
struct ReadyFile {
  std::string role;
  std::string name;
  std::optional<FileReplacement> file;  // empty: it could not be written
  std::string reason;
};

// Puts a member's files in place together: every text is written under its temporary name
// first (side by side with threads to spare), then, if every file was written, all are renamed
// over their names at once, an interruption waiting for the last. Otherwise no file changes and
// the Failure names every file that could not be written, in order, on one line
// ("cannot write <role> file '<name>': <reason>; ...").
// `beforePlacing`, if given, runs once every file is written and before any is renamed (the files
// that grow in place take their bytes there); a failure it returns stops the placing the same way.
void publishTogether(const std::vector<const StagedOutput*>& texts, std::vector<ReadyFile> others = {},
                     const ThreadBudget& threads = ThreadBudget(),
                     const std::function<std::string()>& beforePlacing = {});

}  // namespace kestor
