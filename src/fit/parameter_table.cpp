/*
 * Turns parameter groups into rows of the parameter table and MINUIT parameters that share one
 * index k. defineGroup claims the next free indexes, lets defineOne fill each row and define it,
 * then moves the index past the group. redefineAll replays the stored rows, so the groups must
 * have been defined before it runs.
 */
#include "fit/parameter_table.h"

#include "minuit/TMinuit.h"

namespace kestor {

namespace {

// Row k must already be reserved, because the table is written by index. The echo numbers
// parameters from 1, the minimiser from 0.
void defineOne(MemberData& state, TMinuit& minuit, int k, int mode, const std::string& minuitName,
               const std::string& echoName, double value, const ParameterLine& line) {
  ParameterTable& table = state.parameters;
  table.mode[k] = mode;
  table.value[k] = value;
  table.step[k] = line.step;
  table.lower[k] = line.lower;
  table.upper[k] = line.upper;
  table.name[k] = minuitName;
  state.out.resultsOnly("%4d %10s %10.4lf %10.4lf %10.4lf %10.4lf\n", k + 1, echoName.c_str(), value,
                        line.step, line.lower, line.upper);
  int ierflg = 0;
  minuit.mnparm(k, minuitName, value, line.step, line.lower, line.upper, ierflg);
}

}  // namespace

int defineGroup(MemberData& state, TMinuit& minuit, const GroupDefinition& group, const GroupOptions& options) {
  ParameterTable& table = state.parameters;
  const int n = state.spectrumCount;
  const int k0 = table.nextParam;
  const ParameterLine& first = group.lines.front();
  // With three spectra and k0 = 4, a mode 0 group fills rows 4, 5 and 6 and leaves nextParam at 7;
  // a mode 1 group fills only row 4.
  const int needed = first.mode == 1 ? 1 : n;
  table.reserveParameters(k0 + needed);
  auto start = [&](int s, double v) { return options.startValue ? options.startValue(s, v) : v; };

  if (first.mode == 1) {
    defineOne(state, minuit, k0, 1, first.name, first.name, start(-1, first.value), first);
  } else if (first.mode == -1) {
    // Each spectrum reads its own line, so the group must hold at least n lines.
    for (int s = 0; s < n; ++s) {
      const ParameterLine& line = group.lines[static_cast<std::size_t>(s)];
      const std::string name = formatText("%s(%d)", line.name.c_str(), s + 1);
      defineOne(state, minuit, k0 + s, -1, name, options.echoWrittenName ? line.name : name,
                start(s, line.value), line);
    }
  } else {
    for (int s = 0; s < n; ++s) {
      const std::string name = formatText("%s(%d)", first.name.c_str(), s + 1);
      defineOne(state, minuit, k0 + s, 0, name, name, start(s, first.value), first);
    }
  }
  table.nextParam = k0 + needed;
  table.parameterCount = table.nextParam;
  return k0;
}

void redefineAll(MemberData& state, TMinuit& minuit) {
  // The stored values already include any start value rule, which is therefore not applied again.
  const ParameterTable& table = state.parameters;
  for (int k = 0; k < table.parameterCount; ++k) {
    int ierflg = 0;
    minuit.mnparm(k, table.name[k], table.value[k], table.step[k], table.lower[k], table.upper[k],
                  ierflg);
  }
}

}  // namespace kestor
