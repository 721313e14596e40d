// One parameter group of a model section: read with its start values handed to the model, report
// and continuation lines after the fit, and the walk over the groups of the parameter table.
#pragma once

#include <string>

#include "fit/fit_result.h"
#include "fit/parameter_table.h"
#include "input/control_reader.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

// The three printf formats of a group. Arguments, in order:
//   common report:       k+1, [number], [1], fitted, error
//   per-spectrum report: k+1, [number], s+1, fitted, error
//   continuation:        k+1, [number], fitted, step, lower, upper, mode
// [number] is present when `numbered`; [1] when `commonShowsSpectrum`. A per-spectrum line may
// have a continuation format of its own (one that writes its -1 as text); by default it shares
// `continuation`.
struct GroupLineFormats {
  const char* commonReport;
  const char* perSpectrumReport;
  const char* continuation;
  bool numbered = false;
  bool commonShowsSpectrum = false;
  const char* perSpectrumContinuation = nullptr;
  // Groups whose negative start value asks for an estimate (background, T0): a fitted value below
  // 0 is continued from 0, with a warning naming it by this name, right after its report line.
  const char* continuedFromZero = nullptr;
};

// Writes the group starting at k with its values and errors from `result`: report lines to console and results file, continuation lines to the continuation
// file (mode 1 for a common group, -1 for each spectrum's line). Returns the index after the group.
int reportGroup(MemberData& state, const FitResult& result, int k, const GroupLineFormats& formats,
                int number = 0);

// The fitted value of spectrum s (0-based) in the group starting at k.
inline double fittedGroupValue(const ParameterTable& table, const FitResult& result, int k, int s) {
  return result.parameter(table.mode[k] >= 1 ? k : k + s).value;
}

// The start value of spectrum s in the group starting at k.
inline double startGroupValue(const ParameterTable& table, int k, int s) {
  return table.value[table.mode[k] >= 1 ? k : k + s];
}

// Defines one group and hands every spectrum's start value to keep(s, value).
template <class Keep>
int defineGroupKeeping(MemberData& state, TMinuit& minuit, const GroupDefinition& group, Keep&& keep,
                       const GroupOptions& options = {}) {
  const int k = defineGroup(state, minuit, group, options);
  for (int s = 0; s < state.spectrumCount; ++s) keep(s, startGroupValue(state.parameters, k, s));
  return k;
}

// Reports the group starting at k (see reportGroup) and hands every spectrum's fitted value to
// keep(s, value), so that the model's fields hold the fitted values afterwards.
template <class Keep>
int reportGroupKeeping(MemberData& state, const FitResult& result, int k, const GroupLineFormats& formats,
                       int number, Keep&& keep) {
  const int next = reportGroup(state, result, k, formats, number);
  for (int s = 0; s < state.spectrumCount; ++s) keep(s, fittedGroupValue(state.parameters, result, k, s));
  return next;
}

// Index after `groups` groups starting at k.
int skipGroups(const ParameterTable& table, int spectrumCount, int k, int groups);

}  // namespace kestor
