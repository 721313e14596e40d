// The memory a run will need, estimated from the head of the control file before anything large is
// allocated, against the memory the process may use.
#pragma once

#include "input/definition.h"

namespace kestor {

// Bytes the run will need for `spectra` spectra of `channels` channels (one member at a time).
unsigned long long estimatedRunBytes(long long spectra, long long channels);

// The least of the address-space and data limits, the control group's limit and the memory the
// system has free (swap included); 0 when none is known.
unsigned long long usableMemoryBytes();

// Refuses a run that cannot fit, saying how much it needs and for what (Failure, exit status 1).
void checkRunFitsInMemory(const SpectrumSectionDefinition& spectra);

}  // namespace kestor
