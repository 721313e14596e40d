// The whole run: command line, files, the loop over sequence members, the end of the run.
#pragma once

namespace kestor {

// Returns the process exit status; a condition that ends the run early is thrown as Failure.
int runProgram(int argc, char** argv);

}  // namespace kestor
