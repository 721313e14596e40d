// The one reading of the minimiser after the commands: the status the commands left, the counts as
// the minimiser keeps them, and the fitted values handed to the parameter table.
#include "fit/fit_result.h"

#include <gtest/gtest.h>

#include <string>

#include "fit/minimiser_driver.h"
#include "minuit/TMinuit.h"
#include "test_support.h"

namespace kestor {
namespace {

// (a - 1)^2 / 0.04 + (c - 2)^2; b is constant and d is fixed by a command.
void bowl(int&, double*, double& f, double* p, int) {
  // F rises by 1 when a moves 0.2 from its minimum, since 0.2 * 0.2 / 0.04 = 1; hence the error
  // 0.2 and variance 0.04 expected below. While d is held at 0.3 it adds a constant 0.09.
  f = (p[0] - 1.0) * (p[0] - 1.0) / 0.04 + (p[2] - 2.0) * (p[2] - 2.0) + p[3] * p[3];
}

// The constructor defines the parameters but does not minimise, so a test can read the start
// values before calling migrad().
struct Fit {
  TMinuit minuit;
  test::CapturedStream printout;
  Fit() {
    minuit.SetPrintStream(printout.file());
    minuit.SetFCN(bowl);
    int flag = 0;
    minuit.mnparm(0, "a", 0.0, 0.1, 0, 0, flag);
    minuit.mnparm(1, "b", 7.0, 0.0, 0, 0, flag);  // step 0: a constant
    minuit.mnparm(2, "c", 1.5, 0.1, 0, 5, flag);
    minuit.mnparm(3, "d", 0.3, 0.1, 0, 0, flag);
    // Commands count parameters from 1 and mnparm from 0, so this holds d, number 3 above. It has
    // to follow the definition of d.
    minuit.mncomd("FIX 4", flag);
  }
  void migrad() {
    int flag = 0;
    minuit.mncomd("MIGRAD", flag);
  }
};

TEST(FitResult, StatusComesFromWhatTheCommandsLeft) {
  // One converged fit is read four times with made-up outcomes, so the differences come from the
  // outcome alone. A failure gives "failed" even when nothing was minimised; no failure and no
  // minimisation means no errors, although MIGRAD did run here.
  struct Case {
    std::string failure;
    bool minimised;
    std::string status;
    bool hasErrors;
  } const cases[] = {
      {"", true, "ok", true},
      {"MIGRAD did not converge", true, "failed", true},
      {"HESSE failed to compute an accurate error matrix", false, "failed", true},
      {"", false, notFittedStatus, false},
  };
  Fit fit;
  fit.migrad();
  for (const Case& c : cases) {
    CommandOutcome commands;
    commands.failure = c.failure;
    commands.minimised = c.minimised;
    const FitResult result = readFitResult(fit.minuit, 4, commands, ObjectiveKind::Poisson);
    EXPECT_EQ(result.status, c.status) << c.failure;
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.hasErrors(), c.hasErrors) << c.status;
    EXPECT_EQ(result.objective, ObjectiveKind::Poisson);
  }
}

TEST(FitResult, HoldsTheFitAndTheMinimisersCounts) {
  Fit fit;
  fit.migrad();
  CommandOutcome commands;
  commands.minimised = true;
  const FitResult result = readFitResult(fit.minuit, 4, commands, ObjectiveKind::Pearson);
  // The constant is neither free nor fixed.
  EXPECT_EQ(result.counts.parameters, 3);
  EXPECT_EQ(result.counts.free, 2);
  EXPECT_EQ(result.counts.fixed, 1);
  // The result lists all four parameters asked for, while the count of 3 leaves out the constant.
  ASSERT_EQ(result.minimiser.parameters.size(), 4u);
  EXPECT_NEAR(result.parameter(0).value, 1.0, 1e-3);
  EXPECT_NEAR(result.parameter(0).error, 0.2, 1e-3);
  EXPECT_DOUBLE_EQ(result.parameter(1).value, 7.0);
  // The flag of a single parameter is set for the constant b as well as for d, unlike
  // counts.fixed, which is 1.
  EXPECT_TRUE(result.parameter(1).fixed);
  EXPECT_TRUE(result.parameter(3).fixed);
  EXPECT_DOUBLE_EQ(result.parameter(3).value, 0.3);
  EXPECT_EQ(result.minimiser.freeParameters, (std::vector<int>{0, 2}));
  EXPECT_NEAR(result.minimiser.covarianceOf(0, 0), 0.04, 1e-4);
  EXPECT_GT(result.minimiser.calls, 0);
  EXPECT_THROW((void)result.parameter(4), std::out_of_range);
}

TEST(FitResult, APreviewHoldsTheStartValuesWithoutErrors) {
  Fit fit;
  // No minimisation has run, but FIX 4 was given in the constructor, so two parameters are free
  // here too.
  const FitResult result = readStartResult(fit.minuit, 4);
  EXPECT_EQ(result.status, previewStatus);
  EXPECT_EQ(result.counts.parameters, 3);
  EXPECT_FALSE(result.hasErrors());
  EXPECT_DOUBLE_EQ(result.parameter(0).value, 0.0);
  EXPECT_DOUBLE_EQ(result.parameter(2).value, 1.5);
  EXPECT_EQ(result.counts.free, 2);
}

TEST(FitResult, FittedValuesAndErrorsGoToTheTable) {
  ParameterTable table;
  table.reserveParameters(3);
  table.parameterCount = 2;
  table.fitted[2] = -1.0;  // beyond the result: left alone
  FitResult result;
  ParameterResult p;
  // Result numbers start at 1 and the table's vectors at 0: number 1 ends up in fitted[0].
  p.number = 1;
  p.value = 4.5;
  p.error = 0.25;
  ParameterResult q = p;
  q.number = 2;
  q.value = -3.0;
  q.error = 0.0;
  result.minimiser.parameters = {p, q};
  keepFittedValues(table, result);
  EXPECT_EQ(table.fitted, (std::vector<double>{4.5, -3.0, -1.0}));
  EXPECT_EQ(table.error, (std::vector<double>{0.25, 0.0, 0.0}));
  // The start values stay.
  EXPECT_EQ(table.value, (std::vector<double>{0.0, 0.0, 0.0}));
}

}  // namespace
}  // namespace kestor
