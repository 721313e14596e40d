// libFuzzer target: one spectrum file. The first byte chooses the layout, the second the number of
// channels; the rest is the file's text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "input/control_head.h"
#include "input/spectrum_reader.h"
#include "state/failure.h"
#include "state/fit_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  kestor::FitState state;
  state.spectrumCount = 1;
  state.spectrumLayout = data[0] % 4;
  state.channelCount = 1 + data[1];
  state.calibration = 0.025;
  state.spectrumNames = {"fuzz.dat"};
  kestor::allocateSpectrumArrays(state, state);
  try {
    kestor::parseSpectrum(state, 0, "fuzz.dat",
                          std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
  } catch (const kestor::Failure&) {
  }
  return 0;
}
