// The frame of the results file after the fit: the results header, the spectrum areas and the
// minimiser's counts.
#pragma once

#include "fit/fit_result.h"
#include "state/fit_state.h"

namespace kestor {

void writeResultsHeader(MemberData& state);
// The minimiser's counts after the fit.
void writeMinimiserCounts(const FitCounts& counts, ReportSink& out);

}  // namespace kestor
