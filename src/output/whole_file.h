// A text output written whole: under a temporary name in its folder, renamed into place when
// complete, so that a script never reads half a file and a failed write keeps the previous one.
#pragma once

#include <string>

namespace kestor {

// Replaces `path` with `text`; a failure ends the run with a message naming `role` and the file.
void replaceWholeFile(const std::string& path, const std::string& text, const char* role);

}  // namespace kestor
