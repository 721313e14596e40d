// The quadrature over a log-normal distribution of lifetimes: Gauss-Hermite in ln(tau), with as
// many nodes as the width needs for 1e-10 of the distributed kernel's value wherever it exceeds
// 1e-6 of its peak.
#pragma once

#include <vector>

namespace kestor {

// Nodes x_i and weights w_i (summing to 1) of the n-point Gauss-Hermite rule for the weight
// exp(-x^2) / sqrt(pi): the mean of f(ln tau) over a normal law of ln tau with median m and standard
// deviation s is sum w_i f(ln m + sqrt(2) s x_i).
struct HermiteRule {
  std::vector<double> node;
  std::vector<double> weight;
};

// The number of nodes for the width s (standard deviation of ln tau, s > 0): 8 to 160.
int logNormalNodeCount(double width);
// The rule of n nodes (n even, 2 to 160), computed once and kept; safe to call from any thread.
const HermiteRule& hermiteRule(int n);
// The rule for the width s: hermiteRule(logNormalNodeCount(s)).
const HermiteRule& logNormalRule(double width);

}  // namespace kestor
