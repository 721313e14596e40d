// The whole run: command line, files, the loop over sequence members, the end of the run.
#pragma once

#include <cstdio>
#include <functional>

namespace kestor {

struct Definition;
struct FitState;
struct MemberSummary;

// How a batch run that has written everything ends: by returning (the caller goes on), or by
// leaving the process at once, without taking down the toolkit, the threads and the memory one by
// one (the program's own main; sanitizer builds always return, so that leaks are checked).
enum class RunEnding { Return, ExitProcess };

// What a caller other than main may give a run (the library): the control file read already,
// where the console goes, where the fit number is read, and a look at every member once its
// outputs are in place.
struct RunHooks {
  const Definition* definition = nullptr;  // null: the control file is read
  std::FILE* console = stdout;
  std::FILE* input = stdin;
  std::function<void(const MemberSummary&, const FitState&)> memberDone;
};

// Returns the process exit status; a condition that ends the run early is thrown as Failure.
int runProgram(int argc, char** argv, RunEnding ending = RunEnding::Return, const RunHooks& hooks = {});

}  // namespace kestor
