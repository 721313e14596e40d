// The program as a library: fits a definition and hands back, per sequence member, its kestor.json
// member object and the curves of its curve files, with the run's console text. Without `write`
// nothing touches the disk but the inputs, no picture is made and the toolkit is not started; with
// it the program itself runs in the control file's folder and writes its files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "input/definition.h"
#include "state/fit_state.h"

namespace kestor {

// The columns of a curve file (channel, counts, fit, one per component: output/component_columns.h)
// at full precision, over the fitted range.
struct CurveArrays {
  std::vector<double> channel;
  std::vector<double> counts;
  std::vector<double> fit;
  std::vector<std::vector<double>> components;
};

struct LibraryMember {
  std::string json;  // memberJson(summary).dump(): the member object of kestor.json
  std::vector<CurveArrays> curves;  // per spectrum
};

struct FitRequest {
  // Where relative input names are found, and where a writing run runs; empty: the working folder.
  std::string folder;
  // Counts per spectrum in place of the spectrum files (a single fit only).
  std::optional<std::vector<std::vector<int>>> spectra;
  int threads = 0;  // 0: the cores this process may run on
  // The fit number a List sequence asks for on standard input; without it a List is refused.
  std::optional<long> fitNumber;
  bool write = false;
};

struct FitRun {
  std::vector<LibraryMember> members;
  std::string console;
  int exitStatus = 0;  // as the program's: 2 when a fit failed, 1 when a picture or a copy failed
};

// Throws Failure with the program's message for everything that ends the program with an error.
FitRun fitDefinition(const Definition& definition, const FitRequest& request);

// The counts of a single fit's spectra read with the program's spectrum reader, relative to `folder`
// (empty for a sequence, whose members' files are read when it is fitted).
std::vector<std::vector<int>> readDefinitionSpectra(const Definition& definition, const std::string& folder);

// The curve-file columns of a spectrum after its fit.
CurveArrays curveArrays(const SpectrumData& spectrum);

}  // namespace kestor
