/*
 * Gives the tests file access, scratch directories and a way to run the programs through the
 * shell. Both run functions pass through runProgramIn, which exchanges the standard streams
 * through hidden files in the working directory and deletes them after reading.
 */
#include "test_support.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kestor::test {

std::string sourcePath(const std::string& relative) {
  return std::string(KESTOR_SOURCE_DIR) + "/" + relative;
}

std::string readFile(const std::filesystem::path& path) {
  // Binary mode keeps the bytes unchanged, as needed for PDF content.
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
    // False means the name is already taken, so another is tried; other errors throw and end the
    // loop.
    if (std::filesystem::create_directory(path_)) return;
  }
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

CommandResult runProgramIn(const std::filesystem::path& directory, const std::string& program,
                           const std::string& arguments, const std::string& standardInput) {
  const std::filesystem::path out = directory / ".stdout";
  const std::filesystem::path err = directory / ".stderr";
  const std::filesystem::path in = directory / ".stdin";
  writeFile(in, standardInput);
  // The arguments go in unquoted so that the shell splits them. The offscreen platform lets Qt run
  // without a display.
  const std::string command = "cd '" + directory.string() + "' && QT_QPA_PLATFORM=offscreen '" +
                              program + "' " + arguments + " < '" + in.string() + "' > '" +
                              out.string() + "' 2> '" + err.string() + "'";
  const int raw = std::system(command.c_str());
  CommandResult result;
  // Death by a signal is reported as shells do: signal 11 gives 139.
  result.exitStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  result.output = readFile(out);
  result.errors = readFile(err);
  // Tests that list the directory then see only the program's own files.
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  std::filesystem::remove(in);
  return result;
}

}  // namespace

CommandResult runKestor(const std::filesystem::path& directory, const std::string& arguments,
                        const std::string& standardInput) {
  // KESTOR_TEST_THREADS runs every program test at that thread count.
  const char* threads = std::getenv("KESTOR_TEST_THREADS");
  // An empty variable counts as unset; 4 gives "-j 4 " before the arguments.
  const std::string prefix = threads && *threads ? std::string("-j ") + threads + " " : "";
  return runProgramIn(directory, KESTOR_BINARY, prefix + arguments, standardInput);
}

CommandResult runGenerator(const std::filesystem::path& directory, const std::string& arguments) {
  return runProgramIn(directory, KESTOR_GENERATOR, arguments, "");
}

}  // namespace kestor::test
