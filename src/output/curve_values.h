// The values drawn on the logarithmic count scale of the fit canvas.
#pragma once

namespace kestor {

// Decimal logarithm of a count-like value; 1.0 where the value is not positive.
double plotLog(double value);

// The initial model curve, before the fit: where the model with the start values is not positive
// the curve shows the spectrum's background estimate instead (when one was made, i.e. it is
// positive), else 1.0. Whoever fills logFitCurve before the initial drawing uses this.
double initialModelLog(double modelValue, double bcgEstimate);

}  // namespace kestor
