// MIGRAD, HESSE and MINOS against exact answers or the true minimum of each reference problem.
#include <gtest/gtest.h>

#include <cmath>

#include "minuit_problems.h"

namespace kestor::test {
namespace {

// The vectors run in parallel, one entry per parameter. An error of 0.0 marks a fixed parameter,
// and minosMinus holds negative numbers.
struct Truth {
  std::string key;
  double fmin;
  std::vector<double> values, errors, minosMinus, minosPlus;
};

// The true minimum of the non-linear problems, from tools/minuit_reference.py at tolerance 1e-8.
std::vector<Truth> nonlinearTruths() {
  // P3c holds its third parameter at 20.0, so its minimum lies slightly above that of P3 (8.444724
  // against 8.444158) and its remaining errors are smaller. The MINOS errors differ between the
  // two sides because these problems are not quadratic.
  return {
      {"P3",
       8.44415768507,
       {1003.14691486, 4.98064663942, 19.8668084394},
       {20.200012, 0.169536701, 5.59809235},
       {-20.1044611, -0.16507633, -5.72644139},
       {20.292351, 0.1742799, 5.47843715}},
      {"P3b",
       8.44415768507,
       {1003.14690982, 4.98064673641, 19.8668053361},
       {20.2000983, 0.169511267, 5.54975935},
       {-20.1044557, -0.165076446, -5.72646615},
       {20.2923564, 0.174279821, 5.47845923}},
      {"P3c",
       8.44472436666,
       {1003.24032733, 4.97722697605, 20.0},
       {19.8179377, 0.0897928866, 0.0},
       {-19.7543583, -0.0890187479, 0.0},
       {19.880866, 0.0905960752, 0.0}},
      {"P5",
       106.484475418,
       {5069.45693642, 3.02846746136, 1442.12702887, 10.3848811875, 20.3242134805, 0.4142594008},
       {161.850415, 0.115152982, 161.241119, 0.782943785, 13.7870139, 0.196911257},
       {-168.875268, -0.116223233, -152.974794, -0.722245068, -14.7581175, -0.187246832},
       {154.468248, 0.11374504, 168.739926, 0.851570666, 12.9519735, 0.207899208}},
      {"P5b",
       106.484475418,
       {5069.45775924, 3.02846783144, 1442.12635047, 10.3848866915, 20.3240710675, 0.414261389068},
       {161.769276, 0.115084235, 161.152088, 0.78202298, 13.5110845, 0.19679827},
       {-168.87622, -0.11622361, -152.974415, -0.722250573, -14.7561747, -0.187249131},
       {154.467627, 0.113744679, 168.740763, 0.851565163, 12.9531352, 0.207897508}},
  };
}

// For a linear model chi-square is an exact parabola, so the MINOS errors equal the parabolic ones
// on both sides: plus and minus the root of the diagonal covariance element.
Truth linearTruth(const std::string& key) {
  const LinearSolution s = exactLinearSolution(key);
  Truth t{key, s.chi2, s.values, {}, {}, {}};
  for (size_t k = 0; k < s.values.size(); ++k) {
    const double e = std::sqrt(s.covariance[k][k]);
    t.errors.push_back(e);
    t.minosMinus.push_back(-e);
    t.minosPlus.push_back(e);
  }
  return t;
}

void expectMatches(const Truth& truth) {
  SCOPED_TRACE(truth.key);
  const FitSummary s = runMigradHesseMinos(problemByKey(truth.key));
  EXPECT_EQ(s.migradStatus, 0);
  EXPECT_EQ(s.hesseStatus, 0);
  EXPECT_EQ(s.minosStatus, 0);
  // In Minuit a status of 3 means a full, accurate covariance matrix, without which the error
  // comparisons below would mean little.
  EXPECT_EQ(s.istat, 3);
  EXPECT_NEAR(s.fmin, truth.fmin, 1e-4);
  for (size_t k = 0; k < truth.values.size(); ++k) {
    SCOPED_TRACE("parameter " + std::to_string(k + 1));
    // A fixed parameter must come back unchanged, so it is compared exactly. The tolerances below
    // scale with the error and would be zero here.
    if (truth.errors[k] == 0.0) {  // fixed
      EXPECT_EQ(s.values[k], truth.values[k]);
      EXPECT_EQ(s.errors[k], 0.0);
      continue;
    }
    // The allowed deviation is one hundredth of the parameter's own error: for the first parameter
    // of P3, with an error of 20.2, that is about 0.2.
    EXPECT_NEAR(s.values[k], truth.values[k], 0.01 * truth.errors[k]);
    EXPECT_NEAR(s.errors[k], truth.errors[k], 1e-3 * truth.errors[k]);
    // The absolute value keeps the tolerance positive, since the lower error is negative and
    // EXPECT_NEAR cannot succeed with a negative tolerance.
    EXPECT_NEAR(s.minosMinus[k], truth.minosMinus[k], 5e-3 * std::abs(truth.minosMinus[k]));
    EXPECT_NEAR(s.minosPlus[k], truth.minosPlus[k], 5e-3 * truth.minosPlus[k]);
  }
}

TEST(MinimiserAccuracy, LinearLeastSquaresMatchTheNormalEquations) {
  for (const char* key : {"P2", "P4"}) expectMatches(linearTruth(key));
}

TEST(MinimiserAccuracy, NonlinearProblemsReachTheTrueMinimumAndErrors) {
  for (const Truth& t : nonlinearTruths()) expectMatches(t);
}

TEST(MinimiserAccuracy, RosenbrockErrorsFollowTheHessianAtTheMinimumFound) {
  const FitSummary s = runMigradHesseMinos(problemByKey("P1"));
  EXPECT_EQ(s.migradStatus, 0);
  EXPECT_NEAR(s.fmin, 0.0, 1e-4);
  EXPECT_NEAR(s.values[0], 1.0, 0.01);
  // The tolerance is twice that of x because the valley follows y = x^2, where near 1 a shift in x
  // moves y by about twice as much.
  EXPECT_NEAR(s.values[1], 1.0, 0.02);
  // Analytic Hessian of (1-x)^2 + 100 (y-x^2)^2 where MIGRAD stopped; errors = sqrt(diag(2 H^-1)).
  const double x = s.values[0], y = s.values[1];
  // At the exact minimum (1, 1) these give 802, -400 and 200 with a determinant of 400, hence
  // errors of 1 for x and about 2.0025 for y. The determinant is a small difference of large
  // products, so the point actually reached is used instead of (1, 1).
  const double hxx = 2 - 400 * (y - x * x) + 800 * x * x, hxy = -400 * x, hyy = 200;
  const double det = hxx * hyy - hxy * hxy;
  EXPECT_NEAR(s.errors[0], std::sqrt(2 * hyy / det), 1e-3 * std::sqrt(2 * hyy / det));
  EXPECT_NEAR(s.errors[1], std::sqrt(2 * hxx / det), 1e-3 * std::sqrt(2 * hxx / det));
  // The profile in x is (1-x)^2 exactly: MINOS errors of x are 1 either way from x = 1.
  EXPECT_NEAR(s.minosMinus[0], -1.0, 5e-3);
  EXPECT_NEAR(s.minosPlus[0], 1.0, 5e-3);
}

TEST(MinimiserAccuracy, ErrordefFourDoublesTheErrors) {
  TMinuit minuit;
  minuit.SetPrintLevel(-1);
  defineProblem(minuit, problemByKey("P3"));
  // The value is the rise in the function that defines an error. For a chi-square, 4 corresponds
  // to two standard deviations, so the first error grows from about 20.2 to 40.4. It has to be set
  // before MIGRAD and MINOS compute anything from it.
  double up = 4.0;
  int ierflg = 0;
  minuit.mnexcm("SET ERR", &up, 1, ierflg);
  EXPECT_EQ(minuit.Command("MIGRAD"), 0);
  EXPECT_EQ(minuit.Command("MINOS"), 0);
  // Two-sigma figures of Minuit2 (iminuit with errordef 4) on the same problem.
  const double parabolic[3] = {40.3947, 0.338965, 11.1939};
  const double minus[3] = {-40.0406, -0.321359, -11.7354}, plus[3] = {40.7577, 0.359225, 10.7296};
  for (int k = 0; k < 3; ++k) {
    double value, error, eplus, eminus, eparab, gcc;
    minuit.GetParameter(k, value, error);
    minuit.mnerrs(k, eplus, eminus, eparab, gcc);
    EXPECT_NEAR(error, parabolic[k], 2e-3 * parabolic[k]) << k;
    // Negating the negative reference value gives a positive tolerance.
    EXPECT_NEAR(eminus, minus[k], 5e-3 * -minus[k]) << k;
    EXPECT_NEAR(eplus, plus[k], 5e-3 * plus[k]) << k;
  }
}

TEST(MinimiserAccuracy, CovarianceMatrixOfTheQuadraticIsExact) {
  TMinuit minuit;
  minuit.SetPrintLevel(-1);
  defineProblem(minuit, problemByKey("P2"));
  minuit.Command("MIGRAD");
  minuit.Command("HESSE");
  double e[9];
  // Fills the array as a 3 by 3 matrix stored flat, read below as e[i * 3 + j]; the second
  // argument must match the dimension used in that index.
  minuit.mnemat(e, 3);
  const LinearSolution exact = exactLinearSolution("P2");
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Scaling by both standard deviations keeps the tolerance meaningful for off-diagonal
      // elements, which may be close to zero. It amounts to an error of 0.002 in the correlation.
      const double scale = std::sqrt(exact.covariance[i][i] * exact.covariance[j][j]);
      EXPECT_NEAR(e[i * 3 + j], exact.covariance[i][j], 2e-3 * scale) << i << "," << j;
    }
}

}  // namespace
}  // namespace kestor::test
