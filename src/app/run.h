// The whole run: command line, files, the loop over sequence members, the end of the run.
#pragma once

namespace kestor {

// How a batch run that has written everything ends: by returning (the caller goes on), or by
// leaving the process at once, without taking down the toolkit, the threads and the memory one by
// one (the program's own main; sanitizer builds always return, so that leaks are checked).
enum class RunEnding { Return, ExitProcess };

// Returns the process exit status; a condition that ends the run early is thrown as Failure.
int runProgram(int argc, char** argv, RunEnding ending = RunEnding::Return);

}  // namespace kestor
