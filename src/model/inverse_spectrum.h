// The share of the time-mirrored spectrum in the model: one group I_inv, a fraction.
#pragma once

#include "fit/fit_result.h"
#include "fit/parameter_table.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

// Takes the I_inv group into invFraction[spectrum].
void unpackInverseSpectrum(std::vector<double>& invFraction, GroupCursor& cursor, int spectrumCount);
// Report and continuation lines of the group at k; returns the index after it.
int reportInverseSpectrum(MemberData& state, const FitResult& result, int k);

}  // namespace kestor
