/*
 * Derives the names of a List member's copies from its spectrum names and writes the copies from
 * text held in memory. The name functions are pure, so the check of output names before the run
 * can use the same rules as the copying. Write errors are returned as text, and an empty string
 * means success.
 */
#include "app/output_copies.h"

#include <cctype>
#include <cstdlib>

#include "app/staged_output.h"

namespace kestor {

// Without a '.', `find` gives npos and the whole name is kept; "a.b.c" gives "a".
std::string baseNameOf(const std::string& spectrumName) {
  return spectrumName.substr(0, spectrumName.find('.'));
}

// In "run_12_a" the underscores are at 3 and 6, so two characters from index 4 give "12". "a__b"
// gives an empty tag.
std::string runTagOf(const std::string& baseName) {
  const std::size_t first = baseName.find('_');
  const std::size_t last = baseName.rfind('_');
  if (first == std::string::npos || first == last) return "";
  return baseName.substr(first + 1, last - first - 1);
}

// Starting from an empty tag, "s_7_a" gives "7", which "s_12_b" then replaces by "12"; that tag
// has two characters and stays for all later names.
std::string nextRunTag(const std::string& current, const std::string& baseName, bool& fellBack) {
  fellBack = false;
  if (current.size() > 1) return current;
  const std::string tag = runTagOf(baseName);
  if (!tag.empty()) return tag;
  fellBack = true;
  return baseName;
}

std::string copyStem(const std::string& baseName, long fitNumber) {
  return baseName + "-f" + std::to_string(fitNumber);
}

bool energyOf(const std::string& directoryName, double& energy) {
  const char* start = directoryName.c_str();
  // `strtod` would skip leading blanks, so they are refused here. `energy` is left unchanged
  // whenever the result is false.
  if (*start == '\0' || std::isspace(static_cast<unsigned char>(*start))) return false;
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  if (end == start) return false;
  energy = value;
  return true;
}

std::string copyText(const std::string& source, const std::string& text,
                     const std::filesystem::path& target) {
  const std::string reason = replaceFile(target.string(), text);
  if (reason.empty()) return "";
  return "cannot copy '" + source + "' to '" + target.string() + "': " + reason;
}

std::vector<std::string> copyMemberFiles(ReportSink& out, const std::filesystem::path& targetDirectory,
                                         const std::string& stem, const std::vector<MemberFile>& files) {
  std::vector<std::string> failures;
  std::error_code error;
  if (!targetDirectory.empty() && !std::filesystem::is_directory(targetDirectory)) {
    std::filesystem::create_directories(targetDirectory, error);
    if (error) {
      failures.push_back("cannot create directory '" + targetDirectory.string() + "': " + error.message());
      return failures;
    }
  }
  const std::filesystem::path targetStem = targetDirectory / stem;
  out.consoleOnly("copy kestor.* -> %s.*\n", targetStem.string().c_str());
  // One failed copy does not stop the others; each failure is collected.
  for (const MemberFile& file : files) {
    const std::string failure =
        copyText(file.source, file.text, targetDirectory / (stem + "." + file.extension));
    if (!failure.empty()) failures.push_back(failure);
  }
  return failures;
}

}  // namespace kestor
