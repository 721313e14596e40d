// This minimiser against Minuit2 (Debian's python3-iminuit) on the same problems, run afresh each time.
#include <gtest/gtest.h>

#include <cmath>

#include "minuit2_reference.h"
#include "minuit_problems.h"
#include "test_support.h"

namespace kestor::test {
namespace {

const Minuit2Figures& figures() {
  static const Minuit2Figures f = runMinuit2Reference(sourcePath("tools/minuit_reference.py"));
  return f;
}

TEST(MinimiserAgainstMinuit2, SameMinimumErrorsAndMinosErrors) {
  if (figures().empty()) GTEST_SKIP() << "/usr/bin/python3 with iminuit is not available";
  for (const Problem& problem : referenceProblems()) {
    SCOPED_TRACE(problem.key);
    auto found = figures().find(problem.key + " precise");
    ASSERT_NE(found, figures().end());
    const Minuit2Fit& ref = found->second;
    ASSERT_EQ(ref.parameters.size(), problem.parameters.size());
    EXPECT_TRUE(ref.valid);
    const FitSummary ours = runMigradHesseMinos(problem);
    EXPECT_EQ(ours.migradStatus, 0);
    EXPECT_EQ(ours.istat, 3);
    EXPECT_NEAR(ours.fmin, ref.fval, 1e-4);
    for (size_t k = 0; k < problem.parameters.size(); ++k) {
      const Minuit2Parameter& p = ref.parameters[k];
      SCOPED_TRACE(p.name);
      if (problem.parameters[k].fixed) {
        EXPECT_EQ(ours.values[k], p.value);
        continue;
      }
      EXPECT_NEAR(ours.values[k], p.value, 0.01 * p.error);
      // Rosenbrock's curvature changes quickly near its minimum; both stop at slightly different points.
      const double errorTolerance = problem.key == "P1" ? 2e-2 : 1e-3;
      EXPECT_NEAR(ours.errors[k], p.error, errorTolerance * p.error);
      if (!p.minosValid) continue;
      EXPECT_NEAR(ours.minosMinus[k], p.minosLower, 5e-3 * std::abs(p.minosLower));
      EXPECT_NEAR(ours.minosPlus[k], p.minosUpper, 5e-3 * std::abs(p.minosUpper));
    }
  }
}

TEST(MinimiserAgainstMinuit2, MigradStatusesAgreeWithDefaults) {
  if (figures().empty()) GTEST_SKIP() << "/usr/bin/python3 with iminuit is not available";
  for (const Problem& problem : referenceProblems()) {
    SCOPED_TRACE(problem.key);
    const Minuit2Fit& ref = figures().at(problem.key + " default");
    const FitSummary ours = runMigradHesseMinos(problem);
    EXPECT_EQ(ref.valid, ours.migradStatus == 0);
    EXPECT_EQ(ref.accurate, ours.istat == 3);
    // Our convergence test is stricter than Minuit2's, so the minimum is at least as low.
    EXPECT_LE(ours.fmin, ref.fval + 1e-6);
  }
}

}  // namespace
}  // namespace kestor::test
