/*
 * Collects output text in memory streams and moves it to disk through FileReplacement.
 * publishTogether works in stages: write every text, stop if one failed, feed the direct files,
 * then place the others under the placement mutex. Failures within a stage are gathered into one
 * message before it throws.
 */
#include "app/staged_output.h"

#include <cstdlib>
#include <filesystem>
#include <new>

#include "graphics/file_replacement.h"
#include "state/failure.h"

namespace kestor {

namespace {

// The reason alone: the caller names the file and what was done.
std::string reasonOf(const FileReplacement& file) {
  // Keeps what follows the first ": ", so "cannot open x: disk full" becomes "disk full"; other
  // messages pass whole.
  const std::string& reason = file.error();
  const std::size_t colon = reason.find(": ");
  return reason.starts_with("cannot ") && colon != std::string::npos ? reason.substr(colon + 2) : reason;
}

std::string cannotWrite(const std::string& role, const std::string& name, const std::string& reason) {
  return "cannot write " + role + " file '" + name + "': " + reason;
}

}  // namespace

std::string replaceFile(const std::string& name, const std::string& text) {
  FileReplacement file(name);
  if (file.ok()) file.commit(text);
  return file.error().empty() ? "" : reasonOf(file);
}

void publishTogether(const std::vector<const StagedOutput*>& texts, std::vector<ReadyFile> others,
                     const ThreadBudget& threads, const std::function<std::string()>& beforePlacing) {
  // Sized beforehand so that each task fills only its own slot and needs no lock.
  std::vector<ReadyFile> files(texts.size());
  threads.forEach(static_cast<int>(texts.size()), [&](int i) {
    const StagedOutput& text = *texts[i];
    ReadyFile& ready = files[i];
    ready.role = text.role();
    ready.name = text.name();
    if (std::ferror(text.stream())) {
      ready.reason = "out of memory";
      return;
    }
    FileReplacement file(text.name());
    if (file.ok() && file.write(text.text())) {
      ready.file.emplace(std::move(file));
    } else {
      ready.reason = reasonOf(file);
    }
  });
  for (ReadyFile& other : others) files.push_back(std::move(other));
  std::string failures;
  const auto fail = [&failures](const ReadyFile& ready) {
    failures += (failures.empty() ? "" : "; ") + cannotWrite(ready.role, ready.name, ready.reason);
  };
  for (const ReadyFile& ready : files) {
    if (!ready.file) fail(ready);
  }
  if (!failures.empty()) throw Failure(failures);
  // Devices and pipes take their bytes first: what they were given cannot be taken back.
  for (ReadyFile& ready : files) {
    // The optional can be dereferenced from here on, as an empty one has already led to the throw
    // above.
    if (ready.file->direct() && !ready.file->place()) {
      ready.reason = reasonOf(*ready.file);
      fail(ready);
    }
  }
  if (!failures.empty()) throw Failure(failures);
  // Held until the function returns or throws, so beforePlacing and all renames fall under one
  // lock.
  const std::lock_guard placing(placementMutex());
  if (beforePlacing) {
    const std::string grown = beforePlacing();
    if (!grown.empty()) throw Failure(grown);
  }
  for (ReadyFile& ready : files) {
    if (!ready.file->direct() && !ready.file->place()) {
      ready.reason = reasonOf(*ready.file);
      fail(ready);
    }
  }
  if (!failures.empty()) throw Failure(failures);
}

// The stream keeps the addresses of buffer_ and size_, so both must stay declared before stream_:
// their initialisers would otherwise overwrite what open_memstream stored.
StagedOutput::StagedOutput(std::string name, std::string role)
    : name_(std::move(name)), role_(std::move(role)), stream_(open_memstream(&buffer_, &size_)) {
  if (!stream_) throw std::bad_alloc();
}

StagedOutput::~StagedOutput() {
  // Closing may still update buffer_, so it is freed afterwards.
  std::fclose(stream_);
  std::free(buffer_);
}

std::string StagedOutput::text() const {
  // buffer_ and size_ are current only after a flush.
  std::fflush(stream_);
  return std::string(buffer_, size_);
}

void StagedOutput::clear() {
  std::fflush(stream_);
  std::rewind(stream_);
  std::fflush(stream_);
}

void StagedOutput::assign(const std::string& text) {
  clear();
  std::fwrite(text.data(), 1, text.size(), stream_);
}

}  // namespace kestor
