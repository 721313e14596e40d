// Whether the residuals of a fitted spectrum are plainly structured, and where: near the peak,
// within a few resolution widths of it, or in the tail.
#pragma once

#include <vector>

#include "state/spectra.h"

namespace kestor {

// A test statistic this many of its standard deviations away from a good fit's marks structure:
// runs z below -limit, or a lag-1 autocorrelation above limit / sqrt(n). Each happens by chance
// with a probability near 3e-7; the synthetic two-lifetime and narrow-resolution fits reach 8 to 30.
constexpr double structureLimit = 5.0;
// Fewer residuals than this in a region say nothing about it.
constexpr int structureMinimumResiduals = 20;

// True where residuals (in channel order) are structured by the limits above.
bool residualsStructured(const std::vector<double>& residuals);

struct ResidualStructure {
  bool structured = false;  // over the whole window, or in the peak or tail region
  bool nearPeak = false;    // within peakRegionWidths resolution widths of the peak
  bool inTail = false;      // after that
  int peakFirst = 0;        // the peak region's channels
  int peakLast = 0;
};

// Resolution widths (full width at half maximum) either side of the peak that make its region.
constexpr double peakRegionWidths = 3.0;

// The residuals over fitFirst .. fitLast-1 of the fitted curve; the peak is the fitted curve's
// maximum and the resolution width twice its rising edge's half width at half height above the
// window's lowest value, which the resolution function sets for the short components of a spectrum.
ResidualStructure residualStructure(const SpectrumData& spectrum);

}  // namespace kestor
