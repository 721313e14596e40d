#include "app/sequence.h"

#include <filesystem>
#include <fstream>

#include "app/output_copies.h"
#include "app/run_files.h"
#include "fit/parameter_table.h"
#include "input/control_reader.h"
#include "state/failure.h"

namespace kestor {
namespace {

const char* const sessionsTable = "kestor.seq";
const char* const listTable = "kestor-lst.txt";
const char* const directoryList = "dir_sorted.lst";

bool canOpen(const std::string& name) { return std::ifstream(name).is_open(); }

// The number of the last session file that exists, counting from 0 (-1 when even 0 is missing).
int countSessions(const std::string& prefix, const std::string& suffix) {
  int j = 0;
  while (canOpen(prefix + std::to_string(j) + suffix)) ++j;
  return j - 1;
}

int prepareSessions(FitState& state) {
  SequenceData& sequence = state.sequence;
  sequence.prefix.clear();
  sequence.suffix.clear();
  for (const std::string& name : state.spectrumNames) {
    const std::size_t star = name.find('*');
    if (star == std::string::npos) {
      throw Failure("spectrum name '" + name +
                    "' has no '*': every spectrum of a sessions sequence needs one");
    }
    sequence.prefix.push_back(name.substr(0, star));
    sequence.suffix.push_back(name.substr(star + 1));
  }
  state.out.both("\nFitting of a sequence of spectra\n");
  std::vector<int> counts;
  for (int s = 0; s < state.spectrumCount; ++s) {
    counts.push_back(countSessions(sequence.prefix[s], sequence.suffix[s]));
    state.out.both("spectrum(%d) number of sessions: %d\n", s + 1, counts.back());
  }
  for (int count : counts) {
    if (count != counts[0]) {
      state.out.consoleOnly("error: number of sessions not equal\n");
      throw Failure("the spectra of the sessions sequence have different numbers of sessions");
    }
  }
  state.out.both("\n");
  return counts[0];
}

// Every word of a file read with the control-file rules.
std::vector<std::string> wordsOf(ControlReader& reader, const std::string& what) {
  std::vector<std::string> words;
  while (!reader.onlyBlanksLeft()) words.push_back(reader.readWord(what));
  return words;
}

int prepareList(FitState& state, std::FILE* input) {
  SequenceData& sequence = state.sequence;
  state.out.both("\nFitting of a sequence of spectra - spectrum names read from file\n");
  state.out.consoleOnly("number of fit -fn (for remaming of output files): ");
  std::fflush(state.out.console);
  if (std::fscanf(input, "%ld", &sequence.fitNumber) != 1) {
    throw Failure("expected the fit number (an integer) on standard input");
  }
  const std::string& first = state.spectrumNames[0];
  sequence.listFile = first.substr(0, first.size() - 1);
  state.out.consoleOnly("List of spectra in file: %s\n", sequence.listFile.c_str());

  ControlReader list = ControlReader::open(sequence.listFile, "list");
  const int lastMember = list.readInt("the number of the last member (members count from 0)");
  state.out.consoleOnly("number of sessions: %ld\n", static_cast<long>(lastMember));
  sequence.listNames = wordsOf(list, "spectrum name");
  sequence.nextListName = 0;

  std::FILE* table = openOutputFile(listTable, "list table");
  closeOutputFile(table, listTable, "list table");

  sequence.copyToDirectories = canOpen(directoryList);
  if (sequence.copyToDirectories) {
    ControlReader directories = ControlReader::open(directoryList, "directory list");
    sequence.directories = wordsOf(directories, "directory name");
    sequence.nextDirectory = 0;
    state.out.consoleOnly(
        "file dir_sorted.lst found -> output files will be copied to directories.\n");
  }
  state.out.both("\n");
  sequence.runTag.clear();
  return lastMember;
}

void appendParameterPairs(std::FILE* file, FitState& state, const TMinuit& minuit) {
  ParameterTable& table = state.parameters;
  for (int k = 0; k < table.parameterCount; ++k) {
    readBack(table, minuit, k);
    std::fprintf(file, "%10.4lf %10.4lf", table.fitted[k], table.error[k]);
  }
  std::fprintf(file, "\n");
}

void reportCopyFailures(FitState& state, const std::vector<std::string>& failures) {
  for (const std::string& failure : failures) {
    state.out.consoleOnly("copy failed: %s\n", failure.c_str());
    std::fprintf(stderr, "kestor: copy failed: %s\n", failure.c_str());
    state.sequence.copyFailed = true;
  }
}

}  // namespace

SequenceMode sequenceModeOf(const std::string& firstName) {
  if (firstName.find('!') != std::string::npos) return SequenceMode::List;
  if (firstName.find('*') != std::string::npos) return SequenceMode::Sessions;
  return SequenceMode::Single;
}

int prepareSequence(FitState& state, std::FILE* input) {
  state.sequenceMode = sequenceModeOf(state.spectrumNames.at(0));
  switch (state.sequenceMode) {
    case SequenceMode::Sessions:
      return prepareSessions(state);
    case SequenceMode::List:
      return prepareList(state, input);
    case SequenceMode::Single:
      break;
  }
  return 0;
}

void setMemberNames(FitState& state, int member) {
  SequenceData& sequence = state.sequence;
  if (state.sequenceMode == SequenceMode::Sessions) {
    for (int s = 0; s < state.spectrumCount; ++s) {
      state.spectrumNames[s] = sequence.prefix[s] + std::to_string(member) + sequence.suffix[s];
    }
  } else if (state.sequenceMode == SequenceMode::List) {
    for (int s = 0; s < state.spectrumCount; ++s) {
      if (sequence.nextListName >= sequence.listNames.size()) {
        throw Failure(formatText("list file '%s' holds %zu spectrum names; member %d needs "
                                 "%d more",
                                 sequence.listFile.c_str(), sequence.listNames.size(), member,
                                 state.spectrumCount - s));
      }
      state.spectrumNames[s] = sequence.listNames[sequence.nextListName++];
      state.out.resultsOnly("PL spectrum: %s\n", state.spectrumNames[s].c_str());
    }
    if (sequence.copyToDirectories) {
      if (sequence.nextDirectory >= sequence.directories.size()) {
        throw Failure(formatText("%s holds %zu directory names; member %d has none",
                                 directoryList, sequence.directories.size(), member));
      }
      sequence.memberDirectory = sequence.directories[sequence.nextDirectory++];
      if (!energyOf(sequence.memberDirectory, sequence.energy)) {
        sequence.energy = 0.0;
        state.out.consoleOnly("warning: directory name '%s' does not begin with a number: the "
                              "energy is written as 0\n", sequence.memberDirectory.c_str());
      }
      state.out.consoleOnly("MePS energy  = %lf keV\n", sequence.energy);
    }
  }
}

void writeSequenceTableLine(FitState& state, const TMinuit& minuit) {
  if (state.sequenceMode == SequenceMode::Single) return;
  const bool sessions = state.sequenceMode == SequenceMode::Sessions;
  const char* const name = sessions ? sessionsTable : listTable;
  const char* const role = sessions ? "sessions table" : "list table";
  std::FILE* file = openAppendFile(name, role);
  const int number = state.sequenceMember + 1;
  if (sessions) {
    std::fprintf(file, "%5d", number);
  } else {
    for (int s = 0; s < state.spectrumCount; ++s) {
      if (state.sequence.copyToDirectories) {
        std::fprintf(file, "%5d %6.2lf %s", number, state.sequence.energy, state.spectrumNames[s].c_str());
      } else {
        std::fprintf(file, "%5d %s", number, state.spectrumNames[s].c_str());
      }
    }
  }
  appendParameterPairs(file, state, minuit);
  closeOutputFile(file, name, role);
}

void copyMemberOutputs(FitState& state, const std::string& resultsFileName) {
  SequenceData& sequence = state.sequence;
  ReportSink& out = state.out;
  closeOutputFile(out.results, resultsFileName, "results");
  closeOutputFile(out.continuation, continuationFileName, "continuation");
  const std::filesystem::path here = ".";
  for (int s = 0; s < state.spectrumCount; ++s) {
    const std::string baseName = baseNameOf(state.spectrumNames[s]);
    if (sequence.runTag.size() <= 1) {
      sequence.runTag = runTagOf(baseName);
      if (sequence.runTag.empty()) {
        // Nothing lies between a first and a last '_': the list table is named after the whole name.
        sequence.runTag = baseName;
        out.consoleOnly("warning: no characters lie between a first and a last '_' of '%s': the "
                        "list table is named after '%s'\n", baseName.c_str(), baseName.c_str());
      }
    }
    reportCopyFailures(state, copyKestorFiles(out, here, "", baseName, sequence.fitNumber));
    if (sequence.copyToDirectories) {
      reportCopyFailures(state, copyKestorFiles(out, here, sequence.memberDirectory, baseName,
                                                sequence.fitNumber));
    }
  }
  out.results = openOutputFile(memberResultsFileName, "results");
  out.continuation = openOutputFile(continuationFileName, "continuation");
}

void finishSequence(FitState& state) {
  if (state.sequenceMode != SequenceMode::List || state.sequence.runTag.empty()) return;
  const std::string target = state.sequence.runTag + "-f" + std::to_string(state.sequence.fitNumber) + ".lst";
  const std::string failure = copyFileReplacing(listTable, target);
  if (!failure.empty()) reportCopyFailures(state, {failure});
}

}  // namespace kestor
