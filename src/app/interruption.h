// SIGINT, SIGTERM and SIGHUP end the program cleanly: the temporary files of the run are removed,
// the files already in place stay whole, and the exit status is 128 + the signal (130, 143, 129).
#pragma once

#include <functional>

namespace kestor {

// Blocks those signals in every thread and takes them on a thread of their own. Call first, before
// any other thread starts; the process's threads inherit the blocked set.
void endCleanlyOnInterruption();

// Temporary files kept elsewhere (the picture library's own list) that an interruption removes too,
// while `remove` is set; set it back to empty before what it removes goes away.
void alsoRemoveOnInterruption(std::function<void()> remove);

}  // namespace kestor
