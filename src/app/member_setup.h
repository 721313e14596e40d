// Everything a member does before its commands, in the program's order, from a definition: the one
// reading sequence of the program, its tools, benchmarks, fuzz targets and test fixtures.
#pragma once

#include <functional>

#include "input/definition.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

struct MemberSetup {
  // Fills the member's spectra; empty: reads the member's spectrum files.
  std::function<void(FitState&)> loadSpectra;
  // Installs the objective in the minimiser, after the spectra and before the parameters; empty:
  // none is installed.
  std::function<void()> installObjective;
};

// The member is state.sequenceMember, its spectrum head taken already (applySpectrumHead). The
// first member takes the geometry, reads its spectra, defines the background and T0 groups and the
// model sections, sizes the model arrays, takes the commands and lists the DTM decomposition; a
// later member reads its spectra and defines the parameters again from the table.
void setUpMember(FitState& state, TMinuit& minuit, const Definition& definition, const MemberSetup& setup = {});

}  // namespace kestor
