// What steers a run from member to member: the sequence, the stored commands, the counts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "threads/thread_budget.h"

namespace kestor {

enum class SequenceMode { Single, Sessions, List };

// Where a List member was measured on the sample, in the list file's own units.
struct MemberPosition {
  double x = 0.0;
  double y = 0.0;
};

// What a Sessions or List sequence keeps from member to member.
struct SequenceData {
  // Sessions: every spectrum name split at its first '*'.
  std::vector<std::string> prefix;
  std::vector<std::string> suffix;
  // List: the names of every member, N per member, and the member directories.
  std::string listFile;
  std::vector<std::string> listNames;
  std::vector<MemberPosition> positions;  // one per member when the list gives them, else none
  std::size_t nextListName = 0;
  long fitNumber = 0;
  bool copyToDirectories = false;
  std::vector<std::string> directories;
  std::size_t nextDirectory = 0;
  std::string memberDirectory;
  double energy = 0.0;  // keV
  std::string runTag;
  bool copyFailed = false;
  // List, -m: one file per kind for the whole run (a member column or heading), no member copies.
  bool oneFilePerKind = false;
};

// The objective a minimisation uses: Pearson's chi-square, or the Poisson likelihood ratio
// 2 sum[m - y + y ln(y / m)] for low counts. The commands PEARSON and POISSON switch it.
enum class ObjectiveKind { Pearson, Poisson };

struct CommandList {
  static constexpr int capacity = 50;
  std::vector<std::string> commands;
};

// What the model says about its parameters, for spreading the starts of the global stage
// (parameter indexes, 0-based, every spectrum's parameter of a per-spectrum group listed).
struct StartDesign {
  std::vector<std::vector<int>> intensitySets;  // intensities in % of one set: their sum stays within 100
  std::vector<int> lifetimes;                   // spread on a logarithmic scale
};

// The status of a member whose commands held no minimisation.
inline constexpr const char* notFittedStatus = "not fitted";

struct RunControl {
  CommandList commands;
  SequenceMode sequenceMode = SequenceMode::Single;
  int sequenceMember = 0;
  int lastMember = 0;
  bool previewRun = false;
  bool pictures = true;  // false (-n): nothing is drawn, no toolkit is loaded
  std::string outputStem = "kestor";  // the outputs are <stem>.<extension> (-p)
  bool figures = false;               // -f: a publication figure per spectrum after each fit
  // The run's threads: the minimiser's derivatives and searches, the spectra of one evaluation,
  // the members of a sequence and the picture files share them.
  ThreadBudget threads;
  // The objective in effect for the next command, and the one the last command that evaluated it
  // used (the goodness of fit and the run record report this one).
  ObjectiveKind objective = ObjectiveKind::Pearson;
  ObjectiveKind fittedObjective = ObjectiveKind::Pearson;
  StartDesign startDesign;
  SequenceData sequence;
  // The minimiser's parameter count before the fit (after it the fit result holds the counts).
  int minuitParameterCount = 0;
  // Where relative input names (spectra, list file, dir_sorted.lst) are found; empty: the working
  // folder. The library fits a control file of another folder without changing the working folder.
  std::string inputFolder;
};

// `name` as it is opened: relative names below `folder` (empty: the working folder).
inline std::string inputPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.empty() || std::filesystem::path(name).is_absolute()) return name;
  return (std::filesystem::path(folder) / name).string();
}
inline std::string inputPath(const RunControl& run, const std::string& name) { return inputPath(run.inputFolder, name); }

}  // namespace kestor
