// The positron source: a fraction Is of every spectrum, shared by simple and complex components.
#pragma once

#include "fit/fit_result.h"
#include "fit/parameter_table.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

// Number of parameter groups of the section.
int sourceGroupCount(const ComponentSet& source);
// Takes the source groups at the cursor into sourceFraction and the source's components.
void unpackSource(ModelRecords& model, GroupCursor& cursor, int spectrumCount);
// Report and continuation lines of the groups starting at k; returns the index after them.
int reportSource(MemberData& state, const FitResult& result, int k);

}  // namespace kestor
