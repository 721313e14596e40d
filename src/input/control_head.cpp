/*
 * Takes the spectrum section of a parsed definition into the run's SpectrumSet and echoes every
 * record it takes to the report sink. The head comes first, because the geometry step sizes its
 * arrays with the spectrum count that the head stored. The geometry step then stores the channel
 * count, allocates, and only afterwards fills in the fitted ranges and the calibration. Values are
 * taken as they stand: the range checks were made when the definition was parsed.
 */
#include "input/control_head.h"

#include <new>
#include <string>

#include "state/failure.h"

namespace kestor {

void applySpectrumHead(SpectrumSet& set, ReportSink& out, const Definition& definition) {
  out.cont("#spectrum\n");
  out.resultsOnly("****************** kestor initial ******************\n");
  out.resultsOnly("\n");
  const SpectrumSectionDefinition& spectra = definition.spectra;
  const int count = spectra.spectrumCount;
  const int layout = spectra.layout;
  set.spectrumCount = count;
  set.spectrumLayout = layout;
  out.both("number of spectra: %d\n", count);
  if (layout == 1) {
    out.both("type of spectra: %d > xy format\n", layout);
  } else if (layout == 2) {
    out.both("type of spectra: %d > 3-column format\n", layout);
  } else {
    // Every layout number other than 1 and 2 is reported as one column, while the number itself is
    // stored and echoed unchanged.
    out.both("type of spectra: %d > 1 column format\n", layout);
  }
  out.cont("%d,%d !number of spectra, type of spectra\n", count, layout);
  set.spectrumNames = spectra.names;
  // One entry per spectrum in the form "file:line", so that a later message can point at the name.
  // An entry stays empty if the definition holds no line for that name.
  set.spectrumNameSources.assign(static_cast<std::size_t>(count), std::string());
  for (std::size_t s = 0; s < spectra.nameLines.size() && s < set.spectrumNameSources.size(); ++s) {
    set.spectrumNameSources[s] = definition.fileName + ":" + std::to_string(spectra.nameLines[s]);
  }
  for (int s = 0; s < count; ++s) {
    out.both("PL spectrum %d: %s\n", s + 1, spectra.names[static_cast<std::size_t>(s)].c_str());
    out.cont("%s\n", spectra.names[static_cast<std::size_t>(s)].c_str());
  }
}

std::array<std::vector<double>*, 6> perSpectrumModelValues(EvaluationFields& values) {
  return {&values.bcg, &values.t0, &values.invFraction, &values.netArea, &values.modelValue, &values.partialValue};
}

// Needs spectrumCount and channelCount set beforehand. Replaces each SpectrumData with a fresh
// one, so fitted ranges stored earlier are lost.
void allocateSpectrumArrays(SpectrumSet& set, EvaluationFields& values) {
  const std::size_t n = static_cast<std::size_t>(set.spectrumCount);
  const std::size_t channels = static_cast<std::size_t>(set.channelCount);
  set.spectra.assign(n, SpectrumData{});
  for (SpectrumData& spectrum : set.spectra) {
    for (std::vector<double>* array :
         {&spectrum.channelIndex, &spectrum.channelTime, &spectrum.counts, &spectrum.logCounts,
          &spectrum.fitCurve, &spectrum.logFitCurve, &spectrum.residuals, &spectrum.fitChannels}) {
      array->assign(channels, 0.0);
    }
  }
  for (std::vector<double>* perSpectrum : perSpectrumModelValues(values)) perSpectrum->assign(n, 0.0);
}

void applySpectrumGeometry(SpectrumSet& set, EvaluationFields& values, ReportSink& out,
                           const Definition& definition) {
  const SpectrumSectionDefinition& spectra = definition.spectra;
  const int channels = spectra.channelCount;
  set.channelCount = channels;
  out.both("\n");
  out.both("total number of channels: %d\n", channels);
  out.cont("%d\n", channels);

  out.consoleOnly("Allocation of arrays .....");
  // Running out of memory becomes a Failure at the channel count's line, the record that sets the
  // array size.
  try {
    allocateSpectrumArrays(set, values);
  } catch (const std::bad_alloc&) {
    failAtDefinitionLine(definition, spectra.channelCountLine,
                         "out of memory while allocating the arrays of " + std::to_string(set.spectrumCount) +
                             " spectra of " + std::to_string(channels) + " channels");
  }
  out.consoleOnly(".... OK\n");

  for (int s = 0; s < set.spectrumCount; ++s) {
    const auto [first, last] = spectra.fitRanges[static_cast<std::size_t>(s)];
    set.spectra[static_cast<std::size_t>(s)].fitFirst = first;
    set.spectra[static_cast<std::size_t>(s)].fitLast = last;
    out.cont("%d,%d\n", first, last);
  }
  out.cont("#calibration (ns)\n");
  set.calibration = spectra.calibration;
  out.both("calibration: %10.8lf ns per channel\n", spectra.calibration);
  out.cont("%10.8lf\n", spectra.calibration);
}

}  // namespace kestor
