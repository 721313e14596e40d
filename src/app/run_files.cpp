#include "app/run_files.h"

#include <cerrno>
#include <cstring>

#include "state/failure.h"

namespace kestor {

namespace {

std::FILE* openFile(const std::string& name, const std::string& role, const char* mode) {
  std::FILE* file = std::fopen(name.c_str(), mode);
  if (!file) {
    throw Failure("cannot open " + role + " file '" + name + "': " + std::strerror(errno));
  }
  return file;
}

}  // namespace

std::FILE* openOutputFile(const std::string& name, const std::string& role) {
  return openFile(name, role, "w");
}

std::FILE* openAppendFile(const std::string& name, const std::string& role) {
  return openFile(name, role, "a");
}

void closeOutputFile(std::FILE*& file, const std::string& name, const std::string& role) {
  if (!file) return;
  const bool failed = std::ferror(file) != 0;
  const bool closeFailed = std::fclose(file) != 0;
  file = nullptr;
  if (failed || closeFailed) {
    throw Failure("cannot write " + role + " file '" + name + "'");
  }
}

}  // namespace kestor
