// The group order shared by the source components and the independent sample components: simple
// components (lifetime, intensity), then complex components (two lifetimes, share of the second,
// intensity). The last intensity of the set is not a group: it is 1 minus the sum of the others.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fit/group_lines.h"
#include "fit/parameter_table.h"
#include "input/control_reader.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

enum class ComponentGroup { Lifetime, Intensity, FirstLifetime, SecondLifetime, SecondShare, ComplexIntensity };

// Calls visit(group, k) with the 1-based component number k for every group, in reading order.
template <class Visit>
void forEachComponentGroup(int simpleCount, int complexCount, Visit&& visit) {
  for (int k = 1; k < simpleCount; ++k) {
    visit(ComponentGroup::Lifetime, k);
    visit(ComponentGroup::Intensity, k);
  }
  if (simpleCount >= 1) {
    visit(ComponentGroup::Lifetime, simpleCount);
    if (complexCount >= 1) visit(ComponentGroup::Intensity, simpleCount);
  }
  for (int k = 1; k < complexCount; ++k) {
    visit(ComponentGroup::FirstLifetime, k);
    visit(ComponentGroup::SecondLifetime, k);
    visit(ComponentGroup::SecondShare, k);
    visit(ComponentGroup::ComplexIntensity, k);
  }
  if (complexCount >= 1) {
    visit(ComponentGroup::FirstLifetime, complexCount);
    visit(ComponentGroup::SecondLifetime, complexCount);
    visit(ComponentGroup::SecondShare, complexCount);
  }
}

inline int componentGroupCount(int simpleCount, int complexCount) {
  int count = 0;
  forEachComponentGroup(simpleCount, complexCount, [&](ComponentGroup, int) { ++count; });
  return count;
}

// Reads the count line "simple,complex" of a component set. A negative count is an error; with
// two zero counts the rest of the line is skipped, otherwise the first group's line follows
// directly and nothing else may stand behind the second number.
std::pair<int, int> readComponentCounts(ControlReader& reader, const std::string& what);

// The name of one group of a component set, followed by the number k wherever it is written,
// and the blanks behind "<name><k>" (or "<name><k>(<spectrum>)") in its report lines.
struct ComponentGroupName {
  const char* name;
  int blanks;
};
// Indexed by ComponentGroup.
using ComponentGroupNames = const ComponentGroupName[6];

// The report and continuation formats of one group of a component set (see GroupLineFormats):
// "%5d <name>%d<blanks>%8.5lf +/- %8.5lf", the same with "(%d)" behind the number for one
// spectrum, and "%d <name>%d  %8.5lf %8.5lf %8.5lf %8.5lf %3d".
class ComponentGroupFormats {
 public:
  explicit ComponentGroupFormats(const ComponentGroupName& name);
  GroupLineFormats lines() const;

 private:
  std::string common_, perSpectrum_, continuation_;
};

// Reads and defines every group of the set in order.
void readComponentGroups(FitState& state, TMinuit& minuit, ControlReader& reader, int simpleCount,
                         int complexCount, const ComponentGroupNames& names);

// Takes the set's groups at the cursor into its arrays; intensitySum must be 0 on entry and holds
// the sum of the intensities taken from parameters afterwards. The last intensity is derived.
void unpackComponents(ComponentSet& set, GroupCursor& cursor, int spectrumCount);

}  // namespace kestor
