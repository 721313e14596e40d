// Derived quantities and their errors against a direct computation: the gradient by central
// differences of the defining formula, contracted with the covariance matrix by hand.
#include "output/derived_quantities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace kestor {
namespace {

// Parameters with values, all free unless listed in `fixed`, and a full covariance matrix of
// the free ones (row-major in the order of the free parameters).
MinimiserResult resultWith(const std::vector<double>& values, const std::vector<int>& fixed,
                           const std::vector<double>& covariance) {
  MinimiserResult result;
  for (std::size_t k = 0; k < values.size(); ++k) {
    ParameterResult p;
    p.number = static_cast<int>(k) + 1;
    p.value = values[k];
    p.fixed = std::find(fixed.begin(), fixed.end(), static_cast<int>(k)) != fixed.end();
    if (!p.fixed) {
      p.freeIndex = static_cast<int>(result.freeParameters.size());
      result.freeParameters.push_back(static_cast<int>(k));
    }
    result.parameters.push_back(p);
  }
  result.covariance = covariance;
  return result;
}

using Formula = std::function<double(const std::vector<double>&)>;

// sqrt(g^T C g) with g from central differences of `formula` over the free parameters.
double directError(const Formula& formula, const MinimiserResult& result) {
  std::vector<double> values;
  for (const ParameterResult& p : result.parameters) values.push_back(p.value);
  const std::size_t n = result.freeParameters.size();
  std::vector<double> gradient(n);
  for (std::size_t i = 0; i < n; ++i) {
    const int k = result.freeParameters[i];
    const double h = 1e-6 * std::max(1.0, std::abs(values[k]));
    std::vector<double> up = values, down = values;
    up[k] += h;
    down[k] -= h;
    gradient[i] = (formula(up) - formula(down)) / (2 * h);
  }
  double variance = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) variance += gradient[i] * result.covariance[i * n + j] * gradient[j];
  return std::sqrt(variance);
}

const DerivedQuantity& find(const std::vector<DerivedQuantity>& all, const std::string& name, int spectrum) {
  for (const DerivedQuantity& q : all) {
    if (q.name == name && q.spectrum == spectrum) return q;
  }
  ADD_FAILURE() << "no " << name << " of spectrum " << spectrum;
  return all.front();
}

// Three sample components, all common: tau1, I1, tau2, I2, tau3 (parameters 0..4) with strongly
// correlated intensities; tau2 is fixed.
TEST(DerivedQuantities, LastIntensityAndMeanLifetimeCarryTheCovariance) {
  const std::vector<double> values{0.15, 60.0, 0.40, 30.0, 1.8};
  // Free: tau1, I1, I2, tau3.
  const std::vector<double> covariance{1e-6,  2e-4,  -1e-4, 3e-6,   //
                                       2e-4,  0.25,  -0.18, 2e-3,   //
                                       -1e-4, -0.18, 0.20,  -1e-3,  //
                                       3e-6,  2e-3,  -1e-3, 4e-4};
  const MinimiserResult result = resultWith(values, {2}, covariance);
  DerivedLayout layout;
  layout.spectrumCount = 1;
  layout.modes.assign(5, 1);
  layout.intensitySets.push_back({"I3", {1, 3}});
  layout.meanLifetimes.push_back({{0, 2, 4}, {1, 3}});
  const std::vector<DerivedQuantity> derived = derivedQuantities(layout, result);
  ASSERT_EQ(derived.size(), 2u);

  const DerivedQuantity& last = find(derived, "I3", 0);
  EXPECT_DOUBLE_EQ(last.value, 10.0);
  // Var(100 - I1 - I2) = C11 + C22 + 2 C12.
  EXPECT_NEAR(last.error, std::sqrt(0.25 + 0.20 - 2 * 0.18), 1e-12);

  const Formula mean = [](const std::vector<double>& p) {
    const double i3 = 100.0 - p[1] - p[3];
    return (p[1] * p[0] + p[3] * p[2] + i3 * p[4]) / (p[1] + p[3] + i3);
  };
  const DerivedQuantity& tauMean = find(derived, "tau_mean", 0);
  EXPECT_NEAR(tauMean.value, mean(values), 1e-12);
  EXPECT_NEAR(tauMean.error, directError(mean, result), 1e-7);
  EXPECT_GT(tauMean.error, 1e-3);  // a real propagation, not a zero
}

// A per-spectrum intensity gives one last intensity per spectrum, each from its own parameter.
TEST(DerivedQuantities, PerSpectrumGroupsGiveOneValuePerSpectrum) {
  // RFI1 per spectrum (parameters 0, 1), a common RFI2 (parameter 2).
  const MinimiserResult result =
      resultWith({20.0, 25.0, 10.0}, {}, {4.0, 0.5, 1.0, 0.5, 9.0, -1.0, 1.0, -1.0, 1.0});
  DerivedLayout layout;
  layout.spectrumCount = 2;
  layout.modes = {0, 0, 1};
  layout.intensitySets.push_back({"RFI3", {0, 2}});
  const std::vector<DerivedQuantity> derived = derivedQuantities(layout, result);
  ASSERT_EQ(derived.size(), 2u);
  EXPECT_DOUBLE_EQ(find(derived, "RFI3", 1).value, 70.0);
  EXPECT_DOUBLE_EQ(find(derived, "RFI3", 2).value, 65.0);
  EXPECT_NEAR(find(derived, "RFI3", 1).error, std::sqrt(4.0 + 1.0 + 2 * 1.0), 1e-12);
  EXPECT_NEAR(find(derived, "RFI3", 2).error, std::sqrt(9.0 + 1.0 - 2 * 1.0), 1e-12);
}

// The simple trapping model with two defects: the decomposition and its errors.
TEST(DerivedQuantities, TrappingModelDecompositionAgreesWithDirectComputation) {
  // tauB, tauD1, KD1, tauD2, KD2
  const std::vector<double> values{0.16, 0.30, 2.0, 0.45, 0.8};
  std::vector<double> covariance(25, 0.0);
  const double sigma[5] = {0.002, 0.004, 0.15, 0.01, 0.09};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) covariance[i * 5 + j] = sigma[i] * sigma[j] * (i == j ? 1.0 : 0.3);
  const MinimiserResult result = resultWith(values, {}, covariance);
  DerivedLayout layout;
  layout.spectrumCount = 1;
  layout.modes.assign(5, 1);
  layout.trapping.push_back({0, {1, 3}, {2, 4}});
  const std::vector<DerivedQuantity> derived = derivedQuantities(layout, result);

  auto share = [](const std::vector<double>& p, int d) {
    const double lambdaB = 1.0 / p[0], trapping = p[2] + p[4];
    return 100.0 * p[2 + 2 * d] / (lambdaB - 1.0 / p[1 + 2 * d] + trapping);
  };
  const std::vector<std::pair<const char*, Formula>> formulas{
      {"tau1", [](const std::vector<double>& p) { return 1.0 / (1.0 / p[0] + p[2] + p[4]); }},
      {"I2", [&](const std::vector<double>& p) { return share(p, 0); }},
      {"I3", [&](const std::vector<double>& p) { return share(p, 1); }},
      {"I1", [&](const std::vector<double>& p) { return 100.0 - share(p, 0) - share(p, 1); }},
      {"tau_mean", [&](const std::vector<double>& p) {
         const double i2 = share(p, 0), i3 = share(p, 1);
         return ((100.0 - i2 - i3) / (1.0 / p[0] + p[2] + p[4]) + i2 * p[1] + i3 * p[3]) / 100.0;
       }}};
  for (const auto& [name, formula] : formulas) {
    const DerivedQuantity& q = find(derived, name, 0);
    EXPECT_NEAR(q.value, formula(values), 1e-10) << name;
    EXPECT_NEAR(q.error, directError(formula, result), 1e-6 * std::max(1.0, q.error)) << name;
  }
  EXPECT_DOUBLE_EQ(find(derived, "tau3", 0).value, 0.45);
  EXPECT_NEAR(find(derived, "tau3", 0).error, 0.01, 1e-15);
}

}  // namespace
}  // namespace kestor
