/*
 * Gives the text to one FileReplacement and throws Failure, with that object's error text, if
 * opening or commit fails.
 */
#include "output/whole_file.h"

#include "graphics/file_replacement.h"
#include "state/failure.h"

namespace kestor {

void replaceWholeFile(const std::string& path, const std::string& text, const char* role) {
  FileReplacement file(path);
  if (!file.ok() || !file.commit(text)) {
    throw Failure(std::string("cannot write ") + role + " '" + path + "': " + file.error());
  }
}

}  // namespace kestor
