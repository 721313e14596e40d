// Parameter definitions, counts, limits and FIX/RELEASE/RESTORE.
#include <gtest/gtest.h>

#include <cmath>

#include "minuit_problems.h"

namespace kestor::test {
namespace {

double gLowestSeen = 1e300;
// Tracks the smallest p[0] passed in, which shows whether a value below the limit ever reached the
// objective. The minimum is 0 at (3, 1).
void recordLowest(int&, double*, double& f, double* p, int) {
  gLowestSeen = std::min(gLowestSeen, p[0]);
  f = (p[0] - 3.0) * (p[0] - 3.0) + (p[1] - 1.0) * (p[1] - 1.0);
}

// Each term is zero at p[k] = k. With p2, p7 and p4 held at 0.5, the lowest reachable value is
// 2.25 + 42.25 + 12.25 = 56.75. The loop covers all ten entries because p holds constants and
// fixed parameters too.
void sumOfSquares(int& npar, double*, double& f, double* p, int) {
  f = 0.0;
  for (int k = 0; k < 10; ++k) f += (p[k] - k) * (p[k] - k);
  (void)npar;
}

TEST(MinimiserParameters, ConstantsCountNowhereAndFixedOnesCountAsParameters) {
  TMinuit minuit;
  minuit.SetPrintLevel(-1);
  minuit.SetFCN(sumOfSquares);
  int ierflg = 0;
  // A step of zero makes p2 and p7 constants.
  for (int k = 0; k < 10; ++k) minuit.mnparm(k, std::string("p").append(std::to_string(k)), 0.5, (k == 2 || k == 7) ? 0.0 : 0.1, 0, 0, ierflg);
  // Parameter 5 in a command is index 4 here. Ten definitions less two constants give 8
  // parameters, and one fixed leaves 7 free.
  EXPECT_EQ(minuit.Command("FIX 5"), 0);
  EXPECT_EQ(minuit.GetNumPars(), 8);
  EXPECT_EQ(minuit.GetNumFreePars(), 7);
  EXPECT_EQ(minuit.GetNumFixedPars(), 1);
  double value, error;
  // The return value is the internal number, counted from 1 over the free parameters: 0 means
  // constant or fixed, -1 undefined. Before a fit the error is the step given to mnparm.
  EXPECT_EQ(minuit.GetParameter(0, value, error), 1);
  EXPECT_EQ(error, 0.1);
  EXPECT_EQ(minuit.GetParameter(3, value, error), 3);  // internal numbering skips the constant
  EXPECT_EQ(minuit.GetParameter(2, value, error), 0);
  EXPECT_EQ(error, 0.0);
  EXPECT_EQ(minuit.GetParameter(4, value, error), 0);
  EXPECT_EQ(value, 0.5);
  EXPECT_EQ(error, 0.0);
  EXPECT_EQ(minuit.GetParameter(20, value, error), -1);
  EXPECT_EQ(minuit.Command("MIGRAD"), 0);
  minuit.GetParameter(9, value, error);
  EXPECT_NEAR(value, 9.0, 1e-4);
  minuit.GetParameter(4, value, error);
  EXPECT_EQ(value, 0.5);  // fixed parameters do not move
  minuit.GetParameter(2, value, error);
  EXPECT_EQ(value, 0.5);
}

TEST(MinimiserParameters, BadDefinitionsAreRefusedWithMessages) {
  // Declared before the minimiser so that it is destroyed after it, and the stream stays open for
  // as long as the minimiser may print.
  PrintCapture capture;
  TMinuit minuit;
  minuit.SetPrintStream(capture.stream());
  int ierflg = 0;
  struct Case {
    int k;
    double step, lower, upper;
    int expected;
    const char* message;
  };
  // Messages count parameters from 1, so index -1 is reported as 0 and 100000 as 100001. Equal
  // limits are refused, while reversed or very wide ones only draw a message and the definition
  // still stands.
  const Case cases[] = {
      {-1, 0.1, 0, 0, 1, " MINUIT USER ERROR.  PARAMETER NUMBER IS 0  ALLOWED RANGE IS ONE TO 100000"},
      {100000, 0.1, 0, 0, 1, " MINUIT USER ERROR.  PARAMETER NUMBER IS 100001  ALLOWED RANGE IS ONE TO 100000"},
      {0, 0.1, 2, 2, 1, " UPPER AND LOWER LIMITS EQUAL."},
      {0, 0.1, 5, 1, 0, "PARAMETER LIMITS WERE REVERSED."},
      {1, 0.1, 0, 1e8, 0, "LIMITS ON PARAM2 TOO FAR APART."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(minuit.mnparm(c.k, "x", 3.0, c.step, c.lower, c.upper, ierflg), c.expected);
    EXPECT_EQ(ierflg, c.expected);
    EXPECT_NE(capture.text().find(c.message), std::string::npos);
  }
  // Index 0 from the reversed limits and index 1 from the wide ones; the refused definitions left
  // nothing behind.
  EXPECT_EQ(minuit.GetNumFreePars(), 2);
  // The program's table grows with the parameters defined: 120 may be variable, numbered in any order.
  TMinuit wide;
  wide.SetPrintLevel(-1);
  EXPECT_EQ(wide.mnparm(119, "last", 0.0, 0.1, 0, 0, ierflg), 0);
  for (int k = 0; k < 119; ++k) EXPECT_EQ(wide.mnparm(k, "w", 0.0, 0.1, 0, 0, ierflg), 0);
  EXPECT_EQ(wide.GetNumFreePars(), 120);
  double value = 0.0, error = 0.0;
  // Defined first, yet numbered last: internal numbers follow the external order, not the order of
  // definition.
  EXPECT_EQ(wide.GetParameter(119, value, error), 120);
  // MINUIT's own sizing for TMinuit(n): 25 variable parameters.
  TMinuit small(3);
  small.SetPrintStream(capture.stream());
  for (int k = 0; k < 25; ++k) small.mnparm(k, "s", 0.0, 0.1, 0, 0, ierflg);
  // Index 25 is the 26th variable parameter, one more than fits, although the constructor was
  // given only 3.
  EXPECT_EQ(small.mnparm(25, "s", 0.0, 0.1, 0, 0, ierflg), 1);
  EXPECT_NE(capture.text().find(" MINUIT USER ERROR.   TOO MANY VARIABLE PARAMETERS."), std::string::npos);
}

TEST(MinimiserParameters, StartOutsideLimitsIsBroughtInsideBeforeTheObjectiveSeesIt) {
  // Whatever command calls the objective first, it sees the value inside the limits.
  for (const char* first : {"MIGRAD", "HESSE", "CALL FCN", "END", "SCAN", "SIMPLEX", "SEEK", "MINOS"}) {
    SCOPED_TRACE(first);
    TMinuit minuit;
    minuit.SetPrintLevel(-1);
    minuit.SetFCN(recordLowest);
    // The record is global, so it has to be reset for each command.
    gLowestSeen = 1e300;
    int ierflg = 0;
    // The start of -5 lies below the lower limit of 1. The definition is accepted with status 0
    // and the value moved.
    EXPECT_EQ(minuit.mnparm(0, "x", -5.0, 0.5, 1.0, 10.0, ierflg), 0);
    minuit.mnparm(1, "y", 0.0, 0.1, 0, 0, ierflg);
    minuit.Command(first);
    EXPECT_GE(gLowestSeen, 1.0);
    double value, error;
    minuit.GetParameter(0, value, error);
    EXPECT_GE(value, 1.0);
  }
  TMinuit minuit;
  minuit.SetPrintLevel(-1);
  minuit.SetFCN(recordLowest);
  int ierflg = 0;
  minuit.mnparm(0, "x", -5.0, 0.5, 1.0, 10.0, ierflg);
  minuit.mnparm(1, "y", 0.0, 0.1, 0, 0, ierflg);
  EXPECT_EQ(minuit.Command("MIGRAD"), 0);
  double value, error;
  // The objective rises by 1 at a distance of 1 from x = 3, so without limits the error would be
  // exactly 1.
  minuit.GetParameter(0, value, error);
  EXPECT_NEAR(value, 3.0, 1e-3);
  EXPECT_NEAR(error, 1.0, 0.03);  // the parabolic error seen through the sine transformation
}

TEST(MinimiserParameters, FixKeepsAnApproximateMatrixReleaseDiscardsIt) {
  TMinuit minuit;
  minuit.SetPrintLevel(-1);
  defineProblem(minuit, problemByKey("P3"));
  minuit.Command("MIGRAD");
  double fmin, edm, up;
  int npari, nparx, istat;
  minuit.mnstat(fmin, edm, up, npari, nparx, istat);
  EXPECT_EQ(istat, 3);
  // B leaves the fit and the matrix shrinks to the two remaining parameters. It is kept but no
  // longer counts as accurate, so istat drops from 3 to 1.
  EXPECT_EQ(minuit.Command("FIX 3"), 0);
  minuit.mnstat(fmin, edm, up, npari, nparx, istat);
  EXPECT_EQ(npari, 2);
  EXPECT_EQ(istat, 1);
  EXPECT_EQ(minuit.Command("FIX 3"), 4);  // already fixed
  // The matrix has no row for the returning parameter, so istat falls to 0 and the next MIGRAD has
  // to build a new one.
  EXPECT_EQ(minuit.Command("RELEASE 3"), 0);
  minuit.mnstat(fmin, edm, up, npari, nparx, istat);
  EXPECT_EQ(npari, 3);
  EXPECT_EQ(istat, 0);
  minuit.Command("FIX 1 3");
  EXPECT_EQ(minuit.GetNumFixedPars(), 2);
  // Without arguments RESTORE frees both parameters at once. The MIGRAD that follows must reach
  // the same minimum as an undisturbed fit.
  EXPECT_EQ(minuit.Command("RESTORE"), 0);
  EXPECT_EQ(minuit.GetNumFixedPars(), 0);
  EXPECT_EQ(minuit.GetNumFreePars(), 3);
  EXPECT_EQ(minuit.Command("MIGRAD"), 0);
  minuit.mnstat(fmin, edm, up, npari, nparx, istat);
  EXPECT_NEAR(fmin, 8.44415768507, 1e-4);
}

TEST(MinimiserParameters, RedefiningAFixedParameterKeepsItFixedWithTheNewValue) {
  PrintCapture capture;
  TMinuit minuit;
  minuit.SetPrintStream(capture.stream());
  minuit.SetPrintLevel(-1);
  defineProblem(minuit, problemByKey("P3"));
  minuit.Command("FIX 3");
  // The message about the redefinition is a warning, which this switches on; it then appears even
  // at print level -1.
  minuit.Command("SET WARNINGS");
  int ierflg = 0;
  // Index 2 is the parameter that "FIX 3" named. At B = 20 the fit becomes P3c, whose value of A
  // is checked below.
  minuit.mnparm(2, "B", 20.0, 1.0, 0, 0, ierflg);
  EXPECT_NE(capture.text().find("REDEFINING A FIXED PARAMETER."), std::string::npos);
  EXPECT_EQ(minuit.GetNumFixedPars(), 1);
  minuit.Command("MIGRAD");
  double value, error;
  EXPECT_EQ(minuit.GetParameter(2, value, error), 0);
  EXPECT_EQ(value, 20.0);
  minuit.GetParameter(0, value, error);
  EXPECT_NEAR(value, 1003.24032733, 0.2);  // the P3c minimum
}

TEST(MinimiserParameters, SetParameterAndSetLimitsChangeTheProblem) {
  TMinuit minuit;
  minuit.SetPrintLevel(-1);
  defineProblem(minuit, problemByKey("P3"));
  minuit.Command("MIGRAD");
  EXPECT_EQ(minuit.Command("SET PARAMETER 3 25"), 0);
  double value, error;
  minuit.GetParameter(2, value, error);
  EXPECT_EQ(value, 25.0);
  double fmin, edm, up;
  int npari, nparx, istat;
  minuit.mnstat(fmin, edm, up, npari, nparx, istat);
  EXPECT_EQ(istat, 1);  // approximate matrix kept
  // The current value of 25 lies outside the new limits, so MIGRAD has to start from a value
  // brought inside.
  EXPECT_EQ(minuit.Command("SET LIMITS 3 0 22"), 0);
  minuit.Command("MIGRAD");
  minuit.GetParameter(2, value, error);
  EXPECT_GE(value, 0.0);
  EXPECT_LE(value, 22.0);
  // This minimum lies well inside 0 to 22, so the limits do not shift it, and removing them below
  // leads back to the unbounded minimum.
  EXPECT_NEAR(value, 19.8668, 0.05);
  EXPECT_EQ(minuit.Command("SET LIMITS"), 0);  // removes all limits
  minuit.Command("MIGRAD");
  minuit.mnstat(fmin, edm, up, npari, nparx, istat);
  EXPECT_NEAR(fmin, 8.44415768507, 1e-4);
}

}  // namespace
}  // namespace kestor::test
