// libFuzzer target: the spectrum section of a control file, then the background and T0 groups on
// made-up spectra. Every input must either be read or end in a Failure.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fit/background_t0.h"
#include "input/control_head.h"
#include "input/control_reader.h"
#include "minuit/TMinuit.h"
#include "state/failure.h"
#include "state/fit_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  kestor::FitState state;
  state.out.console = sink;
  state.out.results = sink;
  state.out.continuation = sink;
  kestor::ControlReader reader("fuzz.ini", std::string(reinterpret_cast<const char*>(data), size));
  try {
    kestor::readControlHead(state, reader);
    kestor::readSpectrumGeometry(state, reader);
    for (kestor::SpectrumData& spectrum : state.spectra) {
      for (int j = 0; j < state.channelCount; ++j) spectrum.counts[static_cast<std::size_t>(j)] = j % 7;
      spectrum.maxChannel = state.channelCount / 2;
    }
    TMinuit minuit;
    kestor::readBackgroundAndT0(state, minuit, reader);
    kestor::reportBackgroundAndT0(state, minuit);
  } catch (const kestor::Failure&) {
  }
  return 0;
}
