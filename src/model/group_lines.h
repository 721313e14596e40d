// Report and continuation lines of one parameter group after the fit, and the walk over the
// groups of the parameter table.
#pragma once

#include "state/fit_state.h"

class TMinuit;

namespace kestor {

// The three printf formats of a group. Arguments, in order:
//   common report:       k+1, [number], [1], fitted, error
//   per-spectrum report: k+1, [number], s+1, fitted, error
//   continuation:        k+1, [number], fitted, step, lower, upper, mode
// [number] is present when `numbered`; [1] when `commonShowsSpectrum`.
struct GroupLineFormats {
  const char* commonReport;
  const char* perSpectrumReport;
  const char* continuation;
  bool numbered = false;
  bool commonShowsSpectrum = false;
};

// Reads every parameter of the group starting at k back from the minimiser just before its lines
// are written; report lines to console and results file, continuation lines to the continuation
// file (mode 1 for a common group, -1 for each spectrum's line). Returns the index after the group.
int reportGroup(FitState& state, const TMinuit& minuit, int k, const GroupLineFormats& formats,
                int number = 0);

// The fitted value of spectrum s (0-based) in the group starting at k.
inline double fittedGroupValue(const FitState& state, int k, int s) {
  const ParameterTable& table = state.parameters;
  return table.fitted[table.mode[k] >= 1 ? k : k + s];
}

// The start value of spectrum s in the group starting at k.
inline double startGroupValue(const FitState& state, int k, int s) {
  const ParameterTable& table = state.parameters;
  return table.value[table.mode[k] >= 1 ? k : k + s];
}

// Index after `groups` groups starting at k.
int skipGroups(const FitState& state, int k, int groups);

}  // namespace kestor
