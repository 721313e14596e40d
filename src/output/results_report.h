// The frame of the results file after the fit: the results header, the spectrum areas and the
// minimiser's counts.
#pragma once

#include "state/fit_state.h"

namespace kestor {

void writeResultsHeader(FitState& state);
void writeMinimiserCounts(FitState& state);

}  // namespace kestor
