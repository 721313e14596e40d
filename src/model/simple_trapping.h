// The simple trapping model: a bulk state and n-1 defect states, turned into n decay components
// (written into the sample's component arrays).
#pragma once

#include "fit/parameter_table.h"
#include "input/control_reader.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

// After the sample-model line gave 1: the state count line and the groups.
void readSimpleTrappingSection(FitState& state, TMinuit& minuit, ControlReader& reader);
// Takes the groups at the cursor and decomposes every spectrum into state.sample.lifetime/intensity.
void unpackSimpleTrapping(FitState& state, GroupCursor& cursor);
// Report and continuation lines of the groups starting at k, after the fit, with the
// decomposition of the first spectrum.
void reportSimpleTrapping(FitState& state, const TMinuit& minuit, int k);

}  // namespace kestor
