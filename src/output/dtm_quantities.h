// What the report of the diffusion trapping model gives besides its parameters, for one spectrum:
// eta, alfa, the mean dislocation density and the decomposition into free-positron, dislocation
// and vacancy-cluster components, computed by the model's own functions.
#pragma once

#include <string>
#include <vector>

#include "output/numerical_gradient.h"
#include "state/model_records.h"

namespace kestor {

// The group values of one spectrum, in group order: tauB, tauD, R, roD, tauV, KV (the last two
// only with two defect types; without them the record's values stand).
using DtmGroupValues = std::vector<double>;

struct DtmQuantity {
  std::string name;
  std::vector<int> groups;  // the groups it depends on, by position in DtmGroupValues
};

// The quantities in the order dtmQuantityValues gives them.
std::vector<DtmQuantity> dtmQuantities(int defectTypeCount);

// Their values (lifetimes in ns, intensities in %, density in 10^14 1/m^2), from a copy of
// `record` (its fixed values delta, D+ and nuD) given spectrum 0's groups. The series is the
// report's: cut off as the listing is and renormalised to 100 %; its branch is the number of
// free-positron terms. A series that cannot be computed gives NaN for its quantities.
BranchValues dtmQuantityValues(const DiffusionTrappingModel& record, const DtmGroupValues& groups);

}  // namespace kestor
