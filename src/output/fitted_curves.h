// Model curves along each spectrum: the initial model before the fit, the fitted and component
// curves after it, the residuals, the curve files and the chi-square per degree of freedom.
#pragma once

#include <cstdio>

#include "state/fit_state.h"

namespace kestor {

// The selector of component curve c, in curve-file column order (sample simple, sample complex,
// source simple, source complex).
ComponentSelector componentSelector(const ModelRecords& model, int column);

// Before the fit: the model with the start values over the fitted channels fitFirst .. fitLast,
// into fitChannels and logFitCurve, and the component curves at the same channels.
void computeInitialCurves(MemberData& state);
// The start model's curve and residuals in the arrays of the fitted ones, for a preview's figures.
void computeStartFigureCurves(MemberData& state);

// After the report: fitted and component curves over fitFirst-1 .. fitLast, residuals and
// logFitCurve over fitFirst .. fitLast-1, from the fitted values of the parameter table.
void computeFittedCurves(MemberData& state);

// The text of curve file kestor.p<n>: channel, counts, fit and components for fitFirst .. fitLast.
void writeCurveFile(const SpectrumData& spectrum, std::FILE* file);

// "spectrum %d chi2 per degrees of freedom: ..." for every spectrum, with the degrees of freedom
// left by `freeParameterCount`, each defined one followed by "spectrum %d expected for a good fit:
// ..., p-value ..." (output/fit_statistics.h).
void printGoodnessOfFit(SpectrumSet& spectra, int freeParameterCount, ReportSink& out);
// The same for a fit of `objective`: after a Poisson fit, "spectrum %d likelihood-ratio chi2
// (Poisson) per degrees of freedom: ...", 2 sum[m - y + y ln(y / m)] per degree of freedom.
void printGoodnessOfFit(SpectrumSet& spectra, int freeParameterCount, ObjectiveKind objective,
                        ReportSink& out);

}  // namespace kestor
