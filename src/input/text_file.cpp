#include "input/text_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>

#include "state/failure.h"

namespace kestor {

std::string readTextFile(const std::string& fileName, const std::string& role) {
  const std::string what = role + " file '" + fileName + "'";
  // Only regular files: a FIFO would block the run and a device such as /dev/zero never ends.
  struct stat status {};
  if (::stat(fileName.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    throw Failure("cannot open " + what + ": " +
                  (S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file"));
  }
  std::ifstream file(fileName, std::ios::binary);
  if (!file) throw Failure("cannot open " + what + ": " + std::strerror(errno));
  const auto size = static_cast<unsigned long long>(status.st_size);
  if (size > maxTextFileBytes) {
    throw Failure(what + " holds " + std::to_string(size) + " bytes, more than the " +
                  std::to_string(maxTextFileBytes) + " an input file may hold");
  }
  std::string text;
  try {
    text.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw Failure("out of memory while reading " + what);
  }
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (file.bad()) throw Failure("cannot read " + what);
  // A byte-order mark written by some editors is no part of the text.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

}  // namespace kestor
