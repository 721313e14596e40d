// The spectrum section of the control file: its head (records 1-3: number of spectra, layout,
// names) and its geometry (records 4-7: channels, fitted ranges, calibration), with their echo on
// the console, in the results file and, in control-file form, in the continuation file.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "input/control_reader.h"
#include "state/fit_state.h"

namespace kestor {

// All per-spectrum arrays together may hold at most this many channel values (memory guard).
constexpr std::size_t maxChannelValues = std::size_t{1} << 22;

// Writes the results banner and "#spectrum", then reads records 1-3.
void readControlHead(FitState& state, ControlReader& reader);

// Reads records 4-7 and allocates the per-spectrum arrays (first sequence member only).
void readSpectrumGeometry(FitState& state, ControlReader& reader);

// The per-spectrum arrays of the spectra and of the model evaluation, for N spectra of Nc channels.
void allocateSpectrumArrays(FitState& state);

// The per-spectrum values the model evaluation writes, one value per spectrum each.
std::array<std::vector<double>*, 6> perSpectrumModelValues(FitState& state);

}  // namespace kestor
