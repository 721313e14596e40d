// The whole text of an input file.
#pragma once

#include <string>

namespace kestor {

// The largest input file read (a spectrum of the largest channel count takes a few tens of MB).
constexpr unsigned long long maxTextFileBytes = 256ULL << 20;

// Only regular files are read, and pipes (FIFOs) when `pipeToo` (read to their end, within the same
// limit); a UTF-8 byte-order mark at the start is dropped.
// Throws Failure("cannot open <role> file '<name>': <reason>").
std::string readTextFile(const std::string& fileName, const std::string& role, bool pipeToo = false);

}  // namespace kestor
