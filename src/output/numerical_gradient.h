// Gradients of quantities that have no closed form, by central differences.
#pragma once

#include <functional>
#include <vector>

namespace kestor {

// The quantities at a point and the branch they were computed on: a function that is smooth
// within a branch but may jump between branches (a series cut off at a data-dependent length).
struct BranchValues {
  std::vector<double> values;
  long branch = 0;
};

using BranchFunction = std::function<BranchValues(const std::vector<double>& x)>;

// d values / d x[indices[r]] with the step steps[r] > 0, one row per entry of `indices`, each
// row holding one entry per value. A central difference where both neighbours lie on the
// branch of x and give finite values; a one-sided difference where only one does; NaN where
// neither does. The other coordinates of x stay as they are.
std::vector<std::vector<double>> numericalGradients(const BranchFunction& f, const std::vector<double>& x,
                                                    const std::vector<int>& indices,
                                                    const std::vector<double>& steps);

}  // namespace kestor
