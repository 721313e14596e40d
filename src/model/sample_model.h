// The sample section: its opening selects the sample model (0 independent exponentials, 1 simple
// trapping, 2 diffusion trapping, 3 independent components with log-normal lifetime distributions);
// the independent model (with widths, model 3) lives here too.
#pragma once

#include "fit/fit_result.h"
#include "fit/parameter_table.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

// Opening of the sample report, then the selected model's lines; k is the first sample parameter.
void reportSample(MemberData& state, const FitResult& result, int k);
// The independent model's report with its derived-intensity line; returns the index after it.
int reportIndependentSample(MemberData& state, const FitResult& result, int k);

}  // namespace kestor
