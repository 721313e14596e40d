// The simple trapping model: a bulk state and n-1 defect states, turned into n decay components
// (written into the sample's component arrays).
#pragma once

#include "fit/fit_result.h"
#include "fit/parameter_table.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

// The decomposition of the start values, so that the sample's components are usable at once.
void prepareSimpleTrapping(const SimpleTrappingModel& stm, ComponentSet& sample, int spectrumCount);
// Takes the groups at the cursor into stm and decomposes every spectrum into the sample's
// lifetimes and intensities.
void unpackSimpleTrapping(SimpleTrappingModel& stm, ComponentSet& sample, GroupCursor& cursor,
                          int spectrumCount);
// Report and continuation lines of the groups starting at k, after the fit, with the
// decomposition of the first spectrum. Returns the index after the groups.
int reportSimpleTrapping(MemberData& state, const FitResult& result, int k);

}  // namespace kestor
