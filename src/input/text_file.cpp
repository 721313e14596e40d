#include "input/text_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <vector>

#include "state/failure.h"

namespace kestor {

namespace {

std::string tooLarge(const std::string& what, unsigned long long size) {
  return what + " holds " + std::to_string(size) + " bytes, more than the " + std::to_string(maxTextFileBytes) +
         " an input file may hold";
}

// A pipe's size is known at its end only: it is read in pieces.
std::string readPipe(std::ifstream& file, const std::string& what) {
  std::string text;
  std::vector<char> piece(1 << 16);
  while (file.read(piece.data(), static_cast<std::streamsize>(piece.size())) || file.gcount() > 0) {
    const auto count = static_cast<std::size_t>(file.gcount());
    if (text.size() + count > maxTextFileBytes) throw Failure(tooLarge(what, text.size() + count) + " (or more)");
    try {
      text.append(piece.data(), count);
    } catch (const std::bad_alloc&) {
      throw Failure("out of memory while reading " + what);
    }
  }
  if (file.bad()) throw Failure("cannot read " + what);
  return text;
}

}  // namespace

std::string readTextFile(const std::string& fileName, const std::string& role, bool pipeToo) {
  const std::string what = role + " file '" + fileName + "'";
  // Only regular files, and pipes where the caller takes them: a FIFO nobody writes would block the
  // run and a device such as /dev/zero never ends.
  struct stat status {};
  const bool exists = ::stat(fileName.c_str(), &status) == 0;
  const bool pipe = exists && S_ISFIFO(status.st_mode) && pipeToo;
  if (exists && !S_ISREG(status.st_mode) && !pipe) {
    throw Failure("cannot open " + what + ": " +
                  (S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file"));
  }
  std::ifstream file(fileName, std::ios::binary);
  if (!file) throw Failure("cannot open " + what + ": " + std::strerror(errno));
  std::string text;
  if (pipe) {
    text = readPipe(file, what);
  } else {
    const auto size = static_cast<unsigned long long>(status.st_size);
    if (size > maxTextFileBytes) throw Failure(tooLarge(what, size));
    try {
      text.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
      throw Failure("out of memory while reading " + what);
    }
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (file.bad()) throw Failure("cannot read " + what);
  }
  // A byte-order mark written by some editors is no part of the text.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

}  // namespace kestor
