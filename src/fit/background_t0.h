// The first two parameter groups of every fit: the constant background of each spectrum (counts
// per channel) and its time zero T0 (channels). A negative start value asks for a start value
// taken from the data.
#pragma once

#include "fit/fit_result.h"
#include "input/definition.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

// Echoes the section and defines the background and T0 groups, whose start values may come from
// the spectra (read before). The background group starts at parameter 0.
void defineBackgroundAndT0(MemberData& state, TMinuit& minuit, const Definition& definition);

// Mean count of spectrum s over n channels from fitFirst; throws Failure naming the spectrum when
// the window is empty or reaches past the last channel.
double backgroundEstimate(const SpectrumSet& spectra, int s, int n);

// After the fit: "#parameters", "#bcg" and the report and continuation lines of both groups,
// with the values and errors of `result`.
void reportBackgroundAndT0(MemberData& state, const FitResult& result);

}  // namespace kestor
