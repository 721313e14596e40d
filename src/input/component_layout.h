// The group order shared by the source components and the independent sample components: simple
// components (lifetime, intensity), then complex components (two lifetimes, share of the second,
// intensity). The last intensity of the set is not a group: it is 1 minus the sum of the others.
#pragma once

namespace kestor {

// Width: the standard deviation of ln tau of a distributed lifetime, behind its lifetime (sample model 3).
enum class ComponentGroup { Lifetime, Intensity, FirstLifetime, SecondLifetime, SecondShare, ComplexIntensity, Width };

// Calls visit(group, k) with the 1-based component number k for every group, in reading order;
// with `widths`, every simple lifetime is followed by its width.
template <class Visit>
void forEachComponentGroup(int simpleCount, int complexCount, Visit&& visit, bool widths = false) {
  for (int k = 1; k < simpleCount; ++k) {
    visit(ComponentGroup::Lifetime, k);
    if (widths) visit(ComponentGroup::Width, k);
    visit(ComponentGroup::Intensity, k);
  }
  if (simpleCount >= 1) {
    visit(ComponentGroup::Lifetime, simpleCount);
    if (widths) visit(ComponentGroup::Width, simpleCount);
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

inline int componentGroupCount(int simpleCount, int complexCount, bool widths = false) {
  int count = 0;
  forEachComponentGroup(simpleCount, complexCount, [&](ComponentGroup, int) { ++count; }, widths);
  return count;
}

// The name of one group of a component set, followed by the number k wherever it is written,
// and the blanks behind "<name><k>" (or "<name><k>(<spectrum>)") in its report lines.
struct ComponentGroupName {
  const char* name;
  int blanks;
};
// Indexed by ComponentGroup.
using ComponentGroupNames = const ComponentGroupName[7];

inline constexpr ComponentGroupNames sourceComponentNames = {{"taus", 7},   {"Is", 9},     {"taus1c", 5},
                                                             {"taus2c", 5}, {"Iratc2", 5}, {"Irsc2", 7},
                                                             {"wtaus", 6}};
inline constexpr ComponentGroupNames sampleComponentNames = {{"tau", 8},   {"I", 10},   {"tau1c", 6},
                                                             {"tau2c", 6}, {"Irat", 7}, {"Ir_c", 7},
                                                             {"wtau", 7}};

}  // namespace kestor
