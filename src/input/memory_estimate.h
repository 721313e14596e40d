// How many channel values (spectra times channels of a member) a run may hold: the one estimate of
// what fits in this machine's memory, so that a run too large is refused before anything is read.
#pragma once

#include <cstddef>

namespace kestor {

// What a run costs per channel value at its peak, pictures included: the spectra, the model's and
// the curves' arrays, the objective's room per thread and the canvases (measured: 1000 spectra of
// 1024 channels peak at 0.25 GB without pictures and 0.62 GB with them).
inline constexpr std::size_t bytesPerChannelValue = 640;

// The physical memory over bytesPerChannelValue, and at most what an int counts.
std::size_t channelValueCapacity();

}  // namespace kestor
