// What is read back from the minimiser after a fit: the correlation matrix against MINUIT's own
// covariance and against the known answer, MINOS errors, fixed parameters and limits.
#include "fit/minimiser_result.h"

#include <gtest/gtest.h>

#include <cmath>

#include "minuit/TMinuit.h"
#include "test_support.h"

namespace kestor {
namespace {

// chi2 = d^T V^-1 d for d = (a - 1, c - 2, e - 3): the covariance of (a, c, e) is V exactly.
// b and d do not enter; b is fixed, d is fitted against a slope of its own.
constexpr double V[3][3] = {{4.0, 1.2, -0.3}, {1.2, 1.0, 0.1}, {-0.3, 0.1, 0.25}};

void correlatedBowl(int&, double*, double& f, double* p, int) {
  // The inverse of V, by cofactors.
  const double det = V[0][0] * (V[1][1] * V[2][2] - V[1][2] * V[2][1]) -
                     V[0][1] * (V[1][0] * V[2][2] - V[1][2] * V[2][0]) +
                     V[0][2] * (V[1][0] * V[2][1] - V[1][1] * V[2][0]);
  double w[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      w[i][j] = (V[r0][c0] * V[r1][c1] - V[r0][c1] * V[r1][c0]) / det;
    }
  }
  const double d[3] = {p[0] - 1.0, p[2] - 2.0, p[4] - 3.0};
  f = (p[3] - 0.5) * (p[3] - 0.5) / 0.01;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) f += d[i] * w[i][j] * d[j];
}

struct Fit {
  TMinuit minuit;
  test::CapturedStream printout;
  explicit Fit(double eLower = 0.0, double eUpper = 0.0) {
    minuit.SetPrintStream(printout.file());
    minuit.SetFCN(correlatedBowl);
    int flag = 0;
    minuit.mnparm(0, "a", 0.0, 0.1, 0, 0, flag);
    minuit.mnparm(1, "b", 7.0, 0.0, 0, 0, flag);  // step 0: a constant
    minuit.mnparm(2, "c", 1.5, 0.1, 0, 0, flag);
    minuit.mnparm(3, "d", 0.0, 0.1, -5, 5, flag);
    minuit.mnparm(4, "e", 2.5, 0.1, eLower, eUpper, flag);
  }
};

TEST(MinimiserResult, CorrelationsAreMinuitsCovarianceNormalised) {
  Fit fit;
  fit.minuit.Command("MIGRAD");
  fit.minuit.Command("HESSE");
  const MinimiserResult result = readMinimiserResult(fit.minuit, 5);
  ASSERT_EQ(result.freeParameters, (std::vector<int>{0, 2, 3, 4})) << fit.printout.text();
  EXPECT_TRUE(result.parameters[1].fixed);
  EXPECT_EQ(result.parameters[1].freeIndex, -1);
  EXPECT_EQ(result.covarianceStatus, 3) << fit.printout.text();
  EXPECT_GT(result.calls, 0);

  const int n = 4;
  std::vector<double> emat(n * n);
  fit.minuit.mnemat(emat.data(), n);
  const std::vector<std::vector<double>> correlation = correlationMatrix(result);
  ASSERT_EQ(correlation.size(), 4u);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      EXPECT_NEAR(correlation[i][j], emat[i * n + j] / std::sqrt(emat[i * n + i] * emat[j * n + j]), 1e-14);
    }
  }
  // The known answer: a, c, e are free parameters 0, 1, 3; d is uncorrelated with them.
  const int of[3] = {0, 1, 3};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(correlation[of[i]][of[j]], V[i][j] / std::sqrt(V[i][i] * V[j][j]), 2e-3) << i << j;
    }
    EXPECT_NEAR(correlation[of[i]][2], 0.0, 2e-3);
  }
  EXPECT_NEAR(result.covarianceOf(0, 4), -0.3, 2e-3);
  EXPECT_EQ(result.covarianceOf(0, 1), 0.0);
  // d has limits; without MINOS no asymmetric errors.
  EXPECT_TRUE(result.parameters[3].hasLimits);
  EXPECT_EQ(result.parameters[3].lower, -5.0);
  EXPECT_FALSE(result.parameters[3].atLimit);
  EXPECT_FALSE(result.parameters[0].hasLimits);
  for (const ParameterResult& p : result.parameters) EXPECT_FALSE(p.hasMinos) << p.name;
}

TEST(MinimiserResult, MinosErrorsAreReadWhereMinosRan) {
  Fit fit;
  fit.minuit.Command("MIGRAD");
  fit.minuit.Command("MINOS 1000 1 3");
  const MinimiserResult result = readMinimiserResult(fit.minuit, 5);
  ASSERT_TRUE(result.parameters[0].hasMinos);
  // A quadratic objective: MINOS equals the parabolic error on both sides.
  EXPECT_NEAR(result.parameters[0].minosUpper, 2.0, 1e-3);
  EXPECT_NEAR(result.parameters[0].minosLower, -2.0, 1e-3);
  EXPECT_TRUE(result.parameters[2].hasMinos);
  EXPECT_FALSE(result.parameters[4].hasMinos);
}

TEST(MinimiserResult, AParameterPushedAgainstItsLimitIsFlagged) {
  // e wants 3 but may not pass 2.4.
  Fit fit(0.0, 2.4);
  fit.minuit.Command("MIGRAD");
  const MinimiserResult result = readMinimiserResult(fit.minuit, 5);
  EXPECT_TRUE(result.parameters[4].atLimit);
  EXPECT_NEAR(result.parameters[4].value, 2.4, 1e-3);
  for (int k : {0, 2, 3}) EXPECT_FALSE(result.parameters[k].atLimit) << k;
}

TEST(MinimiserResult, AtLimitIsMinuitsTestOnTheInternalValue) {
  struct Case {
    double value;
    bool atLimit;
  };
  // |cos(asin(s))| < 0.001 with s = 2 (v - lo) / (hi - lo) - 1: within 2.5e-7 of the range's width.
  for (const Case c : {Case{0.0, true}, Case{2e-7, true}, Case{4e-7, false}, Case{0.5, false},
                       Case{1.0 - 2e-7, true}, Case{1.0, true}}) {
    EXPECT_EQ(endsAtLimit(c.value, 0.0, 1.0), c.atLimit) << c.value;
  }
  EXPECT_FALSE(endsAtLimit(0.0, 0.0, 0.0));  // no limits
}

}  // namespace
}  // namespace kestor
