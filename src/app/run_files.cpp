#include "app/run_files.h"

#include <cerrno>
#include <cstring>

#include "state/failure.h"

namespace kestor {

std::FILE* openOutputFile(const std::string& name, const std::string& role) {
  std::FILE* file = std::fopen(name.c_str(), "w");
  if (!file) {
    throw Failure("kestor: cannot open " + role + " file '" + name + "': " + std::strerror(errno));
  }
  return file;
}

void closeOutputFile(std::FILE*& file, const std::string& name, const std::string& role) {
  if (!file) return;
  const bool failed = std::ferror(file) != 0;
  const bool closeFailed = std::fclose(file) != 0;
  file = nullptr;
  if (failed || closeFailed) {
    throw Failure("kestor: cannot write " + role + " file '" + name + "'");
  }
}

}  // namespace kestor
