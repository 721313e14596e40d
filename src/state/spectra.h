// The spectra of a run: the spectrum section of the control file, the counts and the curves drawn
// from them.
#pragma once

#include <string>
#include <vector>

namespace kestor {

struct SpectrumData {
  std::vector<double> channelIndex;  // j
  std::vector<double> channelTime;   // centre of channel j in ns
  std::vector<double> counts;
  std::vector<double> logCounts;  // log10(count), 1.0 where the count is not positive
  double totalCounts = 0.0;       // all channels, not only the fitted range
  int maxCount = 0;
  int maxChannel = 0;
  int fitFirst = 0;  // fitted range as written in the control file
  int fitLast = 0;
  double bcgEstimate = 0.0;
  int bcgEstimateChannels = 0;  // channels the automatic estimate averaged from fitFirst on, 0: none
  // Where the estimate came from: later sequence members keep the first member's start value.
  std::string bcgEstimateSpectrum;   // file name
  double bcgEstimatePeakShare = 0.0;  // highest count averaged over the spectrum's maximum count

  // Curves after the fit (and the initial model curve before it).
  std::vector<double> fitCurve;     // by channel j
  std::vector<double> logFitCurve;  // k = j - fitFirst
  std::vector<double> residuals;    // k = j - fitFirst
  std::vector<double> fitChannels;  // k = j - fitFirst
  // One curve per component, by channel j, in curve-file column order (see output/component_columns.h).
  std::vector<std::vector<double>> componentCurves;
  double chi2PerDof = 0.0;
  // What a good fit would read, beside chi2PerDof (output/fit_statistics.h); NaN where undefined.
  double expectedPerDof = 0.0;
  double expectedPerDofSpread = 0.0;
  double pValue = 0.0;
};

// The time of channel j's centre in ns: the one rule every spectrum and every made-up spectrum uses,
// spelled once so that all agree to the last bit.
inline double channelCentreTime(double calibration, int j) { return calibration * j + calibration * 0.5; }

// The spectrum section and the spectra it names.
struct SpectrumSet {
  int spectrumCount = 0;
  int spectrumLayout = 0;
  std::vector<std::string> spectrumNames;
  // "<control file>:<line>" where each spectrum is named (a session's name pattern too); empty
  // where a list file names it.
  std::vector<std::string> spectrumNameSources;
  int channelCount = 0;
  double calibration = 0.0;
  std::vector<SpectrumData> spectra;
};

}  // namespace kestor
