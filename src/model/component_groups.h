// The report lines and the unpacking of a component set (source components, independent sample
// components), in the group order of input/component_layout.h.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fit/group_lines.h"
#include "fit/parameter_table.h"
#include "input/component_layout.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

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

// Takes the set's groups at the cursor into its arrays; intensitySum must be 0 on entry and holds
// the sum of the intensities taken from parameters afterwards. The last intensity is derived.
void unpackComponents(ComponentSet& set, GroupCursor& cursor, int spectrumCount);

}  // namespace kestor
