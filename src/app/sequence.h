// Sequence fitting: which kind of run the first spectrum name asks for, and the names of each
// sequence member.
#pragma once

#include <string>

#include "state/fit_state.h"

namespace kestor {

// '*' asks for numbered sessions, '!' for a list file ('!' wins when both are present).
SequenceMode sequenceModeOf(const std::string& firstName);

// Sets the sequence mode and returns lastMember (0 for a single fit; negative: no member runs).
int prepareSequence(FitState& state);

// Gives every spectrum its name for member m (a single fit keeps the control file's names).
void setMemberNames(FitState& state, int member);

// After the last member.
void finishSequence(FitState& state);

}  // namespace kestor
