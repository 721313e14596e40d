#include "output/fit_warnings.h"

#include <algorithm>

#include "state/report_sink.h"

namespace kestor {

std::vector<std::string> limitWarnings(const MinimiserResult& result) {
  std::vector<std::string> lines;
  for (const ParameterResult& p : result.parameters) {
    if (!p.atLimit) continue;
    const bool lower = p.value - p.lower < p.upper - p.value;
    lines.push_back(formatText("parameter %d %s ended at its %s limit %g: its error is not meaningful",
                               p.number, p.name.c_str(), lower ? "lower" : "upper",
                               lower ? p.lower : p.upper));
  }
  return lines;
}

std::vector<std::string> backgroundWarnings(const std::vector<SpectrumData>& spectra,
                                            const std::vector<std::string>& names) {
  std::vector<std::string> lines;
  for (std::size_t s = 0; s < spectra.size(); ++s) {
    const SpectrumData& spectrum = spectra[s];
    if (spectrum.bcgEstimateChannels <= 0 || spectrum.maxCount <= 0) continue;
    const int first = spectrum.fitFirst;
    const int last = std::min<long long>(static_cast<long long>(first) + spectrum.bcgEstimateChannels - 1,
                                         static_cast<long long>(spectrum.counts.size()) - 1);
    if (first < 0 || last < first) continue;
    const double highest =
        *std::max_element(spectrum.counts.begin() + first, spectrum.counts.begin() + last + 1);
    const double share = highest / spectrum.maxCount;
    if (share <= backgroundPeakShare) continue;
    lines.push_back(formatText(
        "the background start value of spectrum %zu ('%s') is the mean of channels %d .. %d, which "
        "reach %.0f%% of the maximum count: they hold the peak, not the background; start the "
        "fitted range before the peak or give the background a start value",
        s + 1, names[s].c_str(), first, last, 100.0 * share));
  }
  return lines;
}

}  // namespace kestor
