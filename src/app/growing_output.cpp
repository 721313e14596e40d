/*
 * Keeps one file open for writing and extends it in place, remembering its length and last bytes
 * so that a failed write can be undone. The first append goes through replaceFile and then adopt,
 * which opens the result; later ones write at an offset worked out from size_. Both size_ and
 * tail_ change only after success, so they describe the last complete content.
 */
#include "app/growing_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/staged_output.h"

namespace kestor {
namespace {

constexpr std::size_t keptTail = 16;

// pwrite may take fewer bytes than asked, so the loop goes on from where it stopped; EINTR just
// repeats the call.
bool writeAt(int descriptor, const char* data, std::size_t size, std::size_t offset) {
  while (size > 0) {
    const ssize_t written = pwrite(descriptor, data, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

GrowingOutput::GrowingOutput(std::string name, std::string role) : name_(std::move(name)), role_(std::move(role)) {}

GrowingOutput::~GrowingOutput() {
  if (descriptor_ >= 0) close(descriptor_);
}

std::string GrowingOutput::failure(const std::string& reason) const {
  return "cannot write " + role_ + " file '" + name_ + "': " + reason;
}

std::string GrowingOutput::adopt(const std::string& bytes) {
  // The file just put in place (a symbolic link leads to it as to the replaced one).
  descriptor_ = open(name_.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor_ < 0) return failure(std::strerror(errno));
  size_ = bytes.size();
  tail_ = bytes.substr(bytes.size() - std::min(bytes.size(), keptTail));
  return "";
}

std::string GrowingOutput::append(const std::string& bytes, std::size_t replacedTail) {
  if (descriptor_ < 0) {
    const std::string reason = replaceFile(name_, bytes);
    if (!reason.empty()) return failure(reason);
    return adopt(bytes);
  }
  // Only bytes held in tail_ can be restored, so the overlap is limited to them. With size_ 100
  // and replacedTail 3, writing starts at 97.
  replacedTail = std::min({replacedTail, size_, tail_.size()});
  const std::size_t offset = size_ - replacedTail;
  if (!writeAt(descriptor_, bytes.data(), bytes.size(), offset)) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "short write";
    // Back to what the last member left: its closing bytes, and no more.
    writeAt(descriptor_, tail_.data() + tail_.size() - replacedTail, replacedTail, offset);
    if (ftruncate(descriptor_, static_cast<off_t>(size_)) != 0) return failure(reason + "; the file may end early");
    return failure(reason);
  }
  size_ = offset + bytes.size();
  // Older bytes stay after a short append: "abcd]}" with 2 replaced by "x]}" becomes "abcdx]}".
  std::string last = tail_.substr(0, tail_.size() - replacedTail) + bytes;
  tail_ = last.substr(last.size() - std::min(last.size(), keptTail));
  return "";
}

}  // namespace kestor
