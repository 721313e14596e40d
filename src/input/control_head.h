// The spectrum section of a definition taken into the run record: its head (records 1-3: number of
// spectra, layout, names) and its geometry (records 4-7: channels, fitted ranges, calibration),
// with their echo on the console, in the results file and, in control-file form, in the
// continuation file.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "input/definition.h"
#include "state/model_records.h"
#include "state/report_sink.h"
#include "state/spectra.h"

namespace kestor {

// Writes the results banner and "#spectrum", then echoes records 1-3 and takes the spectra's count,
// layout and names.
void applySpectrumHead(SpectrumSet& spectra, ReportSink& out, const Definition& definition);

// Echoes records 4-7, takes the geometry and allocates the per-spectrum arrays (first sequence
// member only).
void applySpectrumGeometry(SpectrumSet& spectra, EvaluationFields& values, ReportSink& out,
                           const Definition& definition);

// The per-spectrum arrays of the spectra and of the model evaluation, for N spectra of Nc channels.
void allocateSpectrumArrays(SpectrumSet& spectra, EvaluationFields& values);

// The per-spectrum values the model evaluation writes, one value per spectrum each.
std::array<std::vector<double>*, 6> perSpectrumModelValues(EvaluationFields& values);

}  // namespace kestor
