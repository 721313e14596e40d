// Sequence fitting: numbered sessions of a measurement, or spectra named in a list file, fitted
// one member after the other with the same model, start values and commands.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/output_copies.h"
#include "fit/fit_result.h"
#include "state/fit_state.h"

namespace kestor {

// '*' asks for numbered sessions, '!' for a list file ('!' wins when both are present).
SequenceMode sequenceModeOf(const std::string& firstName);

// Sets the sequence mode and returns lastMember (0 for a single fit). Everything a sequence reads
// besides the spectra (fit number, list file, dir_sorted.lst) is read and checked here, before
// the first fit. A List sequence reads its fit number from `input`.
int prepareSequence(FitState& state, std::FILE* input = stdin);

// Gives every spectrum its name for member m (a single fit keeps the control file's names).
void setMemberNames(FitState& state, int member);

// The member's line of kestor.seq (Sessions) or kestor-lst.txt (List), after the fit, to `table`.
void writeSequenceTableLine(const FitState& state, const FitResult& result, std::FILE* table);

// List sequences, end of every member: the list table's name from the member's base names (the
// first name with a run tag gives it; copyMemberOutputs does this too).
void takeRunTag(FitState& state);

// List sequences, end of every member: copies the files the member wrote under the member's names
// (and into its directory); a failed copy is reported and the run goes on.
void copyMemberOutputs(FitState& state, const std::vector<MemberFile>& files);

// After the last member, or after the members fitted before one that failed: the list table
// (`listTableText`) under the run tag, and the run's trend and map pictures (`pictures`, files
// <stem>.<name> in place) as <tag>-f<fit number>.<name>.
void finishSequence(FitState& state, const std::string& listTableText, const std::vector<std::string>& pictures = {});

}  // namespace kestor
