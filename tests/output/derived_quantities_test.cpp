// Derived quantities and their errors against a direct computation: the gradient by central
// differences of the defining formula, contracted with the covariance matrix by hand.
#include "output/derived_quantities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "model/dtm_closed_form.h"
#include "model/dtm_series.h"
#include "model/model_fixture.h"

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
  layout.meanLifetimes.push_back({{0, 2, 4}, {1, 3}, {}, {}});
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

// A complex component adds I ((1 - r) tau1 + r tau2) to the sum of I tau.
TEST(DerivedQuantities, MeanLifetimeWeightsTheTwoLifetimesOfAComplexComponent) {
  // tau1, I1, tau2, I2 (simple), then complex components A and B (first lifetime, second lifetime,
  // share of the second in %, and for A its intensity); B takes 100 - I1 - I2 - IA.
  const std::vector<double> values{0.15, 40.0, 0.35, 20.0, 0.2, 0.9, 30.0, 25.0, 0.5, 2.0, 60.0};
  const double sigma[11] = {0.002, 1.5, 0.01, 1.2, 0.01, 0.05, 3.0, 1.0, 0.02, 0.1, 4.0};
  std::vector<double> covariance(121);
  for (int i = 0; i < 11; ++i)
    for (int j = 0; j < 11; ++j) covariance[i * 11 + j] = sigma[i] * sigma[j] * (i == j ? 1.0 : -0.05);
  const MinimiserResult result = resultWith(values, {}, covariance);
  DerivedLayout layout;
  layout.spectrumCount = 1;
  layout.modes.assign(11, 1);
  layout.meanLifetimes.push_back({{0, 2}, {1, 3, 7}, {{4, 5, 6}, {8, 9, 10}}, {}});
  const std::vector<DerivedQuantity> derived = derivedQuantities(layout, result);

  const Formula mean = [](const std::vector<double>& p) {
    const double iB = 100.0 - p[1] - p[3] - p[7];
    const double a = (1 - p[6] / 100) * p[4] + p[6] / 100 * p[5];
    const double b = (1 - p[10] / 100) * p[8] + p[10] / 100 * p[9];
    return (p[1] * p[0] + p[3] * p[2] + p[7] * a + iB * b) / 100.0;
  };
  const DerivedQuantity& tauMean = find(derived, "tau_mean", 0);
  EXPECT_NEAR(tauMean.value, (40 * 0.15 + 20 * 0.35 + 25 * 0.41 + 15 * 1.4) / 100, 1e-12);
  EXPECT_NEAR(tauMean.error, directError(mean, result), 1e-8);
  // d tau_mean / d r_B = I_B (tau2 - tau1) / 100 / 100 %.
  EXPECT_NEAR(tauMean.gradient[10], 15.0 * 1.5 / 1e4, 1e-12);
}

// The layout read from a control file: two simple and one complex component, tau2 per spectrum.
TEST(DerivedQuantities, LayoutOfASampleWithAComplexComponent) {
  test::ModelFixture fx(2);
  fx.read(std::string(test::backgroundAndT0) +
          "#RF\n3\n1\n3 mu 0 0 0 0 1\n4 w 0.2 0.001 0.1 0.4 1\n"
          "#inverse spectrum\n5 Iinv 0 0 0 0 1\n"
          "#source\n0,0\n"
          "#sample\n0\n2,1\n"
          "4 tau1 0.15 0.001 0.1 0.3 1\n"
          "5 I1 60 1 0 100 1\n"
          "6 tau2 0.35 0.001 0.2 0.5 0\n"
          "7 I2 30 1 0 100 1\n"
          "8 tau1c1 0.2 0 0.1 1 1\n"
          "9 tau2c1 1.5 0 1 3 1\n"
          "10 Irat1 20 0 0 100 1\n"
          "#commands\n");
  const DerivedLayout layout = derivedLayout(fx.state);
  ASSERT_EQ(layout.meanLifetimes.size(), 1u);
  const DerivedLayout::MeanLifetime& mean = layout.meanLifetimes[0];
  // Parameters: bcg, T0, mu, w, Iinv, tau1, I1, tau2(1), tau2(2), I2, tau1c1, tau2c1, Irat1.
  EXPECT_EQ(mean.lifetimeGroups, (std::vector<int>{5, 7}));
  EXPECT_EQ(mean.intensityGroups, (std::vector<int>{6, 9}));
  ASSERT_EQ(mean.complexes.size(), 1u);
  EXPECT_EQ(mean.complexes[0].firstLifetime, 10);
  EXPECT_EQ(mean.complexes[0].secondLifetime, 11);
  EXPECT_EQ(mean.complexes[0].secondShare, 12);

  std::vector<double> values(fx.state.parameters.value.begin(),
                             fx.state.parameters.value.begin() + fx.state.parameters.parameterCount);
  values[8] = 0.40;  // tau2(2)
  const std::vector<double> covariance(values.size() * values.size(), 0.0);
  const std::vector<DerivedQuantity> derived = derivedQuantities(layout, resultWith(values, {}, covariance));
  EXPECT_NEAR(find(derived, "Irc1", 0).value, 10.0, 1e-12);
  const double complexPart = 10 * (0.8 * 0.2 + 0.2 * 1.5);
  EXPECT_NEAR(find(derived, "tau_mean", 1).value, (60 * 0.15 + 30 * 0.35 + complexPart) / 100, 1e-12);
  EXPECT_NEAR(find(derived, "tau_mean", 2).value, (60 * 0.15 + 30 * 0.40 + complexPart) / 100, 1e-12);
}

// The diffusion trapping model of the dislocations-only example, and the same with vacancy
// clusters: the mean lifetime against the closed form of the model's time integrals, the
// intensities against a much finer series, each error against the direct propagation.
struct DtmCase {
  const char* what;
  std::vector<double> values;  // tauB, tauD, R, roD [, tauV, KV]
  std::vector<int> fixed;
};

DerivedLayout dtmLayout(int groups, int spectra, const std::vector<int>& modes) {
  DerivedLayout layout;
  layout.spectrumCount = spectra;
  layout.modes = modes;
  DerivedLayout::DiffusionTrapping dtm;
  for (int g = 0, k = 0; g < groups; ++g) {
    dtm.groups.push_back(k);
    k += modes[static_cast<std::size_t>(k)] >= 1 ? 1 : spectra;
  }
  dtm.constants.defectTypeCount = groups == 6 ? 2 : 1;
  dtm.constants.delta = 1.0;
  dtm.constants.diffusionCoefficient = 1.0;
  dtm.constants.nuD = 3e-4;
  dtm.constants.tauV.assign(static_cast<std::size_t>(spectra), 0.1);
  dtm.constants.KV.assign(static_cast<std::size_t>(spectra), 0.0);
  layout.diffusionTrapping.push_back(dtm);
  return layout;
}

// Correlated errors of a few per cent, as MINUIT would give them; the parabolic errors set the
// steps of the numerical gradient.
MinimiserResult dtmResult(const std::vector<double>& values, const std::vector<int>& fixed) {
  const std::size_t n = values.size();
  std::vector<double> sigma;
  for (std::size_t k = 0; k < n; ++k) {
    const bool isFixed = std::find(fixed.begin(), fixed.end(), static_cast<int>(k)) != fixed.end();
    if (!isFixed) sigma.push_back(0.03 * values[k]);
  }
  std::vector<double> covariance;
  for (std::size_t i = 0; i < sigma.size(); ++i)
    for (std::size_t j = 0; j < sigma.size(); ++j)
      covariance.push_back(sigma[i] * sigma[j] * (i == j ? 1.0 : 0.4));
  MinimiserResult result = resultWith(values, fixed, covariance);
  for (std::size_t i = 0; i < sigma.size(); ++i) {
    result.parameters[static_cast<std::size_t>(result.freeParameters[i])].error = sigma[i];
  }
  return result;
}

DtmSeriesInput dtmInput(const std::vector<double>& p) {
  DtmSeriesInput in;
  in.tauB = p[0];
  in.tauD = p[1];
  in.R = p[2];
  in.tauV = p.size() > 4 ? p[4] : 0.1;
  in.KV = p.size() > 4 ? p[5] : 0.0;
  in.eta = dtmEta(p[2], 1.0);
  in.alfa = dtmAlfa(p[3], 3e-4, 1.0, p[2], 1.0);
  in.diffusionCoefficient = 1.0;
  return in;
}

// The intensities of the series cut off far below the report's cut-off, which no step of the
// direct gradient can move across a change of the number of terms by a visible amount.
double fineSeriesIntensity(const std::vector<double>& p, double DtmComponentSeries::*intensity) {
  DtmComponentSeries series;
  ReportSink quiet;
  quiet.console = nullptr;
  computeDtmSeries(dtmInput(p), 100.0, 1e-9, series, quiet);
  renormaliseDtmSeries(series, 100.0);
  return series.*intensity;
}

TEST(DerivedQuantities, DiffusionTrappingQuantitiesAgreeWithTheClosedForm) {
  const std::vector<DtmCase> cases{
      {"dislocations, roD fixed", {0.18, 0.27, 100.0, 10.0}, {3}},
      {"dislocations, all free", {0.18, 0.27, 60.0, 4.0}, {}},
      {"dislocations and vacancy clusters", {0.16, 0.30, 80.0, 6.0, 0.42, 1.5}, {}},
      // alfa = 900: a series of more than 100 terms.
      {"dislocations, a coarse grain", {0.16, 0.30, 1000.0, 3000.0}, {3}}};
  for (const DtmCase& c : cases) {
    const int groups = static_cast<int>(c.values.size());
    const MinimiserResult result = dtmResult(c.values, c.fixed);
    const std::vector<DerivedQuantity> derived =
        derivedQuantities(dtmLayout(groups, 1, std::vector<int>(c.values.size(), 1)), result);
    ASSERT_EQ(derived.size(), groups == 6 ? 8u : 7u) << c.what;

    const Formula eta = [](const std::vector<double>& p) { return dtmEta(p[2], 1.0); };
    const Formula alfa = [](const std::vector<double>& p) { return dtmAlfa(p[3], 3e-4, 1.0, p[2], 1.0); };
    const Formula density = [&](const std::vector<double>& p) { return p[3] * eta(p); };
    const Formula dislocation = [](const std::vector<double>& p) {
      return fineSeriesIntensity(p, &DtmComponentSeries::dislocationIntensity);
    };
    const Formula vacancy = [](const std::vector<double>& p) {
      return fineSeriesIntensity(p, &DtmComponentSeries::vacancyIntensity);
    };
    const Formula mean = [](const std::vector<double>& p) {
      return test::closedFormMeanLifetime(dtmInput(p));
    };
    struct Expected {
      const char* name;
      Formula formula;
      double valueTolerance;  // the series is cut off at 1e-4 % of intensity
    };
    std::vector<Expected> expected{{"eta", eta, 1e-15}, {"alfa", alfa, 1e-15}, {"roD_mean", density, 1e-13},
                                   {"I_disl", dislocation, 2e-4}, {"tau_mean", mean, 1e-6}};
    if (groups == 6) expected.push_back({"I_vac", vacancy, 2e-4});
    for (const Expected& e : expected) {
      const DerivedQuantity& q = find(derived, e.name, 0);
      EXPECT_NEAR(q.value, e.formula(c.values), e.valueTolerance) << c.what << ": " << e.name;
      const double direct = directError(e.formula, result);
      EXPECT_GT(direct, 0.0) << c.what << ": " << e.name;
      EXPECT_NEAR(q.error, direct, 2e-3 * direct) << c.what << ": " << e.name;
    }
    // The intensities add up to 100 % whatever the parameters: so do their gradients to 0.
    for (std::size_t k = 0; k < c.values.size(); ++k) {
      double sum = find(derived, "I_free", 0).gradient[k] + find(derived, "I_disl", 0).gradient[k];
      if (groups == 6) sum += find(derived, "I_vac", 0).gradient[k];
      EXPECT_NEAR(sum, 0.0, 1e-6) << c.what << ": parameter " << k;
    }
    EXPECT_GT(find(derived, "I_free", 0).error, 0.0) << c.what;
    EXPECT_GT(find(derived, "tau_free", 0).error, 0.0) << c.what;
  }
}

// roD_mean = roD eta is linear in roD: with R fixed its error is eta times that of roD exactly,
// and a fixed parameter gets no gradient.
TEST(DerivedQuantities, DiffusionTrappingLinearQuantityPropagatesExactly) {
  const std::vector<double> values{0.18, 0.27, 100.0, 10.0};
  const MinimiserResult result = dtmResult(values, {2});
  const std::vector<DerivedQuantity> derived = derivedQuantities(dtmLayout(4, 1, {1, 1, 1, 1}), result);
  const double eta = dtmEta(100.0, 1.0);
  const DerivedQuantity& density = find(derived, "roD_mean", 0);
  EXPECT_NEAR(density.error, eta * 0.3, 1e-9 * eta * 0.3);
  EXPECT_EQ(density.gradient[2], 0.0);
  EXPECT_EQ(find(derived, "eta", 0).error, 0.0);
}

// R per spectrum, the other groups common: eta, alfa and the series' quantities per spectrum.
TEST(DerivedQuantities, DiffusionTrappingPerSpectrumWhereItsGroupsAre) {
  // tauB, tauD, R(1), R(2), roD (fixed)
  const std::vector<double> values{0.18, 0.27, 60.0, 150.0, 10.0};
  const MinimiserResult result = dtmResult(values, {4});
  const std::vector<DerivedQuantity> derived = derivedQuantities(dtmLayout(4, 2, {1, 1, 0, 0, 1}), result);
  ASSERT_EQ(derived.size(), 14u);
  for (int s = 1; s <= 2; ++s) {
    const std::vector<double> own{0.18, 0.27, values[static_cast<std::size_t>(1 + s)], 10.0};
    EXPECT_DOUBLE_EQ(find(derived, "eta", s).value, dtmEta(own[2], 1.0));
    EXPECT_NEAR(find(derived, "tau_mean", s).value, test::closedFormMeanLifetime(dtmInput(own)), 1e-6);
    // Spectrum 1 does not depend on R(2) and the other way round.
    EXPECT_EQ(find(derived, "I_disl", s).gradient[static_cast<std::size_t>(4 - s)], 0.0);
    EXPECT_NE(find(derived, "I_disl", s).gradient[static_cast<std::size_t>(1 + s)], 0.0);
  }
}

}  // namespace
}  // namespace kestor
