// The resolution function: two mirrored Gaussians (model 1), two free Gaussians of equal weight
// (model 2) or n free Gaussians with their own intensities (model 3).
#pragma once

#include "fit/fit_result.h"
#include "fit/parameter_table.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

// 2 sqrt(2 ln 2): FWHM / sigma of a Gaussian.
extern const double fwhmPerSigma;

// Number of parameter groups of the section.
int rfGroupCount(const ResolutionFunction& rf);
// Takes the RF groups at the cursor into position, sigma and weight of every spectrum.
void unpackResolutionFunction(ResolutionFunction& rf, GroupCursor& cursor, int spectrumCount);
// Report and continuation lines of the groups starting at k; the fitted values replace the start
// values in dt, fwhm, position and weight for the final RF curve. Returns the index after the RF.
int reportResolutionFunction(MemberData& state, const FitResult& result, int k);

}  // namespace kestor
