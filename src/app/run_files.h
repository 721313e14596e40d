// The results and continuation files of a run.
#pragma once

#include <cstdio>
#include <string>

namespace kestor {

// The continuation file's name is fixed; a List sequence opens its results file again under a fixed
// name after every member.
inline const std::string continuationFileName = "kestor.cnt";
inline const std::string memberResultsFileName = "kestor.res";

// Opens (truncates) a file for writing; throws Failure("cannot open <role> file
// '<name>': <reason>").
std::FILE* openOutputFile(const std::string& name, const std::string& role);
// The same for appending to a file that grows across runs.
std::FILE* openAppendFile(const std::string& name, const std::string& role);

// Closes the file (if open) and sets it to null; a write that failed shows up here and throws.
void closeOutputFile(std::FILE*& file, const std::string& name, const std::string& role);

}  // namespace kestor
