// The files of a run: their fixed names, and the checks made before anything is written.
#pragma once

#include <string>
#include <vector>

#include "state/fit_state.h"

namespace kestor {

// The run's outputs are <stem>.<extension>: kestor.cnt, kestor.p1, kestor.json, ... by default, the
// stem -p names otherwise. The continuation file's name follows the stem alone (not -o); a List
// sequence writes the results of every member after the first as <stem>.res.
inline const std::string defaultOutputStem = "kestor";
std::string outputFileName(const std::string& stem, const std::string& extension);
// The list sequence's table, <stem>-lst.txt, and the headed form of a sessions table, <stem>-seq.csv.
std::string listTableFileName(const std::string& stem);
std::string sessionsCsvFileName(const std::string& stem);
inline const std::string controlRole = "control";
inline const std::string continuationRole = "continuation";
inline const std::string resultsJsonRole = "JSON results";
inline const std::string membersTableRole = "members table";

// A file the run reads or writes, with the role that names it in messages.
struct RunFile {
  std::string name;
  std::string role;
  bool folderIsCreated = false;  // an output in a member directory that the copy creates
};

// Refuses, with a message naming both roles, an output that is the same file (same device and
// inode where it exists, else the same path, links followed, dangling ones too) as an input or as
// an output of another role; the continuation file alone may be the control file, which is read
// whole first, and character devices may take several outputs. Refuses an output that exists but
// is neither a regular file, a character device nor a pipe, a regular file the user may not write,
// and one whose folder is missing or not writable.
void checkRunFiles(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs);

// Removes what a run that died left in the folders of `outputs` (its temporary files).
void removeLeftovers(const std::vector<RunFile>& outputs);

// Every file the run will read and write, for the sequence prepared in `state`.
std::vector<RunFile> runInputs(const FitState& state, const std::string& controlFile);
std::vector<RunFile> runOutputs(const FitState& state, const std::string& controlFile,
                                const std::string& resultsFile);

// The name of curve file s (from 0), <stem>.p<s+1>, and its extension p<s+1>.
std::string curveFileName(const std::string& stem, int s);
std::string curveExtension(int s);

// The extensions of the picture files <stem>.<canvas>.<png, pdf> of every spectrum, with
// `figures` the publication figures <stem>.figure-<n> too.
std::vector<std::string> pictureExtensions(int spectrumCount, bool figures);

// The files of posterior sampling, <stem>.<extension>, when a command of the run is MCMC: the chain
// file and the corner picture.
std::vector<std::string> posteriorExtensions(const FitState& state);

// The extension of the control file's copies when it is itself a kestor.* file of the working
// folder (whatever -p names the outputs); empty otherwise.
std::string controlCopyExtension(const std::string& controlFile);

}  // namespace kestor
