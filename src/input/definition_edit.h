// Editing a definition through its control-file text: an edit rewrites lines of the text and reads
// the text again, so an edited definition is checked as a control file is and fits as the file
// would (and a run that writes its files copies the edited text as the control file).
#pragma once

#include <string>
#include <vector>

#include "input/definition.h"

namespace kestor {

// A parameter of a definition: group `group` of Definition::groups(); spectrum -1 for the group's
// one line (a common group, or a group written once for all spectra), else spectrum 0 .. N-1.
struct ParameterAddress {
  int group = -1;
  int spectrum = -1;
};

struct ParameterEntry {
  std::string name;         // the report name: the group's name, "name(s)" for spectrum s (from 1)
  std::string writtenName;  // the name on the control-file line it starts from
  ParameterAddress address;
};

// Every parameter by report name, in the minimiser's order. A group written once for all spectra
// (sharing mode 0) appears as its name (the shared line) and as name(s) for every spectrum.
std::vector<ParameterEntry> parameterEntries(const Definition& definition);

// By report name, else by the name written on the line (or its "written(s)"); throws Failure for
// a name that names no parameter or more than one.
ParameterAddress findParameter(const Definition& definition, const std::string& name);

// The line the parameter starts from.
const ParameterLine& parameterLineAt(const Definition& definition, const ParameterAddress& address);

// The definition with the parameter's start value, step and limits taken from `values`. A spectrum's
// parameter of a group written once for all spectra gives the group its own line per spectrum
// (sharing mode -1, every line a copy of the shared one), so that only that spectrum changes.
// Throws Failure where the edited text is no valid control file (the definition stays as it was).
Definition withParameterValues(const Definition& definition, const ParameterAddress& address,
                               const ParameterLine& values);

// The definition with the commands section holding `commands`, one a line; each is judged as a
// command line of the file is.
Definition withCommands(const Definition& definition, const std::vector<std::string>& commands);

}  // namespace kestor
