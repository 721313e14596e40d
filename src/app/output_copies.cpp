#include "app/output_copies.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace kestor {

std::string baseNameOf(const std::string& spectrumName) {
  return spectrumName.substr(0, spectrumName.find('.'));
}

std::string runTagOf(const std::string& baseName) {
  const std::size_t first = baseName.find('_');
  const std::size_t last = baseName.rfind('_');
  if (first == std::string::npos || first == last) return "";
  return baseName.substr(first + 1, last - first - 1);
}

bool energyOf(const std::string& directoryName, double& energy) {
  const char* start = directoryName.c_str();
  if (*start == '\0' || std::isspace(static_cast<unsigned char>(*start))) return false;
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  if (end == start) return false;
  energy = value;
  return true;
}

std::string copyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::error_code error;
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error);
  if (error) return "cannot copy '" + source.string() + "' to '" + target.string() + "': " + error.message();
  return "";
}

std::vector<std::string> copyKestorFiles(ReportSink& out, const std::filesystem::path& workingDirectory,
                                         const std::filesystem::path& targetDirectory,
                                         const std::string& baseName, long fitNumber) {
  std::vector<std::string> failures;
  std::error_code error;
  if (!targetDirectory.empty() && !std::filesystem::is_directory(targetDirectory)) {
    std::filesystem::create_directories(targetDirectory, error);
    if (error) {
      failures.push_back("cannot create directory '" + targetDirectory.string() + "': " + error.message());
      return failures;
    }
  }
  std::vector<std::string> sources;
  for (const auto& entry : std::filesystem::directory_iterator(workingDirectory, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("kestor.", 0) == 0 && entry.is_regular_file()) sources.push_back(name);
  }
  if (error) {
    failures.push_back("cannot list '" + workingDirectory.string() + "': " + error.message());
    return failures;
  }
  std::sort(sources.begin(), sources.end());
  const std::string stem = baseName + "-f" + std::to_string(fitNumber);
  const std::filesystem::path targetStem = targetDirectory / stem;
  out.consoleOnly("copy kestor.* -> %s.*\n", targetStem.string().c_str());
  for (const std::string& name : sources) {
    const std::filesystem::path target = targetDirectory / (stem + "." + name.substr(7));
    const std::string failure = copyFileReplacing(workingDirectory / name, target);
    if (!failure.empty()) failures.push_back(failure);
  }
  return failures;
}

}  // namespace kestor
