// A small fit state for the model tests: spectra with known counts, captured output streams, and
// the model sections read from a control text behind the background and T0 groups.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fit/parameter_table.h"
#include "fit/fit_result.h"
#include "fit/define_sections.h"
#include "input/definition.h"
#include "minuit/TMinuit.h"
#include "model/model_sections.h"
#include "state/fit_state.h"
#include "test_support.h"

namespace kestor::test {

struct ModelFixture {
  FitState state;
  TMinuit minuit;
  Definition definition;
  CapturedStream console, results, continuation;

  // What the minimiser holds now, as the reports after a fit read it.
  FitResult result() const { return readStartResult(minuit, state.parameters.parameterCount); }

  explicit ModelFixture(int spectrumCount, int channelCount = 400, double calibration = 0.025) {
    state.spectrumCount = spectrumCount;
    state.channelCount = channelCount;
    state.calibration = calibration;
    state.spectra.resize(spectrumCount);
    for (int s = 0; s < spectrumCount; ++s) {
      SpectrumData& spectrum = state.spectra[s];
      spectrum.counts.resize(channelCount);
      spectrum.channelTime.resize(channelCount);
      spectrum.totalCounts = 0.0;
      for (int j = 0; j < channelCount; ++j) {
        spectrum.channelTime[j] = channelCentreTime(calibration, j);
        // A rough decay shape, different for every spectrum.
        spectrum.counts[j] = 20.0 + (j > 100 ? 5000.0 * (s + 1) / (1.0 + 0.05 * (j - 100)) : 0.0);
        spectrum.totalCounts += spectrum.counts[j];
      }
      spectrum.fitFirst = 1;
      spectrum.fitLast = channelCount;
    }
    state.modelValue.assign(spectrumCount, 0.0);
    state.partialValue.assign(spectrumCount, 0.0);
    state.out.console = console.file();
    state.out.results = results.file();
    state.out.continuation = continuation.file();
  }

  // Lines before `text` in the control file it stands in (controlFileAround).
  int textOffset() const { return linesBeforeSections(state.spectrumCount); }

  // `text` holds the background and T0 parameter lines, then the model sections; they are defined
  // on the fixture's spectra as they are (no estimate of background or T0).
  void read(const std::string& text) {
    definition = parseDefinition(
        "test.ini", controlFileAround(state.spectrumCount, text, state.channelCount, state.calibration), false);
    defineGroup(state, minuit, definition.background);
    defineGroup(state, minuit, definition.t0);
    defineModelSections(state, minuit, definition);
    prepareModelSections(state);
  }

  void clearOutput() {
    console.clear();
    results.clear();
    continuation.clear();
  }
};

// Background 10 and T0 at channel 100, both common.
inline const char* backgroundAndT0 = "1 bcg 10 0.1 0 100 1\n2 T0 100 0.1 50 150 1\n";

}  // namespace kestor::test
