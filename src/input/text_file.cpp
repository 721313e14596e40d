#include "input/text_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "state/failure.h"

namespace kestor {

std::string readTextFile(const std::string& fileName, const std::string& role) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) {
    throw Failure("cannot open " + role + " file '" + fileName + "': " + std::strerror(errno));
  }
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace kestor
