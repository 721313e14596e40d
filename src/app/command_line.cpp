#include "app/command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include <sched.h>

namespace kestor {
namespace {

// The leading integer of a word as atoi reads it (blanks, sign, digits), without atoi's undefined
// behaviour on overflow: an out-of-range number is reported as 0.
long leadingInteger(const std::string& word) {
  errno = 0;
  const long value = std::strtol(word.c_str(), nullptr, 10);
  return errno == ERANGE ? 0 : value;
}

// An option word holds the dash and the option letter, each anywhere in it: "-io" names both files.
bool isOption(const std::string& word, char letter) {
  return word.find('-') != std::string::npos && word.find(letter) != std::string::npos;
}

// The number after -j, a whole number from 1 to 1024; 0 if the word is none.
int threadCount(const std::string& word) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(word.c_str(), &end, 10);
  if (word.empty() || *end != '\0' || errno == ERANGE || value < 1 || value > 1024) return 0;
  return static_cast<int>(value);
}

// A name the outputs can carry in the working folder: no folder, no option-like or hidden name.
bool isPlainName(const std::string& name) {
  if (name.empty() || name.front() == '.' || name.front() == '-' || name.size() > 200) return false;
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
  }
  return true;
}

}  // namespace

int availableCores() {
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    const int count = CPU_COUNT(&mask);
    if (count > 0) return count;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  const auto refuse = [&result](const std::string& message) {
    result.action = CommandLineAction::UsageError;
    result.error = message;
    return result;
  };
  std::vector<std::string> words;
  bool stemGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word == "-h" || word == "--help" || word == "-help") {
      result.action = CommandLineAction::ShowHelp;
      return result;
    }
    if (word == "--version" || word == "-version") {
      result.action = CommandLineAction::ShowVersion;
      return result;
    }
    // Long options other than these two do not exist; taken as a pair word, "--config" would
    // name both files by its letters.
    if (word.starts_with("--")) return refuse("unknown option '" + word + "'");
    // -b selects batch mode wherever it stands and takes no part in the positional parsing.
    if (word == "-b") {
      result.settings.batch = true;
      continue;
    }
    // -n likewise.
    if (word == "-n") {
      result.settings.noPictures = true;
      continue;
    }
    // -f likewise.
    if (word == "-f") {
      result.settings.figures = true;
      continue;
    }
    // -m likewise.
    if (word == "-m") {
      result.settings.oneFilePerKind = true;
      continue;
    }
    // -p NAME likewise.
    if (word == "-p") {
      if (i + 1 == arguments.size()) return refuse("option -p needs a name for the outputs");
      const std::string& name = arguments[++i];
      if (!isPlainName(name)) {
        return refuse("option -p: expected a name for the outputs of letters, digits, '.', '_' and '-', not "
                      "beginning with '.' or '-', found '" + name + "'");
      }
      result.settings.outputStem = name;
      stemGiven = true;
      continue;
    }
    // -j N (or -jN) likewise.
    if (word.starts_with("-j")) {
      std::string count = word.substr(2);
      if (count.empty() && i + 1 < arguments.size()) count = arguments[++i];
      result.settings.threads = threadCount(count);
      if (result.settings.threads == 0) {
        return refuse("option -j: expected a number of threads from 1 to 1024, found '" + count + "'");
      }
      continue;
    }
    words.push_back(word);
  }

  RunSettings& settings = result.settings;
  if (stemGiven) settings.resultsFile = settings.outputStem + ".res";
  std::size_t next = 0;
  if (!words.empty() && leadingInteger(words[0]) == -1) {
    settings.preview = true;
    next = 1;
  }
  // Two pairs at most; the word after an option word is its file whatever it looks like. The second
  // pair wins when both name the same file. Any other word would be dropped unread, so it is an error.
  for (int pair = 0; next < words.size(); ++pair) {
    const std::string& word = words[next];
    const bool control = isOption(word, 'i'), results = isOption(word, 'o');
    if (!control && !results) {
      const bool dashed = word.find('-') != std::string::npos;
      return refuse((dashed ? "unknown option '" : "unexpected argument '") + word + "'");
    }
    if (pair == 2) return refuse("unexpected argument '" + word + "': -i and -o are taken twice at most");
    if (next + 1 == words.size()) return refuse("option '" + word + "' needs a file name");
    const std::string& name = words[next + 1];
    if (control) settings.controlFile = name;
    if (results) settings.resultsFile = name;
    next += 2;
  }
  return result;
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return parseCommandLine(arguments);
}

const char* versionLine() { return "Program kestor version 1.0 (27.10.2019)"; }

std::string usageText() {
  return "usage: kestor [-1] [-i control-file] [-o results-file] [-p name] [-b] [-n] [-f] [-m] [-j threads]\n"
         "  -1             preview run: draw the start model, execute no MINUIT commands\n"
         "  -i file        control file (default kestor.ini)\n"
         "  -o file        results file (default kestor.res); the continuation file is always kestor.cnt\n"
         "  -p name        name every output name.* instead of kestor.* (name.res, name.cnt, name.p1, ...)\n"
         "  -b             batch mode: no windows, no event loop at the end\n"
         "  -n             no pictures and no windows: the other files are the same\n"
         "  -f             also a publication figure of every spectrum after the fit (name.figure-1.pdf, .png);\n"
         "                 in a preview, of the start model and its residuals\n"
         "  -m             list sequences: one file per kind for the whole run, each member under a member\n"
         "                 heading or in a member column, instead of every member's copies\n"
         "  -j threads     threads for the fit, the members of a sequence and the picture files\n"
         "                 (default: every core available); the outputs are the same at any number\n"
         "  -h, --help     this text\n"
         "  --version      the version line\n";
}

}  // namespace kestor
