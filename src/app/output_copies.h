// The copies of a List member's outputs under names of its own, and the names they are made from.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "state/report_sink.h"

namespace kestor {

// The spectrum name up to, not including, its first '.'.
std::string baseNameOf(const std::string& spectrumName);

// The characters strictly between the first and the last '_' of a base name; empty when there
// are fewer than two.
std::string runTagOf(const std::string& baseName);

// The run tag after a member's spectrum with `baseName`: a tag of one character or none is taken
// anew from every name; a name without a tag gives its whole base name (`fellBack` is then set).
std::string nextRunTag(const std::string& current, const std::string& baseName, bool& fellBack);

// "<baseName>-f<fitNumber>": the stem of a member's copies.
std::string copyStem(const std::string& baseName, long fitNumber);

// The positron energy at the start of a member directory name such as "12.5keV"; false when the
// name does not begin with a number.
bool energyOf(const std::string& directoryName, double& energy);

// One file a member wrote: where it was written, the extension its copies take, and its text.
struct MemberFile {
  std::string source;
  std::string extension;
  std::string text;
};

// Writes `text` over `target` (whole or not at all). Returns an error text naming `source` and
// `target`, empty on success.
std::string copyText(const std::string& source, const std::string& text,
                     const std::filesystem::path& target);

// Copies every file to <stem>.<extension> inside `targetDirectory` (created if missing), with one
// console line. Returns the failures.
std::vector<std::string> copyMemberFiles(ReportSink& out, const std::filesystem::path& targetDirectory,
                                         const std::string& stem, const std::vector<MemberFile>& files);

}  // namespace kestor
