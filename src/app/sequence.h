// Sequence fitting: numbered sessions of a measurement, or spectra named in a list file, fitted
// one member after the other with the same model, start values and commands.
#pragma once

#include <string>

#include "state/fit_state.h"

class TMinuit;

namespace kestor {

// '*' asks for numbered sessions, '!' for a list file ('!' wins when both are present).
SequenceMode sequenceModeOf(const std::string& firstName);

// Sets the sequence mode and returns lastMember (0 for a single fit; negative: no member runs).
// A List sequence reads its fit number from `input`.
int prepareSequence(FitState& state, std::FILE* input = stdin);

// Gives every spectrum its name for member m (a single fit keeps the control file's names).
void setMemberNames(FitState& state, int member);

// The member's line of kestor.seq (Sessions) or kestor-lst.txt (List), after the fit.
void writeSequenceTableLine(FitState& state, const TMinuit& minuit);

// List sequences, end of every member: closes the results file (named `resultsFileName`) and the
// continuation file, copies every kestor.* file under the member's names, and opens kestor.res and
// kestor.cnt again empty.
void copyMemberOutputs(FitState& state, const std::string& resultsFileName);

// After the last member: the list table under the run tag.
void finishSequence(FitState& state);

}  // namespace kestor
