/*
 * Checks a finished or prepared fit for doubtful conditions and words each one as a line of text.
 * The functions are independent of each other, change nothing and return an empty list when there
 * is nothing to say. Those for background and residuals go through the spectra and take each name
 * from the same index, so names must be at least as long as spectra. The caller decides the order
 * of the lines and whether they affect the fit's status.
 */
#include "output/fit_warnings.h"

#include <cmath>

#include "output/residual_structure.h"
#include "output/residual_tests.h"
#include "state/report_sink.h"

namespace kestor {

std::vector<std::string> limitWarnings(const MinimiserResult& result) {
  std::vector<std::string> lines;
  for (const ParameterResult& p : result.parameters) {
    if (!p.atLimit) continue;
    // The flag does not say which limit was reached, so the nearer one is named: 0.9999 between 0
    // and 1 lies 0.0001 from the upper limit and is reported there. Equal distances count as
    // upper.
    const bool lower = p.value - p.lower < p.upper - p.value;
    lines.push_back(formatText("parameter %d %s ended at its %s limit %g: its error is not meaningful",
                               p.number, p.name.c_str(), lower ? "lower" : "upper",
                               lower ? p.lower : p.upper));
  }
  return lines;
}

std::vector<std::string> calibrationWarnings(double calibration) {
  // Written as a negated comparison so that a NaN calibration gives no line either. A value of
  // 12.5 does give one, suggesting 0.0125.
  if (!(calibration > plausibleCalibrationLimit)) return {};
  return {formatText("the calibration is %g ns per channel: lifetime spectrometers have channels of a few to a "
                     "few hundred ps; if %g is meant in ps, write %g",
                     calibration, calibration, calibration / 1000.0)};
}

std::vector<std::string> backgroundWarnings(const std::vector<SpectrumData>& spectra,
                                            const std::vector<std::string>& names) {
  std::vector<std::string> lines;
  for (std::size_t s = 0; s < spectra.size(); ++s) {
    // The facts of the estimate as it was made: a later sequence member starts from the first
    // member's estimate, whatever its own spectrum holds in those channels.
    const SpectrumData& spectrum = spectra[s];
    const double share = spectrum.bcgEstimatePeakShare;
    // No averaged channels means there is no estimate to judge; a share exactly at the threshold
    // still passes.
    if (spectrum.bcgEstimateChannels <= 0 || share <= backgroundPeakShare) continue;
    const int first = spectrum.fitFirst;
    // The averaged channels start at the beginning of the fitted range, so a first channel of 50
    // and 20 channels give 50 .. 69.
    const int last = first + spectrum.bcgEstimateChannels - 1;
    const std::string& source = spectrum.bcgEstimateSpectrum;
    // The source is named only when it differs from the current spectrum. That phrase brings its
    // own closing comma, and the message adds a plain one when it is empty.
    const std::string where = source == names[s]
                                  ? std::string()
                                  : formatText(" of '%s', the first member's spectrum,", source.c_str());
    lines.push_back(formatText(
        "the background start value of spectrum %zu ('%s') is the mean of channels %d .. %d%s which "
        "reach %.0f%% of the maximum count: they hold the peak, not the background; start the "
        "fitted range before the peak or give the background a start value",
        s + 1, names[s].c_str(), first, last, where.empty() ? "," : where.c_str(), 100.0 * share));
  }
  return lines;
}

std::vector<std::string> residualStructureWarnings(const std::vector<SpectrumData>& spectra,
                                                   const std::vector<std::string>& names) {
  std::vector<std::string> lines;
  for (std::size_t s = 0; s < spectra.size(); ++s) {
    const SpectrumData& spectrum = spectra[s];
    const ResidualStructure structure = residualStructure(spectrum);
    if (!structure.structured) continue;
    const std::size_t n = std::min(spectrum.residuals.size(),
                                   static_cast<std::size_t>(std::max(spectrum.fitLast - spectrum.fitFirst, 0)));
    // These tests supply the numbers quoted in the message; whether there is a message was already
    // decided by residualStructure. The residuals are cut to the fitted range as in
    // summariseMember, so the quoted figures agree with the summary's.
    const ResidualTests tests =
        residualTests(std::vector<double>(spectrum.residuals.begin(), spectrum.residuals.begin() + n));
    // Where the structure lies says what the model most likely lacks, no more.
    std::string where;
    if (structure.nearPeak && !structure.inTail) {
      where = formatText(", within a few resolution widths of the peak (channels %d .. %d): the resolution "
                         "function may be too narrow or a short component missing",
                         structure.peakFirst, structure.peakLast);
    } else if (structure.inTail && !structure.nearPeak) {
      where = formatText(", in the tail after channel %d: a component may be missing", structure.peakLast);
    } else if (structure.inTail) {
      where = ", near the peak and in the tail: a component may be missing or the resolution function be wrong";
    } else {
      where = ": the model misses a shape of this spectrum";
    }
    // The spread quoted for the autocorrelation is 1/sqrt(n), so 400 residuals give 0.050. Taking
    // n as at least 1 avoids a division by zero for an empty range.
    lines.push_back(formatText("the residuals of spectrum %zu ('%s') are structured (lag-1 autocorrelation "
                               "%.3f, runs test z %.1f, where a good fit gives 0 +/- %.3f and 0 +/- 1)%s",
                               s + 1, names[s].c_str(), tests.autocorrelation, tests.runsZ,
                               1.0 / std::sqrt(static_cast<double>(std::max<std::size_t>(n, 1))), where.c_str()));
  }
  return lines;
}

}  // namespace kestor
