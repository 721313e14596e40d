// The model sections of a definition made the minimiser's parameters, in their fixed order (RF,
// inverse spectrum, source, sample), with the echo each section has always written and the model
// records' counts and start values set.
#pragma once

#include "input/definition.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {

// After the background and T0 groups. The model arrays are sized afterwards (model/model_sections.h).
void defineModelSections(MemberData& state, TMinuit& minuit, const Definition& definition);
// The sample section alone: the selected model's echo, records and groups.
void defineSampleSection(MemberData& state, TMinuit& minuit, const SampleDefinition& sample);

}  // namespace kestor
