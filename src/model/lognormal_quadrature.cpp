#include "model/lognormal_quadrature.h"

#include <array>
#include <cmath>
#include <mutex>

namespace kestor {
namespace {

constexpr int kMaxNodes = 160;
constexpr double kQuarterRootPi = 0.75112554446494248286;  // pi^(-1/4)
constexpr double kSqrtPi = 1.7724538509055160273;

// The orthonormal Hermite function recurrence at x: p_n(x) and p_{n-1}(x).
void hermitePair(int n, double x, double& pn, double& pn1) {
  double previous = 0.0;
  double current = kQuarterRootPi;
  for (int j = 0; j < n; ++j) {
    const double next = x * std::sqrt(2.0 / (j + 1)) * current - std::sqrt(double(j) / (j + 1)) * previous;
    previous = current;
    current = next;
  }
  pn = current;
  pn1 = previous;
}

// Newton's method on p_n from the usual asymptotic guesses of the roots, largest first; the rule is
// symmetric, so only the positive half is searched.
HermiteRule computeRule(int n) {
  HermiteRule rule;
  rule.node.assign(static_cast<std::size_t>(n), 0.0);
  rule.weight.assign(static_cast<std::size_t>(n), 0.0);
  const int half = (n + 1) / 2;
  std::vector<double> root(static_cast<std::size_t>(half), 0.0);
  double z = 0.0;
  for (int i = 0; i < half; ++i) {
    if (i == 0) {
      z = std::sqrt(2.0 * n + 1.0) - 1.85575 * std::pow(2.0 * n + 1.0, -1.0 / 6.0);
    } else if (i == 1) {
      z -= 1.14 * std::pow(double(n), 0.426) / z;
    } else if (i == 2) {
      z = 1.86 * z - 0.86 * root[0];
    } else if (i == 3) {
      z = 1.91 * z - 0.91 * root[1];
    } else {
      z = 2.0 * z - root[static_cast<std::size_t>(i - 2)];
    }
    double derivative = 0.0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      double pn = 0.0, pn1 = 0.0;
      hermitePair(n, z, pn, pn1);
      derivative = std::sqrt(2.0 * n) * pn1;
      const double step = pn / derivative;
      z -= step;
      if (std::fabs(step) <= 1e-15 * std::fmax(1.0, std::fabs(z))) break;
    }
    double pn = 0.0, pn1 = 0.0;
    hermitePair(n, z, pn, pn1);
    derivative = std::sqrt(2.0 * n) * pn1;
    root[static_cast<std::size_t>(i)] = z;
    // The weight for exp(-x^2) is 2 / p_n'(x)^2; divided by sqrt(pi) the weights sum to 1.
    const double w = 2.0 / (derivative * derivative) / kSqrtPi;
    rule.node[static_cast<std::size_t>(i)] = -z;
    rule.node[static_cast<std::size_t>(n - 1 - i)] = z;
    rule.weight[static_cast<std::size_t>(i)] = w;
    rule.weight[static_cast<std::size_t>(n - 1 - i)] = w;
  }
  return rule;
}

}  // namespace

int logNormalNodeCount(double width) {
  // Measured against 30-digit quadrature (tools/lognormal_reference.py): 12 nodes serve 0.1,
  // 24 serve 0.3, 40 serve 0.5; beyond, the far tail needs ever more.
  const double w = std::fabs(width);
  const double excess = w > 0.5 ? w - 0.5 : 0.0;
  const double wanted = 80.0 * w + 4.0 + 200.0 * excess * excess;
  if (!(wanted < kMaxNodes)) return kMaxNodes;  // also a width that is not a number
  const int n = 4 * static_cast<int>(std::ceil(wanted / 4.0));
  return n < 8 ? 8 : n;
}

const HermiteRule& hermiteRule(int n) {
  static std::array<HermiteRule, kMaxNodes + 1> rules;
  static std::array<std::once_flag, kMaxNodes + 1> made;
  if (n < 1) n = 1;
  if (n > kMaxNodes) n = kMaxNodes;
  const std::size_t i = static_cast<std::size_t>(n);
  std::call_once(made[i], [&] { rules[i] = computeRule(n); });
  return rules[i];
}

const HermiteRule& logNormalRule(double width) { return hermiteRule(logNormalNodeCount(width)); }

}  // namespace kestor
