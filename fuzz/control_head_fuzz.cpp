// libFuzzer target: the reading of a control file into a definition (without its commands), then
// the spectrum section, the background and T0 groups and the model sections defined on made-up
// spectra. Every input must either be read or end in a Failure.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/member_setup.h"
#include "input/control_head.h"
#include "input/definition.h"
#include "minuit/TMinuit.h"
#include "state/failure.h"
#include "state/fit_state.h"

namespace {

// Larger spectra only take longer: the reading is the same.
constexpr long channelCap = 1L << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  kestor::FitState state;
  state.out.console = sink;
  state.out.results = sink;
  state.out.continuation = sink;
  try {
    const kestor::Definition definition =
        kestor::parseDefinition("fuzz.ini", std::string(reinterpret_cast<const char*>(data), size), false);
    const kestor::SpectrumSectionDefinition& spectra = definition.spectra;
    if (static_cast<long>(spectra.channelCount) * spectra.spectrumCount > channelCap) return 0;
    kestor::applySpectrumHead(state, state.out, definition);
    state.sequenceMode = kestor::SequenceMode::Single;
    TMinuit minuit;
    minuit.SetPrintStream(sink);
    kestor::MemberSetup setup;
    setup.loadSpectra = [](kestor::FitState& st) {
      for (kestor::SpectrumData& spectrum : st.spectra) {
        for (int j = 0; j < st.channelCount; ++j) spectrum.counts[static_cast<std::size_t>(j)] = j % 7;
        spectrum.maxChannel = st.channelCount / 2;
      }
    };
    kestor::setUpMember(state, minuit, definition, setup);
  } catch (const kestor::Failure&) {
  }
  return 0;
}
