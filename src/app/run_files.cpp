/*
 * Builds the lists of files a run reads and writes, and checks them against each other and against
 * the file system. runInputs and runOutputs turn a FitState into RunFile entries, each a name with
 * a role, using the small naming helpers for the endings. checkRunFiles takes both lists and
 * throws Failure at the first clash or unwritable target, comparing files by identity rather than
 * by spelling. removeLeftovers uses the output list only to find the folders to clear of
 * temporaries. The roles are part of the logic: they decide which coincidences are accepted.
 */
#include "app/run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "app/output_copies.h"
#include "input/command_words.h"
#include "graphics/file_replacement.h"
#include "output/members_table.h"
#include "output/results_json.h"
#include "state/failure.h"

namespace kestor {
namespace {

// Device and inode of an existing file, else the path a dangling link leads to (or the name)
// made absolute and free of "." and "..".
std::string identityOf(const std::string& name) {
  struct stat status {};
  // stat follows links, so a symbolic link, a hard link and a differently spelled path to one
  // existing file all give the same identity.
  if (::stat(name.c_str(), &status) == 0) {
    return "file " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  }
  const std::string followed = followedPath(name);
  std::error_code error;
  // weakly_canonical also accepts a path whose last parts do not exist yet, so "out.cnt" and
  // "./out.cnt" match before either is written.
  const std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(followed), error);
  return "path " + (error ? followed : path.string());
}

// False when stat fails, so a name that does not exist yet is not taken for a device.
bool isCharacterDevice(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

std::string described(const RunFile& file) { return file.role + " file '" + file.name + "'"; }

// Tests by status and access rights alone; nothing is opened, created or truncated, so a refused
// run leaves existing files as they were. An existing regular file needs write permission on
// itself and on its folder, a new one only on its folder.
void checkWritable(const RunFile& output) {
  const std::string cannot = "cannot open " + described(output) + ": ";
  struct stat status {};
  if (::stat(output.name.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) throw Failure(cannot + std::strerror(EISDIR));
    // A device or a pipe is written directly; anything else would not take the bytes.
    if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) return;
    if (!S_ISREG(status.st_mode)) throw Failure(cannot + "not a regular file, character device or pipe");
    // Replacing it would succeed where writing into it would not.
    if (::access(output.name.c_str(), W_OK) != 0) throw Failure(cannot + std::strerror(errno));
  }
  // The link is followed first, so the folder tested is the one that holds the target. A bare name
  // has an empty parent, which stat would report as missing, hence ".".
  std::filesystem::path folder = std::filesystem::path(followedPath(output.name)).parent_path();
  if (folder.empty()) folder = ".";
  if (::stat(folder.c_str(), &status) != 0) {
    // Only a missing folder is excused, and only for outputs marked so; any other stat error still
    // ends the run.
    if (errno == ENOENT && output.folderIsCreated) return;
    throw Failure(cannot + std::strerror(errno));
  }
  if (!S_ISDIR(status.st_mode)) throw Failure(cannot + std::strerror(ENOTDIR));
  if (::access(folder.c_str(), W_OK) != 0) throw Failure(cannot + std::strerror(errno));
}

// The names of every spectrum of every member, in the order the members read them.
std::vector<std::string> allSpectrumNames(const FitState& state) {
  const SequenceData& sequence = state.sequence;
  std::vector<std::string> names;
  switch (state.sequenceMode) {
    case SequenceMode::Single:
      names = state.spectrumNames;
      break;
    case SequenceMode::Sessions:
      // lastMember is the index of the last member, not a count: with lastMember 2 and two spectra
      // the loops give six names, numbered 0, 0, 1, 1, 2, 2.
      for (int member = 0; member <= state.lastMember; ++member) {
        for (int s = 0; s < state.spectrumCount; ++s) {
          names.push_back(sequence.prefix[s] + std::to_string(member) + sequence.suffix[s]);
        }
      }
      break;
    case SequenceMode::List:
      // The list is flat, member after member. With lastMember 2 and four spectra the first 12
      // names are taken and later ones ignored; it must hold at least that many.
      names.assign(sequence.listNames.begin(),
                   sequence.listNames.begin() + (state.lastMember + 1) * state.spectrumCount);
      break;
  }
  return names;
}

}  // namespace

// Takes an index from 0 but numbers from 1: s = 0 gives "p1".
std::string curveExtension(int s) {
  std::string extension = "p";
  extension += std::to_string(s + 1);
  return extension;
}

std::string outputFileName(const std::string& stem, const std::string& extension) {
  std::string name = stem;
  name += '.';
  name += extension;
  return name;
}

std::string listTableFileName(const std::string& stem) {
  std::string name = stem;
  name += "-lst.txt";
  return name;
}

std::string sessionsCsvFileName(const std::string& stem) {
  std::string name = stem;
  name += "-seq.csv";
  return name;
}

std::string curveFileName(const std::string& stem, int s) { return outputFileName(stem, curveExtension(s)); }

// Here spectra are numbered from 1, giving "cfit-1.png", "cfit-1.pdf", "RF-1.png" and so on: eight
// endings per spectrum with figures, six without.
std::vector<std::string> pictureExtensions(int spectrumCount, bool figures) {
  std::vector<std::string> extensions;
  for (int s = 1; s <= spectrumCount; ++s) {
    for (const char* canvas : {"cfit-", "RF-", "cres-", "figure-"}) {
      if (!figures && std::string(canvas) == "figure-") continue;
      for (const char* ending : {".png", ".pdf"}) {
        std::string extension = canvas;
        extension += std::to_string(s);
        extension += ending;
        extensions.push_back(extension);
      }
    }
  }
  return extensions;
}

// "kestor.abc" and "./kestor.abc" give "abc". A control file in another folder, with another
// beginning, or named just "kestor." gives an empty string, which runOutputs takes as no copy. The
// 7 is the length of "kestor.".
std::string controlCopyExtension(const std::string& controlFile) {
  const std::filesystem::path path = controlFile;
  const std::string name = path.filename().string();
  const bool here = path.parent_path().empty() || path.parent_path() == ".";
  if (!here || !name.starts_with("kestor.") || name.size() == 7) return "";
  return name.substr(7);
}

std::vector<RunFile> runInputs(const FitState& state, const std::string& controlFile) {
  std::vector<RunFile> inputs{{controlFile, controlRole}};
  for (const std::string& name : allSpectrumNames(state)) inputs.push_back({name, "spectrum"});
  if (state.sequenceMode == SequenceMode::List) {
    inputs.push_back({state.sequence.listFile, "list"});
    if (state.sequence.copyToDirectories) inputs.push_back({"dir_sorted.lst", "directory list"});
  }
  return inputs;
}

std::vector<std::string> posteriorExtensions(const FitState& state) {
  if (state.previewRun) return {};
  // One matching command is enough: further requests would add no other names.
  for (const std::string& command : state.commands.commands) {
    if (mcmcRequest(command)) return {"chain.csv", "corner.png", "corner.pdf"};
  }
  return {};
}

std::vector<RunFile> runOutputs(const FitState& state, const std::string& controlFile,
                                const std::string& resultsFile) {
  const std::string& stem = state.outputStem;
  // checkRunFiles lets two outputs share a file if their roles are equal, so giving an entry a new
  // role also changes which overlaps are refused.
  std::vector<RunFile> outputs{{resultsFile, "results"},
                               {outputFileName(stem, "cnt"), continuationRole},
                               {outputFileName(stem, "json"), resultsJsonRole},
                               {outputFileName(stem, "csv"), membersTableRole}};
  const bool curves = !state.previewRun;
  if (curves) {
    for (int s = 0; s < state.spectrumCount; ++s) outputs.push_back({curveFileName(stem, s), "curve"});
  }
  const std::vector<std::string> pictures = pictureExtensions(state.spectrumCount, state.figures);
  for (const std::string& extension : pictures) outputs.push_back({outputFileName(stem, extension), "picture"});
  const std::vector<std::string> posterior = posteriorExtensions(state);
  for (const std::string& extension : posterior) outputs.push_back({outputFileName(stem, extension), "posterior"});
  if (state.sequenceMode != SequenceMode::Single && !state.previewRun) {
    for (const char* extension : {"trend.png", "trend.pdf"}) outputs.push_back({outputFileName(stem, extension), "picture"});
  }
  if (state.sequenceMode == SequenceMode::Sessions) {
    outputs.push_back({outputFileName(stem, "seq"), "sessions table"});
    outputs.push_back({sessionsCsvFileName(stem), "sessions CSV table"});
  }
  if (state.sequenceMode != SequenceMode::List) return outputs;

  const SequenceData& sequence = state.sequence;
  // With one file per kind the results file takes every member and nothing is copied.
  if (!sequence.oneFilePerKind) outputs.push_back({outputFileName(stem, "res"), "results"});
  outputs.push_back({listTableFileName(stem), "list table"});
  // Endings of the files copied for each spectrum of a List member. The trend pictures are not
  // among them, because their copies are named by run tag below.
  std::vector<std::string> extensions{"res", "cnt", "json", "csv"};
  if (curves) {
    for (int s = 0; s < state.spectrumCount; ++s) extensions.push_back(curveExtension(s));
  }
  extensions.insert(extensions.end(), pictures.begin(), pictures.end());
  extensions.insert(extensions.end(), posterior.begin(), posterior.end());
  const std::string controlExtension = controlCopyExtension(controlFile);
  if (!controlExtension.empty()) extensions.push_back(controlExtension);
  // Each tag is derived from the one before, so the names depend on visiting members and spectra
  // in this order.
  std::string runTag;
  for (int member = 0; member <= state.lastMember; ++member) {
    // The member number in the role makes copies of two different members clash if they land on
    // one file, while spectra of the same member may share a name.
    const std::string role = "list member " + std::to_string(member) + " copy";
    for (int s = 0; s < state.spectrumCount; ++s) {
      const std::string base = baseNameOf(sequence.listNames[member * state.spectrumCount + s]);
      // Hides the outer stem: within this loop the name refers to the copy, not to the run's own
      // outputs.
      const std::string stem = copyStem(base, sequence.fitNumber);
      for (const std::string& extension : extensions) {
        // Leaves only the loop over endings; the list table and trend copies below are still
        // added.
        if (sequence.oneFilePerKind) break;
        outputs.push_back({stem + "." + extension, role});
        if (sequence.copyToDirectories) {
          const std::filesystem::path inFolder =
              std::filesystem::path(sequence.directories[member]) / (stem + "." + extension);
          // The last value marks the folder as one that may not exist yet, which checkWritable
          // then accepts.
          outputs.push_back({inFolder.string(), role, true});
        }
      }
      bool fellBack = false;
      runTag = nextRunTag(runTag, base, fellBack);
      outputs.push_back({runTag + "-f" + std::to_string(sequence.fitNumber) + ".lst", "list table copy"});
      if (!state.previewRun) {
        for (const char* extension : {".trend.png", ".trend.pdf"}) {
          outputs.push_back({runTag + "-f" + std::to_string(sequence.fitNumber) + extension, "trend copy"});
        }
      }
    }
  }
  return outputs;
}

void checkRunFiles(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs) {
  // A multimap, since one file may be read in several roles. If it is both control file and
  // spectrum, the exception for the continuation file covers only the first, and the spectrum
  // entry still stops the run.
  std::multimap<std::string, const RunFile*> inputsByIdentity;
  for (const RunFile& input : inputs) inputsByIdentity.emplace(identityOf(input.name), &input);
  std::map<std::string, const RunFile*> outputsByIdentity;
  for (const RunFile& output : outputs) {
    const std::string identity = identityOf(output.name);
    const auto [first, last] = inputsByIdentity.equal_range(identity);
    for (auto match = first; match != last; ++match) {
      const RunFile& input = *match->second;
      if (output.role == continuationRole && input.role == controlRole) continue;
      if (isCharacterDevice(output.name)) continue;  // a terminal both read and written
      throw Failure(described(output) + " is the same file as " + described(input));
    }
    // emplace keeps the first entry, so every later output with this identity is compared with the
    // role that claimed it first, and writability is tested once per file.
    const auto [earlier, added] = outputsByIdentity.emplace(identity, &output);
    if (added) {
      checkWritable(output);
    } else if (earlier->second->role != output.role && !isCharacterDevice(output.name)) {
      // One role may name its file twice (the results file of every List member).
      throw Failure(described(output) + " is the same file as " + described(*earlier->second));
    }
  }
}

}  // namespace kestor

namespace kestor {

void removeLeftovers(const std::vector<RunFile>& outputs) {
  // A set, so outputs sharing a folder cause one clearing. The working directory is included even
  // if no output goes there.
  std::set<std::string> folders{"."};
  for (const RunFile& output : outputs) {
    const std::string folder = std::filesystem::path(followedPath(output.name)).parent_path().string();
    folders.insert(folder.empty() ? "." : folder);
  }
  for (const std::string& folder : folders) removeLeftoverTemporaries(folder);
}

}  // namespace kestor
