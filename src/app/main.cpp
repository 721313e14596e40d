#include <cstdio>
#include <exception>
#include <new>

#include "app/interruption.h"
#include "app/run.h"
#include "state/failure.h"

int main(int argc, char** argv) {
  kestor::endCleanlyOnInterruption();
  try {
    return kestor::runProgram(argc, argv, kestor::RunEnding::ExitProcess);
  } catch (const kestor::Failure& failure) {
    std::fflush(stdout);
    // The one place the program's name is written before a message.
    if (*failure.what() != '\0') std::fprintf(stderr, "kestor: %s\n", failure.what());
    return failure.exitStatus();
  } catch (const std::bad_alloc&) {
    // The readers name the file they were reading; this is what is left.
    std::fflush(stdout);
    std::fprintf(stderr, "kestor: out of memory\n");
    return 1;
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "kestor: %s\n", error.what());
    return 1;
  }
}
