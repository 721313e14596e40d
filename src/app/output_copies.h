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

// The positron energy at the start of a member directory name such as "12.5keV"; false when the
// name does not begin with a number.
bool energyOf(const std::string& directoryName, double& energy);

// Copies one file, replacing the target. Returns an error text, empty on success.
std::string copyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target);

// Copies every "kestor.*" file of `workingDirectory` to <baseName>-f<fitNumber>.<extension> inside
// `targetDirectory` (created if missing), one console line per copy pattern. Returns the failures.
std::vector<std::string> copyKestorFiles(ReportSink& out, const std::filesystem::path& workingDirectory,
                                         const std::filesystem::path& targetDirectory,
                                         const std::string& baseName, long fitNumber);

}  // namespace kestor
