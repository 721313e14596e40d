// Parameter groups: one control-file line (or one per spectrum) becomes one or N minimiser
// parameters, numbered in reading order.
#pragma once

#include <functional>
#include <string>

#include "input/definition.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

// Start value of a parameter: spectrum s (-1 for a common parameter) and the value written on its line.
using StartValueRule = std::function<double(int spectrum, double lineValue)>;

struct GroupOptions {
  StartValueRule startValue;  // empty: the value as written
  // The definition echo shows the name as written on each line instead of "%s(%d)" (mode -1 only).
  bool echoWrittenName = false;
};

// Defines the group: fills the table, echoes each parameter to the results file and defines it in
// the minimiser. Returns the index of the group's first parameter.
int defineGroup(MemberData& state, TMinuit& minuit, const GroupDefinition& group, const GroupOptions& options = {});

// Defines every parameter again from the unchanged table (later sequence members).
void redefineAll(MemberData& state, TMinuit& minuit);

// Number of minimiser parameters of the group starting at k.
inline int groupSize(const ParameterTable& table, int k, int spectrumCount) {
  return table.mode[k] >= 1 ? 1 : spectrumCount;
}

// Calls emit(k, s) for every parameter of the group starting at k: s = -1 for a common group, else
// the spectrum 0 .. N-1. Returns the index after the group.
template <class Emit>
int forEachGroupParameter(const ParameterTable& table, int k, int spectrumCount, Emit&& emit) {
  if (table.mode[k] >= 1) {
    emit(k, -1);
    return k + 1;
  }
  for (int s = 0; s < spectrumCount; ++s) emit(k + s, s);
  return k + spectrumCount;
}

// The values of one group for every spectrum.
struct GroupValues {
  const double* first;
  int stride;  // 0 for a common group
  double operator[](int spectrum) const { return first[stride * spectrum]; }
};

// Walks a parameter vector group by group, in the order the groups were defined.
class GroupCursor {
 public:
  GroupCursor(const double* parameters, const ParameterTable& table, int spectrumCount)
      : parameters_(parameters), table_(table), spectrumCount_(spectrumCount) {}

  GroupValues take() {
    const int k = position_;
    const bool common = table_.mode[k] >= 1;
    position_ += common ? 1 : spectrumCount_;
    return {parameters_ + k, common ? 0 : 1};
  }
  int position() const { return position_; }

 private:
  const double* parameters_;
  const ParameterTable& table_;
  int spectrumCount_;
  int position_ = 0;
};

}  // namespace kestor
