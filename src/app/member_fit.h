// One sequence member of a run: spectrum names, spectrum geometry (first member), spectra,
// objective, parameter definitions.
#pragma once

#include "input/control_reader.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

// The member is state.sequenceMember. The first member reads the control file on from the
// spectrum geometry; later members read nothing from it.
void fitMember(FitState& state, TMinuit& minuit, ControlReader& control);

}  // namespace kestor
