// The whole text of an input file.
#pragma once

#include <string>

namespace kestor {

// Throws Failure("cannot open <role> file '<name>': <reason>").
std::string readTextFile(const std::string& fileName, const std::string& role);

}  // namespace kestor
