// A control file as a plain value: the spectrum section, every parameter section with its records
// and their file lines, and the commands. Reading makes it and does nothing else; defining the
// minimiser's parameters, echoing the input and fitting act on it afterwards.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kestor {


// "%d %s %lf %lf %lf %lf %d"
struct ParameterLine {
  int number = 0;  // read and ignored
  std::string name;
  double value = 0.0;
  double step = 0.0;
  double lower = 0.0;
  double upper = 0.0;
  int mode = 0;
  int line = 0;  // where the line stands in the control file
};

// One parameter group: one line, or, for sharing mode -1, one line per spectrum (the first line's
// mode counts; the further lines' mode field is not read).
struct GroupDefinition {
  std::string name;   // the group's report name: bcg, T0, RFw1, tau2, ...
  std::string label;  // how messages name it: "background", "T0", "RFw1", ...
  std::vector<ParameterLine> lines;
  int mode() const { return lines.empty() ? 0 : lines.front().mode; }
};

// Records 1-7: the spectra, their layout and names, the channels, the fitted ranges, the calibration.
struct SpectrumSectionDefinition {
  int spectrumCount = 0;
  int layout = 0;  // 1 xy, 2 three-column, other one-column
  std::vector<std::string> names;
  std::vector<int> nameLines;  // the line each name stands on
  int channelCount = 0;
  int channelCountLine = 0;
  std::vector<std::pair<int, int>> fitRanges;  // first, last per spectrum
  double calibration = 0.0;  // ns per channel
};

struct ResolutionFunctionDefinition {
  int model = 0;          // 1 mirrored double Gaussian, 2 two Gaussians, 3 n free Gaussians
  int gaussianCount = 0;  // 2 for models 1 and 2
  std::vector<GroupDefinition> groups;  // model 1: DT, RFw1, RFw2; else per Gaussian RFmu, RFw(, RFI)
};

// The counts of a component set and its groups in reading order (see component_layout.h).
struct ComponentSetDefinition {
  int simpleCount = 0;
  int complexCount = 0;
  std::vector<GroupDefinition> groups;
};

struct SourceDefinition {
  GroupDefinition fraction;  // Is, absent (no lines) without components
  ComponentSetDefinition components;
};

struct SampleDefinition {
  int modelType = 0;  // 0 independent, 1 simple trapping, 2 diffusion trapping, 3 distributed
  ComponentSetDefinition independent;  // models 0 and 3 (3: a width behind every simple lifetime)
  int trappingStates = 0;              // model 1: tauB, then tauD<k>, KD<k> per defect state
  int defectTypes = 0;                 // model 2: tauB, tauD, R, roD (and tauV, KV for two)
  std::vector<GroupDefinition> groups;  // models 1 and 2
  double delta = 0.0;                   // model 2, nm
  double diffusionCoefficient = 0.0;    // model 2, cm^2/s
  double nuD = 0.0;                     // model 2, m^2/s
};

struct CommandDefinition {
  std::string command;  // the word, with its count for MULTISTART ("MULTISTART 16")
  int line = 0;
};

struct Definition {
  std::string fileName;
  std::string text;  // the file as read
  SpectrumSectionDefinition spectra;
  GroupDefinition background;
  GroupDefinition t0;
  ResolutionFunctionDefinition rf;
  GroupDefinition inverseShare;
  SourceDefinition source;
  SampleDefinition sample;
  bool commandsRead = false;  // a preview run reads no commands
  int commandsHeaderLine = 0;  // the commands section's header line (past the end: none)
  std::vector<CommandDefinition> commands;
  // What the file says that the program reads another way than it may have been meant:
  // "<file>:<line>: <text>", in reading order.
  std::vector<std::string> warnings;

  // Every group in the order of the minimiser's parameters.
  std::vector<const GroupDefinition*> groups() const;
};

// The whole control file; `readCommands` false stops before the '#commands' section (a preview run).
// Throws Failure naming the file, the line and what was expected.
Definition parseDefinition(const std::string& fileName, const std::string& text, bool readCommands = true);
// The control file read from disk (see ControlReader::open).
Definition readDefinition(const std::string& fileName, bool readCommands = true);

// "<file>:<line>: <message>" as a Failure.
[[noreturn]] void failAtDefinitionLine(const Definition& definition, int line, const std::string& message);

}  // namespace kestor
