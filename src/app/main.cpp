#include <cstdio>
#include <exception>

#include "app/run.h"
#include "state/failure.h"

int main(int argc, char** argv) {
  try {
    return kestor::runProgram(argc, argv);
  } catch (const kestor::Failure& failure) {
    std::fflush(stdout);
    // The one place the program's name is written before a message.
    if (*failure.what() != '\0') std::fprintf(stderr, "kestor: %s\n", failure.what());
    return failure.exitStatus();
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "kestor: %s\n", error.what());
    return 1;
  }
}
