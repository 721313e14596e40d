// The sampled resolution function of each spectrum and its total FWHM, before and after the fit.
#pragma once

#include "state/fit_state.h"

namespace kestor {

// Samples the RF of spectrum s (0-based) from rf.fwhm, rf.dt (model 1), rf.position and rf.weight
// into rf.curve[s], with its total FWHM.
void computeRfCurve(ResolutionFunction& rf, int s);
// Full width at half maximum of a sampled curve; 0 when the curve has no positive maximum.
double sampledFwhm(const RfCurve& curve);

// Unpacks the start values, computes every spectrum's RF curve and prints the initial widths.
void printInitialRf(MemberData& state);
// Computes every spectrum's RF curve from the fitted values kept by the RF report and prints them.
void printFinalRf(MemberData& state);

}  // namespace kestor
