// Conditions that do not stop a fit but make its numbers doubtful, said in plain words.
#pragma once

#include <string>
#include <vector>

#include "fit/minimiser_result.h"
#include "state/fit_state.h"

namespace kestor {

// An automatic background estimate that averages channels above this share of the maximum count
// took in the peak rather than the background.
constexpr double backgroundPeakShare = 0.05;

// One line per free parameter that ended at a limit of its own: its error means little there.
std::vector<std::string> limitWarnings(const MinimiserResult& result);

// Above this many ns per channel a calibration is more likely entered in ps than a real one.
constexpr double plausibleCalibrationLimit = 1.0;

// A line when the calibration looks like picoseconds entered where nanoseconds belong.
std::vector<std::string> calibrationWarnings(double calibration);

// One line per spectrum whose automatic background estimate averaged channels holding the peak,
// judged by the spectrum the estimate was taken from (names: the current member's spectra).
std::vector<std::string> backgroundWarnings(const std::vector<SpectrumData>& spectra,
                                            const std::vector<std::string>& names);

// One line per spectrum whose residuals are plainly structured (output/residual_structure.h),
// saying where and what that suggests.
std::vector<std::string> residualStructureWarnings(const std::vector<SpectrumData>& spectra,
                                                   const std::vector<std::string>& names);

}  // namespace kestor
