// The model sections in their fixed order, and the model work arrays.
#pragma once

#include <array>

#include "model/model_section.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

// The model sections in the order of their parameters; the sample model as selected.
std::array<const ModelSection*, 4> modelSections(const ModelRecords& model);

// After the model sections are defined (fit/define_sections.h): the model arrays, and what the
// start values give before the first evaluation (the grain-boundary quantities of the DTM).
void prepareModelSections(MemberData& state);

// Sizes every per-spectrum array the model evaluation writes, once, after the sections are read:
// RF Gaussians and curves, source and sample components, the evaluation fields and the term lists.
void allocateModelArrays(MemberData& state);

// First parameter index of each model section, from the groups' sharing modes.
struct ModelSectionStarts {
  int rf = 0;
  int inverse = 0;
  int source = 0;
  int sample = 0;
};
ModelSectionStarts modelSectionStarts(const MemberData& state);

// The report and continuation lines of the RF, inverse-spectrum, source and sample sections.
void reportModelSections(MemberData& state, const FitResult& result);

}  // namespace kestor
