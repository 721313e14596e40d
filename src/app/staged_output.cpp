#include "app/staged_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

namespace kestor {
namespace {

// New files get the usual permissions (0666 less the umask); a replaced file keeps its own.
mode_t permissionsFor(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) == 0) return status.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::strerror(errno);
    }
    done += static_cast<std::size_t>(written);
  }
  return "";
}

}  // namespace

std::string replaceFile(const std::string& name, const std::string& text) {
  // A symbolic link keeps pointing where it did: the file it names is replaced.
  std::error_code error;
  std::filesystem::path target = name;
  if (std::filesystem::is_symlink(target, error)) {
    const std::filesystem::path resolved = std::filesystem::canonical(target, error);
    if (!error) target = resolved;
  }
  const std::filesystem::path folder = target.parent_path();
  // Built by appending: GCC 12 warns falsely on this operator+ chain.
  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  const std::string pattern = (folder / hidden).string();
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return std::strerror(errno);
  std::string reason = writeAll(fd, text);
  if (reason.empty() && ::fchmod(fd, permissionsFor(target.string())) != 0) reason = std::strerror(errno);
  if (::close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
  if (reason.empty() && std::rename(temporary.data(), target.c_str()) != 0) reason = std::strerror(errno);
  if (!reason.empty()) {
    ::unlink(temporary.data());
  }
  return reason;
}

StagedOutput::StagedOutput(std::string name, std::string role)
    : name_(std::move(name)), role_(std::move(role)), stream_(open_memstream(&buffer_, &size_)) {
  if (!stream_) throw std::bad_alloc();
}

StagedOutput::~StagedOutput() {
  std::fclose(stream_);
  std::free(buffer_);
}

std::string StagedOutput::text() const {
  std::fflush(stream_);
  return std::string(buffer_, size_);
}

std::string StagedOutput::publish() const {
  const std::string reason = std::ferror(stream_) ? "out of memory" : replaceFile(name_, text());
  return reason.empty() ? "" : "cannot write " + role_ + " file '" + name_ + "': " + reason;
}

void StagedOutput::clear() {
  std::fflush(stream_);
  std::rewind(stream_);
  std::fflush(stream_);
}

}  // namespace kestor
