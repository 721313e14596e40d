/*
 * Turns the spectrum names of a run into the members of a sequence, names the spectra of each
 * member before its fit, and records and copies what the fit leaves. prepareSequence runs once and
 * fills state.sequence, which the later calls work from: prefixes and suffixes for sessions, or
 * names, directories and the fit number for a list. For each member setMemberNames comes first,
 * then the table line and the copies; finishSequence closes a list run under the tag gathered on
 * the way. Input that cannot serve the whole sequence throws a Failure, whereas a failed copy is
 * reported and flagged.
 */
#include "app/sequence.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>

#include "app/output_copies.h"
#include "app/run_files.h"
#include "fit/parameter_table.h"
#include "input/control_reader.h"
#include "input/list_file.h"
#include "input/text_file.h"
#include "state/failure.h"

namespace kestor {
namespace {

const char* const directoryList = "dir_sorted.lst";

// Opening is no test: opening a FIFO would wait for a writer.
bool exists(const std::string& name) {
  // With an error_code the lookup does not throw: a name that cannot be looked up counts as
  // missing.
  std::error_code error;
  return std::filesystem::exists(name, error);
}

// The number of the last session file that exists, counting from 0 (-1 when even 0 is missing).
int countSessions(const RunControl& run, const std::string& prefix, const std::string& suffix) {
  // Counting stops at the first gap: with sessions 0, 1 and 3 on disk, j stops at 2 and the result
  // is 1, so session 3 is left out.
  int j = 0;
  while (exists(inputPath(run, prefix + std::to_string(j) + suffix))) ++j;
  return j - 1;
}

int prepareSessions(FitState& state) {
  SequenceData& sequence = state.sequence;
  sequence.prefix.clear();
  sequence.suffix.clear();
  for (const std::string& name : state.spectrumNames) {
    // The first '*' marks the place of the session number; a later one stays in the suffix, so
    // "a*b*.dat" gives "a" and "b*.dat".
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
    counts.push_back(countSessions(state, sequence.prefix[s], sequence.suffix[s]));
    state.out.both("spectrum(%d) number of sessions: %d\n", s + 1, counts.back());
  }
  // Member m takes session m of every spectrum, so the counts must agree. After this loop
  // counts[0] stands for all of them, also when it is -1.
  for (int count : counts) {
    if (count != counts[0]) {
      state.out.consoleOnly("error: number of sessions not equal\n");
      throw Failure("the spectra of the sessions sequence have different numbers of sessions");
    }
  }
  if (counts[0] < 0) {
    throw Failure("no session file '" + sequence.prefix[0] + "0" + sequence.suffix[0] +
                  "': a sessions sequence begins with session 0");
  }
  state.out.both("\n");
  return counts[0];
}

// The fit number: the leading integer of the first word on standard input.
long readFitNumber(std::FILE* input) {
  std::string word;
  int c = std::fgetc(input);
  while (c != EOF && std::isspace(c)) c = std::fgetc(input);
  // The limit of 40 characters keeps input without blanks from growing the word without end.
  while (c != EOF && !std::isspace(c) && word.size() < 40) {
    word += static_cast<char>(c);
    c = std::fgetc(input);
  }
  const char* start = word.c_str();
  // strtol returns 0 for a word without digits, which would pass as fit number 0, so a digit is
  // required after at most one sign. What follows the digits is ignored: "12a" gives 12.
  const char* digits = start + (*start == '+' || *start == '-');
  if (!std::isdigit(static_cast<unsigned char>(*digits))) {
    throw Failure("expected the fit number (an integer) on standard input");
  }
  errno = 0;
  const long value = std::strtol(start, nullptr, 10);
  // Both tests are needed: where long is wider than int, a value can be too large for int without
  // setting ERANGE.
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    throw Failure("the fit number on standard input must lie within the integer range, "
                  "found '" + word + "'");
  }
  return value;
}

// Member directories are subfolders of the working folder: no absolute path, no "..".
std::vector<std::string> directoriesOf(ControlReader& reader) {
  std::vector<std::string> words;
  while (!reader.onlyBlanksLeft()) {
    const std::string word = reader.readWord("directory name");
    const std::filesystem::path path = word;
    bool climbs = false;
    // Whole path components are compared: "a..b" passes, while "a/../b" is refused although it
    // would end inside the folder.
    for (const auto& part : path) climbs |= part == "..";
    if (path.is_absolute() || climbs) {
      reader.fail("directory '" + word + "' lies outside the working folder; member directories "
                  "are subfolders of it (no absolute path, no '..')");
    }
    words.push_back(word);
  }
  return words;
}

// The copies of two members (or two spectra of one) would take the same names; without copies
// (one file per kind) only the list table's copy is named after a base name.
void checkBaseNames(const FitState& state, int lastMember) {
  const SequenceData& sequence = state.sequence;
  // Names stand member by member, spectrumCount to each, so name i belongs to member i /
  // spectrumCount: with 2 spectra, i = 5 is the second spectrum of member 2. listNames must
  // already hold this many names, which prepareList checks before the call.
  const std::size_t names = static_cast<std::size_t>(lastMember + 1) * state.spectrumCount;
  std::map<std::string, std::size_t> firstWithBase;
  for (std::size_t i = 0; i < names; ++i) {
    const std::string& name = sequence.listNames[i];
    const int member = static_cast<int>(i) / state.spectrumCount;
    const std::string base = baseNameOf(name);
    if (base.empty()) {
      throw Failure(formatText("list member %d: spectrum name '%s' gives an empty base name "
                               "(the name up to its first '.'), so its outputs cannot be copied",
                               member, name.c_str()));
    }
    // emplace leaves an existing entry alone, so the message points to the first name with this
    // base.
    const auto [earlier, added] = firstWithBase.emplace(base, i);
    if (!added && !sequence.oneFilePerKind) {
      const std::size_t j = earlier->second;
      throw Failure(formatText(
          "list members %d ('%s') and %d ('%s') give the same base name: both would copy "
          "their outputs to '%s.*'",
          static_cast<int>(j) / state.spectrumCount, sequence.listNames[j].c_str(), member,
          name.c_str(), copyStem(base, sequence.fitNumber).c_str()));
    }
  }
}

int prepareList(FitState& state, std::FILE* input) {
  SequenceData& sequence = state.sequence;
  state.out.both("\nFitting of a sequence of spectra - spectrum names read from file\n");
  state.out.consoleOnly("number of fit -fn (for remaming of output files): ");
  std::fflush(state.out.console);
  sequence.fitNumber = readFitNumber(input);
  const std::string& first = state.spectrumNames[0];
  // Drops the closing '!', so "runs.lst!" opens "runs.lst". The name cannot be empty here, since
  // List mode was chosen for a '!' in it.
  sequence.listFile = first.substr(0, first.size() - 1);
  state.out.consoleOnly("List of spectra in file: %s\n", sequence.listFile.c_str());

  ControlReader list = ControlReader::open(inputPath(state, sequence.listFile), "list");
  const int lastMember = list.readInt("the number of the last member (members count from 0)");
  if (lastMember < 0) {
    list.fail("the number of the last member must be 0 or more, found " + std::to_string(lastMember));
  }
  state.out.consoleOnly("number of sessions: %ld\n", static_cast<long>(lastMember));
  ListEntries entries = readListEntries(list, state.spectrumCount, static_cast<std::size_t>(lastMember) + 1);
  sequence.listNames = std::move(entries.names);
  sequence.positions = std::move(entries.positions);
  sequence.nextListName = 0;
  // Every name is known before the first fit: a short list stops the run before it.
  const std::size_t needed = (static_cast<std::size_t>(lastMember) + 1) * static_cast<std::size_t>(state.spectrumCount);
  if (sequence.listNames.size() < needed) {
    // The division gives the first member that is not complete: with 2 spectra and 5 names where 6
    // are needed, 5 / 2 is member 2, which lacks (2 + 1) * 2 - 5 = 1 name.
    const std::size_t member = sequence.listNames.size() / state.spectrumCount;
    throw Failure(formatText("list file '%s' holds %zu spectrum names; member %zu needs "
                             "%zu more",
                             sequence.listFile.c_str(), sequence.listNames.size(), member,
                             (member + 1) * state.spectrumCount - sequence.listNames.size()));
  }
  checkBaseNames(state, lastMember);

  // The mere presence of the directory list switches on the copies to directories and the energies
  // taken from their names; no other setting is consulted here.
  sequence.copyToDirectories = exists(inputPath(state, directoryList));
  if (sequence.copyToDirectories) {
    ControlReader directories = ControlReader::open(inputPath(state, directoryList), "directory list");
    sequence.directories = directoriesOf(directories);
    sequence.nextDirectory = 0;
    // Members count from 0, so the number of directories held is also the number of the first
    // member without one. Directories beyond the last member are accepted and stay unused.
    if (sequence.directories.size() < static_cast<std::size_t>(lastMember) + 1) {
      throw Failure(formatText("%s holds %zu directory names; member %zu has none",
                               directoryList, sequence.directories.size(),
                               sequence.directories.size()));
    }
    state.out.consoleOnly(sequence.oneFilePerKind
                              ? "file dir_sorted.lst found -> energies read from the directory names.\n"
                              : "file dir_sorted.lst found -> output files will be copied to directories.\n");
  }
  state.out.both("\n");
  // finishSequence takes an empty tag to mean that there is no table to copy, so a tag left from
  // before must not survive.
  sequence.runTag.clear();
  return lastMember;
}

void appendParameterPairs(std::FILE* file, const FitResult& result) {
  for (const ParameterResult& p : result.minimiser.parameters) std::fprintf(file, "%10.4lf %10.4lf", p.value, p.error);
  std::fprintf(file, "\n");
}

// Does not throw, so the fits go on; copyFailed stays set as the lasting record that some copy was
// lost. An empty list leaves it as it was.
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

// The result is the number of the last member, not how many there are: 0 means one member, 4 means
// members 0 to 4.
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

// Sessions names are built from `member` alone, so "a*.dat" gives "a3.dat" for member 3. In List
// mode the names and directories come from the cursors nextListName and nextDirectory, and
// `member` appears only in messages. The call must therefore be made once per member and in order:
// a second call for the same member would take the names of the next.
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
      // The list of sources may be shorter than the list of spectra, hence the bound.
      if (static_cast<std::size_t>(s) < state.spectrumNameSources.size()) state.spectrumNameSources[s].clear();
      state.out.resultsOnly("PL spectrum: %s\n", state.spectrumNames[s].c_str());
    }
    if (sequence.copyToDirectories) {
      if (sequence.nextDirectory >= sequence.directories.size()) {
        throw Failure(formatText("%s holds %zu directory names; member %d has none",
                                 directoryList, sequence.directories.size(), member));
      }
      sequence.memberDirectory = sequence.directories[sequence.nextDirectory++];
      // A directory without a leading number does not stop the run; the explicit 0 keeps the
      // energy of the member before from being written for this one.
      if (!energyOf(sequence.memberDirectory, sequence.energy)) {
        sequence.energy = 0.0;
        state.out.consoleOnly("warning: directory name '%s' does not begin with a number: the "
                              "energy is written as 0\n", sequence.memberDirectory.c_str());
      }
      state.out.consoleOnly("MePS energy  = %lf keV\n", sequence.energy);
    }
  }
}

void writeSequenceTableLine(const FitState& state, const FitResult& result, std::FILE* file) {
  if (state.sequenceMode == SequenceMode::Single) return;
  const bool sessions = state.sequenceMode == SequenceMode::Sessions;
  // Table lines count from 1 although members count from 0: session 3 is written as 4. A list
  // member puts number and name of all its spectra on one line, which the parameter pairs then
  // end.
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
  appendParameterPairs(file, result);
}

namespace {

// Spectrum s of the member.
void takeRunTag(FitState& state, int s) {
  SequenceData& sequence = state.sequence;
  const std::string baseName = baseNameOf(state.spectrumNames[s]);
  bool fellBack = false;
  // The tag so far goes in and the result replaces it, so it carries over from one spectrum and
  // member to the next.
  sequence.runTag = nextRunTag(sequence.runTag, baseName, fellBack);
  if (fellBack) {
    state.out.consoleOnly("warning: no characters lie between a first and a last '_' of '%s': the "
                          "list table is named after '%s'\n", baseName.c_str(), baseName.c_str());
  }
}

}  // namespace

void takeRunTag(FitState& state) {
  for (int s = 0; s < state.spectrumCount; ++s) takeRunTag(state, s);
}

// The same files are copied once for each spectrum, under that spectrum's base name. Needs the
// names and directory that setMemberNames gave this member, so it must run before the next member
// is named.
void copyMemberOutputs(FitState& state, const std::vector<MemberFile>& files) {
  SequenceData& sequence = state.sequence;
  ReportSink& out = state.out;
  for (int s = 0; s < state.spectrumCount; ++s) {
    takeRunTag(state, s);
    const std::string stem = copyStem(baseNameOf(state.spectrumNames[s]), sequence.fitNumber);
    reportCopyFailures(state, copyMemberFiles(out, "", stem, files));
    if (sequence.copyToDirectories) {
      reportCopyFailures(state, copyMemberFiles(out, sequence.memberDirectory, stem, files));
    }
  }
}

void finishSequence(FitState& state, const std::string& listTableText, const std::vector<std::string>& pictures) {
  if (state.sequenceMode != SequenceMode::List || state.sequence.runTag.empty()) return;
  const std::string stem = state.sequence.runTag + "-f" + std::to_string(state.sequence.fitNumber);
  const std::string failure = copyText(listTableFileName(state.outputStem), listTableText, stem + ".lst");
  if (!failure.empty()) reportCopyFailures(state, {failure});
  // The extra 1 skips the dot after the stem: with stem "kestor", "kestor.trend.png" is cut at 7
  // and becomes "<tag>-f3.trend.png" for fit 3. Each picture name must begin with the output stem
  // and a dot.
  const std::size_t stemLength = state.outputStem.size() + 1;
  for (const std::string& picture : pictures) {
    std::string bytes;
    // One unreadable picture is reported like a failed copy and the remaining ones are still
    // copied.
    try {
      bytes = readTextFile(picture, "picture");
    } catch (const Failure& unreadable) {
      reportCopyFailures(state, {unreadable.what()});
      continue;
    }
    const std::string copied = copyText(picture, bytes, stem + "." + picture.substr(stemLength));
    if (!copied.empty()) reportCopyFailures(state, {copied});
  }
}

}  // namespace kestor
