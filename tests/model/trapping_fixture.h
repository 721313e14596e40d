// A hand-made run record for the trapping-model tests: N spectra, the three output streams
// captured in memory, and a minimiser to define the parameters in.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fit/fit_result.h"
#include "fit/define_sections.h"
#include "input/definition.h"
#include "model/diffusion_trapping.h"
#include "model/simple_trapping.h"
#include "minuit/TMinuit.h"
#include "state/fit_state.h"
#include "test_support.h"

namespace kestor::test {

struct TrappingFixture {
  explicit TrappingFixture(int spectra) {
    state.spectrumCount = spectra;
    state.out.console = console.file();
    state.out.results = results.file();
    state.out.continuation = continuation.file();
  }

  // Makes parameter k read back as `value`, as a finished fit would.
  void setFitted(int k, double value) {
    const ParameterTable& t = state.parameters;
    int flag = 0;
    minuit.mnparm(k, t.name[k], value, t.step[k], t.lower[k], t.upper[k], flag);
  }
  // The error the minimiser reports for k, as the report prints it.
  std::string errorText(int k) const {
    double value = 0.0;
    double error = 0.0;
    minuit.GetParameter(k, value, error);
    char text[64];
    std::snprintf(text, sizeof text, "%8.5lf", error);
    return text;
  }

  // Defines the sample section of model `type` whose lines after the type line are `sample`, alone:
  // its parameters start at 0. Line n of `sample` is line n + sampleOffset() of the file.
  void defineSample(int type, const std::string& sample) {
    definition = parseDefinition("c.ini", controlFileAround(state.spectrumCount, beforeSample(type, sample)), false);
    defineSampleSection(state, minuit, definition.sample);
    if (type == SimpleTrapping) prepareSimpleTrapping(state.stm, state.sample, state.spectrumCount);
    if (type == DiffusionTrapping) prepareDiffusionTrapping(state.dtm, state.spectrumCount);
  }
  int sampleOffset() const { return linesBeforeSample(state.spectrumCount); }

  FitState state;
  TMinuit minuit;
  Definition definition;

  // What the minimiser holds now, as the reports after a fit read it.
  FitResult result() const { return readStartResult(minuit, state.parameters.parameterCount); }
  CapturedStream console;
  CapturedStream results;
  CapturedStream continuation;
};

// Replaces every "@k@" (k a 1-based parameter number) by the error text of parameter k.
inline std::string withErrors(std::string text, const TrappingFixture& fixture) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) {
    const std::size_t end = text.find('@', at + 1);
    const int number = std::stoi(text.substr(at + 1, end - at - 1));
    text.replace(at, end - at + 1, fixture.errorText(number - 1));
  }
  return text;
}

}  // namespace kestor::test
