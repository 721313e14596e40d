// The command line: an optional leading -1 (preview run) and up to two option pairs "-i <control
// file>" and "-o <results file>"; besides, -b (batch), -n (no pictures), -f (figures), -m (one file
// per kind), -j <threads>, -p <name> (the outputs' names), -h/-help/--help and -version/--version.
// Any other word is a usage error.
#pragma once

#include <string>
#include <vector>

namespace kestor {

struct RunSettings {
  std::string controlFile = "kestor.ini";
  std::string resultsFile = "kestor.res";
  bool preview = false;  // no MINUIT commands are read or executed
  bool batch = false;    // no windows, no event loop
  bool noPictures = false;  // no pictures, no windows: the toolkit is not loaded
  bool figures = false;  // -f: the publication figure of every spectrum after the fit
  bool oneFilePerKind = false;  // -m: a List run writes one file per kind, no member copies
  // -p NAME: every output is NAME.<extension>, the results file NAME.res unless -o names it.
  std::string outputStem = "kestor";
  int threads = 0;       // 0: the cores this process may run on
};

enum class CommandLineAction { Run, ShowHelp, ShowVersion, UsageError };

struct CommandLine {
  RunSettings settings;
  CommandLineAction action = CommandLineAction::Run;
  std::string error;  // UsageError: what was wrong
};

// `arguments` are the words after the program name.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);
CommandLine parseCommandLine(int argc, const char* const* argv);

// The cores this process may run on (its affinity mask), at least 1.
int availableCores();

// "Program kestor version 1.0 (27.10.2019)", without a line end.
const char* versionLine();
std::string usageText();

}  // namespace kestor
