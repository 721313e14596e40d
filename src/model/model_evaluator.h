// The model of every spectrum at one time: unpacking a parameter vector into the model records and
// summing the decay-Gaussian terms.
#pragma once

#include <cstddef>

#include "state/fit_state.h"

namespace kestor {

// Takes the groups out of the parameter vector in their fixed order (background, T0, RF, I_inv,
// source, sample) into `model` and `values`, sets netArea and builds the decay-Gaussian terms of
// every spectrum. Reads the spectra, the table and the counts and fixed values in `model`; writes
// only `model`'s per-spectrum values and `values`. A DTM series that fails is reported to `out`.
void prepareModel(const SpectrumSet& spectra, const ParameterTable& table, const double* parameters,
                  ModelRecords& model, EvaluationFields& values, ReportSink& out);
// The room first made for the terms of one spectrum: every decay over every Gaussian (for the
// diffusion trapping model, of a series as long as the longest at hand or of
// DtmComponentSeries::initialTerms terms; the room grows when a longer series comes).
std::size_t modelTermCapacity(const ModelRecords& model);
// The full model of spectrum s (0-based) at time x (ns) from the prepared terms.
double spectrumModel(const EvaluationFields& values, int s, double x);

// The same on the run's own records, for the curves, plots and reports.
void prepareModel(MemberData& state, const double* parameters);
// The full model of spectrum s at time x; stored in modelValue[s].
double evaluateSpectrum(MemberData& state, int s, double x);
// Background plus the terms of one selected component of spectrum s, mixed like the full model.
double evaluateComponent(MemberData& state, int s, double x, const ComponentSelector& selector);

// Computes modelValue of every spectrum at time x (ns) and, when the selector names a component,
// partialValue of every spectrum before it.
void ModelEvaluator(MemberData& state, const double* parameters, double time,
                    const ComponentSelector& selector);

}  // namespace kestor
