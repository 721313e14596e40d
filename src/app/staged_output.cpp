/*
 * Gathers a file's text in a memory stream, from which publish() hands a copy to replaceFile, so a
 * growing text can be published several times.
 */
#include "app/staged_output.h"

#include <cstdlib>
#include <filesystem>
#include <new>

#include "graphics/file_replacement.h"

namespace kestor {

std::string replaceFile(const std::string& name, const std::string& text) {
  // A symbolic link keeps pointing where it did: the file it names is replaced.
  std::error_code error;
  std::string target = name;
  if (std::filesystem::is_symlink(name, error)) {
    const std::filesystem::path resolved = std::filesystem::canonical(name, error);
    if (!error) target = resolved.string();
  }
  FileReplacement file(target);
  if (file.ok()) file.commit(text);
  if (file.error().empty()) return "";
  // The reason alone: the caller names the file and what was done.
  const std::string reason = file.error();
  const std::size_t colon = reason.find(": ");
  // Cuts the lead-in: 'cannot open x: denied' becomes 'denied'; a text of another form is returned
  // whole.
  return reason.starts_with("cannot ") && colon != std::string::npos ? reason.substr(colon + 2) : reason;
}

StagedOutput::StagedOutput(std::string name, std::string role)
    : name_(std::move(name)), role_(std::move(role)), stream_(open_memstream(&buffer_, &size_)) {
  if (!stream_) throw std::bad_alloc();
}

StagedOutput::~StagedOutput() {
  // The stream uses the buffer until fclose, which leaves it to the caller to free.
  std::fclose(stream_);
  std::free(buffer_);
}

std::string StagedOutput::text() const {
  // buffer_ and size_ are only sure to be current after a flush.
  std::fflush(stream_);
  return std::string(buffer_, size_);
}

std::string StagedOutput::publish() const {
  const std::string reason = std::ferror(stream_) ? "out of memory" : replaceFile(name_, text());
  return reason.empty() ? "" : "cannot write " + role_ + " file '" + name_ + "': " + reason;
}

void StagedOutput::clear() {
  std::fflush(stream_);
  // The flush after rewind brings size_ to the new position, 0. rewind also clears the error flag
  // that publish() tests.
  std::rewind(stream_);
  std::fflush(stream_);
}

void StagedOutput::assign(const std::string& text) {
  clear();
  std::fwrite(text.data(), 1, text.size(), stream_);
}

}  // namespace kestor
