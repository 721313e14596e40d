// Placeholder until the plotting layer lands.
#include "graphics/TApplication.h"

TApplication::TApplication(const char*, int*, char**, bool batch) : batch_(batch) {}
TApplication::~TApplication() = default;
void TApplication::Run(bool) {}
