#include "app/run.h"

#include <cstdio>

namespace kestor {

int runProgram(int, char**) {
  std::printf("\nProgram kestor version 1.0 (27.10.2019)\n\n");
  return 0;
}

}  // namespace kestor
