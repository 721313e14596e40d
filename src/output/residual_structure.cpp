/*
 * Looks for runs of like-signed or slowly drifting residuals in a fitted spectrum.
 * residualStructure finds the peak and a width from the fitted curve, cuts the residuals into a
 * peak region and a tail, and passes each of these and the whole window to residualsStructured,
 * which applies the limits to the statistics of residualTests.
 */
#include "output/residual_structure.h"

#include <algorithm>
#include <cmath>

#include "output/residual_tests.h"

namespace kestor {

// NaN statistics compare false, so an undefined test marks nothing. With 100 residuals the
// autocorrelation must exceed 5 / 10 = 0.5.
bool residualsStructured(const std::vector<double>& residuals) {
  if (std::ssize(residuals) < structureMinimumResiduals) return false;
  const ResidualTests tests = residualTests(residuals);
  const double n = static_cast<double>(residuals.size());
  // Only clustering counts: residuals that alternate more than chance are no missed shape.
  return tests.runsZ < -structureLimit || tests.autocorrelation > structureLimit / std::sqrt(n);
}

ResidualStructure residualStructure(const SpectrumData& spectrum) {
  ResidualStructure structure;
  const int first = spectrum.fitFirst;
  const int last = std::min({spectrum.fitLast - 1, static_cast<int>(spectrum.fitCurve.size()) - 1,
                             first + static_cast<int>(spectrum.residuals.size()) - 1});
  if (last < first) return structure;
  const auto residualsOf = [&](int from, int to) {
    std::vector<double> part;
    for (int j = std::max(from, first); j <= std::min(to, last); ++j) part.push_back(spectrum.residuals[j - first]);
    return part;
  };
  int peak = first;
  double lowest = spectrum.fitCurve[first];
  for (int j = first; j <= last; ++j) {
    if (spectrum.fitCurve[j] > spectrum.fitCurve[peak]) peak = j;
    lowest = std::min(lowest, spectrum.fitCurve[j]);
  }
  const double half = 0.5 * (spectrum.fitCurve[peak] + lowest);
  int edge = peak;
  while (edge > first && spectrum.fitCurve[edge - 1] > half) --edge;
  // The half channel counts the peak's own share: a peak at 100 with its edge at 98 gives 2 * 2.5
  // = 5 channels, so the region reaches 15 either side. It may pass the window's ends; residualsOf
  // clips it.
  const double width = std::max(2.0 * (peak - edge + 0.5), 1.0);
  structure.peakFirst = peak - static_cast<int>(std::ceil(peakRegionWidths * width));
  structure.peakLast = peak + static_cast<int>(std::ceil(peakRegionWidths * width));
  structure.nearPeak = residualsStructured(residualsOf(structure.peakFirst, structure.peakLast));
  structure.inTail = residualsStructured(residualsOf(structure.peakLast + 1, last));
  structure.structured = structure.nearPeak || structure.inTail || residualsStructured(residualsOf(first, last));
  return structure;
}

}  // namespace kestor
