// SIGINT, SIGTERM and SIGHUP end the program cleanly: the temporary files of the run are removed,
// the files already in place stay whole, and the exit status is 128 + the signal (130, 143, 129).
#pragma once

namespace kestor {

// Blocks those signals in every thread and takes them on a thread of their own. Call first, before
// any other thread starts; the process's threads inherit the blocked set.
void endCleanlyOnInterruption();

}  // namespace kestor
