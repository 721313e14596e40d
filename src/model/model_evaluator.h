// The model of every spectrum at one time, and the chi-square objective handed to the minimiser.
#pragma once

#include "state/fit_state.h"

namespace kestor {

// Takes the groups out of the parameter vector in their fixed order (background, T0, RF, I_inv,
// source, sample), sets netArea and builds the decay-Gaussian terms of every spectrum.
void prepareModel(FitState& state, const double* parameters);
// The full model of spectrum s (0-based) at time x from the prepared terms; stored in modelValue[s].
double evaluateSpectrum(FitState& state, int s, double x);
// Background plus the terms of one selected component of spectrum s, mixed like the full model.
double evaluateComponent(FitState& state, int s, double x, const ComponentSelector& selector);

// Computes modelValue of every spectrum at time x (ns) and, when the selector names a component,
// partialValue of every spectrum before it.
void ModelEvaluator(FitState& state, const double* parameters, double time,
                    const ComponentSelector& selector);

// The fit state ChiSquareFcn works on.
void setActiveFitState(FitState* state);
FitState* activeFitState();

// The objective in the minimiser's form: Pearson's chi-square over the fitted channels of every
// spectrum. Only `parameters` is read and only `f` written; the running value goes to the console.
void ChiSquareFcn(int& parameterCount, double* gradient, double& f, double* parameters, int flag);

}  // namespace kestor
