// The legend lines of the fit canvas: every component curve with its lifetime and intensity, and
// the goodness of fit.
#pragma once

#include <string>
#include <vector>

#include "state/model_records.h"

namespace kestor {

// One label per component curve of spectrum s, in curve-file column order, from the model values
// last unpacked (the start values before the fit, the fitted ones after it). Intensities are
// shares of their own set, as in the results file; a source line also gives the source fraction.
std::vector<std::string> componentLabels(const ModelRecords& model, int s);

// "χ²/dof = 1.021", or "χ²/dof undefined" for NaN.
std::string chi2Label(double chi2PerDof);

}  // namespace kestor
