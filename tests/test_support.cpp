/*
 * Gives tests scratch folders, runs the built programs in them and captures what they print, and
 * composes small control files whose line counts are known. A test typically writes or copies a
 * control file into a TempDir, runs a program there, then compares the CommandResult or the files
 * left behind. The control file builders and the linesBefore functions describe the same text, so
 * a line added to one must be counted in the other.
 */
#include "test_support.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kestor::test {

std::string sourcePath(const std::string& relative) {
  return std::string(KESTOR_SOURCE_DIR) + "/" + relative;
}

// Throws if the file cannot be opened; an empty file gives an empty string, as when a program
// printed nothing.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

TempDir::TempDir() {
  std::random_device device;
  for (;;) {
    path_ = std::filesystem::temp_directory_path() / ("kestor-test-" + std::to_string(device()));
    // create_directory returns false when the folder already exists, so a name in use leads to
    // another draw and two tests never share a folder.
    if (std::filesystem::create_directory(path_)) return;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

namespace {

// Runs through the shell with the three streams redirected to files. The redirections are opened
// after the cd, so directory should be absolute. Arguments are left unquoted for the shell to
// split.
CommandResult runProgramIn(const std::filesystem::path& directory, const std::string& program,
                           const std::string& arguments, const std::string& standardInput) {
  const std::filesystem::path out = directory / ".stdout";
  const std::filesystem::path err = directory / ".stderr";
  const std::filesystem::path in = directory / ".stdin";
  writeFile(in, standardInput);
  const std::string command = "cd '" + directory.string() + "' && QT_QPA_PLATFORM=offscreen '" +
                              program + "' " + arguments + " < '" + in.string() + "' > '" +
                              out.string() + "' 2> '" + err.string() + "'";
  const int raw = std::system(command.c_str());
  CommandResult result;
  // A program killed by a signal is reported as a shell would do it: signal 11 gives 139.
  result.exitStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  result.output = readFile(out);
  result.errors = readFile(err);
  // Removed so that the stream files do not turn up in a later filesBelow of the same folder.
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  std::filesystem::remove(in);
  return result;
}

}  // namespace

std::string mappedLibrary(const std::string& fragment) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // The search starts at the first slash, so the fragment can match just the path and not the
    // address columns before it.
    const std::size_t path = line.find('/');
    if (path != std::string::npos && line.find(fragment, path) != std::string::npos) return line.substr(path);
  }
  return "";
}

CommandResult runKestor(const std::filesystem::path& directory, const std::string& arguments,
                        const std::string& standardInput) {
  // KESTOR_TEST_THREADS runs every program test at that thread count.
  const char* threads = std::getenv("KESTOR_TEST_THREADS");
  const std::string prefix = threads && *threads ? std::string("-j ") + threads + " " : "";
  return runProgramIn(directory, KESTOR_BINARY, prefix + arguments, standardInput);
}

CommandResult runGenerator(const std::filesystem::path& directory, const std::string& arguments) {
  return runProgramIn(directory, KESTOR_GENERATOR, arguments, "");
}

// For 2 spectra and 1024 channels the names line is "s1.dat s2.dat ", followed by 1024 and two
// lines "1,1023". The sections go right after the #bcg heading, so they must begin with the
// background parameters.
std::string controlFileAround(int spectra, const std::string& sections, int channels, double calibration) {
  // Appended piece by piece: GCC 12 warns falsely on a literal + std::string here.
  char line[64];
  std::string text = "#spectra\n";
  std::snprintf(line, sizeof line, "%d,0\n", spectra);
  text += line;
  for (int s = 0; s < spectra; ++s) {
    std::snprintf(line, sizeof line, "s%d.dat ", s + 1);
    text += line;
  }
  std::snprintf(line, sizeof line, "\n%d\n", channels);
  text += line;
  for (int s = 0; s < spectra; ++s) {
    std::snprintf(line, sizeof line, "1,%d\n", channels - 1);
    text += line;
  }
  // 17 significant digits let the calibration be read back as exactly the same double.
  std::snprintf(line, sizeof line, "#calibration\n%.17g\n#parameters\n#bcg\n", calibration);
  text += line;
  text += sections;
  return text;
}

// The 8 are two lines at the top, the names, the channel count and the four from #calibration to
// #bcg; every spectrum adds its channel range.
int linesBeforeSections(int spectra) { return 8 + spectra; }

const char* const afterBackgroundAndT0 =
    "#RF\n3 1\n3 RFmu1 0 0 0 0 1\n4 RFw1 0.25 0 0 0 1\n#inverse spectrum\n5 I_inv 0 0 0 0 1\n#source\n0,0\n"
    "#sample\n0\n0,0\n";

std::string beforeSample(int modelType, const std::string& sample) {
  return "1 bcg 10 0.1 0 100 1\n2 T0 100 0.1 50 150 1\n#RF\n3 1\n3 RFmu1 0 0 0 0 1\n4 RFw1 0.25 0 0 0 1\n"
         "#inverse spectrum\n5 I_inv 0 0 0 0 1\n#source\n0,0\n#sample\n" + std::to_string(modelType) + "\n" + sample;
}

int linesBeforeSample(int spectra) { return linesBeforeSections(spectra) + 12; }

// Shifts the line number in a message: "a.ctl:12: text" moved by 3 becomes "a.ctl:15: text".
std::string movedLines(const std::string& message, int lines) {
  const std::size_t colon = message.find(':');
  const std::size_t next = colon == std::string::npos ? colon : message.find(':', colon + 1);
  if (next == std::string::npos || next == colon + 1 ||
      message.find_first_not_of("0123456789", colon + 1) != next) {
    return message;  // no "<file>:<n>:" in front
  }
  const int line = std::stoi(message.substr(colon + 1, next - colon - 1));
  return message.substr(0, colon + 1) + std::to_string(line + lines) + message.substr(next);
}

namespace {
const char* const minimalGroups = "1 bcg 10 0.1 0 100 1\n2 T0 100 0.1 50 150 1\n";
}  // namespace

// The commands text must bring its own #commands heading, since none is added here.
std::string controlFileWithCommands(const std::string& commands) {
  return controlFileAround(1, std::string(minimalGroups) + afterBackgroundAndT0 + commands);
}

int linesBeforeCommands() {
  const std::string before = controlFileWithCommands("");
  return static_cast<int>(std::count(before.begin(), before.end(), '\n'));
}

std::filesystem::path copyExample(const TempDir& dir, const std::string& example) {
  std::filesystem::copy(sourcePath("examples/" + example), dir.path(), std::filesystem::copy_options::recursive);
  return dir.path();
}

void replaceCommands(const std::filesystem::path& controlFile, const std::string& commands) {
  std::string control = readFile(controlFile);
  // Keeps the text through the heading, whose length with its newline is 10; the file must already
  // contain it.
  control = control.substr(0, control.find("#commands\n") + 10) + commands;
  writeFile(controlFile, control);
}

// Empties the parentheses of the first creation date, so PDFs written at different times can
// compare equal.
std::string withoutCreationDate(std::string bytes) {
  const std::string key = "/CreationDate (";
  const std::size_t at = bytes.find(key);
  if (at != std::string::npos) {
    const std::size_t end = bytes.find(')', at);
    if (end != std::string::npos) bytes.erase(at + key.size(), end - at - key.size());
  }
  return bytes;
}

// Keys are relative to the folder, so results from two different TempDirs can be compared
// directly.
std::map<std::string, std::string> filesBelow(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    files[std::filesystem::relative(entry.path(), folder).string()] = withoutCreationDate(readFile(entry.path()));
  }
  return files;
}

}  // namespace kestor::test
