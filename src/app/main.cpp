#include "app/run.h"

int main(int argc, char** argv) { return kestor::runProgram(argc, argv); }
