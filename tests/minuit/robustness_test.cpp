// Awkward objectives: non-finite values, flat directions, saddles, limits in MINOS, a second minimum.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "minuit_problems.h"
#include "state/failure.h"

namespace kestor::test {
namespace {

// P3 with a region where the model is not finite (tau below 2 or A negative).
void p3WithHoles(int& npar, double* gin, double& f, double* p, int flag) {
  if (p[1] < 2.0) {
    f = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  // Infinity is tried as well as NaN because the two compare differently: infinity is greater than
  // every finite value, while each ordering comparison with NaN is false.
  if (p[0] < 0.0) {
    f = std::numeric_limits<double>::infinity();
    return;
  }
  problemByKey("P3").fcn(npar, gin, f, p, flag);
}
void alwaysNan(int&, double*, double& f, double*, int) { f = std::numeric_limits<double>::quiet_NaN(); }
// The second derivatives are 2 in x and -2 in y, so the matrix is not positive definite and there
// is no minimum.
void saddle(int&, double*, double& f, double* p, int) { f = p[0] * p[0] - p[1] * p[1] + 0.1 * p[0] * p[1]; }
// The second derivative in y is zero, which leaves the matrix without an inverse.
void flatInY(int&, double*, double& f, double* p, int) { f = (p[0] - 1.0) * (p[0] - 1.0); }
void parabola(int&, double*, double& f, double* p, int) { f = (p[0] - 1.0) * (p[0] - 1.0); }
// Two valleys in x; MIGRAD from the left finds the upper one, MINOS steps into the lower one.
void twoValleys(int&, double*, double& f, double* p, int) {
  // The left valley has its minimum 0 at x = 0, the right one -0.5 at x = 1.5, and they meet near
  // x = 0.58. One error to the right of the left minimum, at x = 1, the function is already -0.25.
  f = std::min(p[0] * p[0], (p[0] - 1.5) * (p[0] - 1.5) - 0.5) + p[1] * p[1];
}

// P3 that throws, as the program's objective does on a fatal error, once its call budget is spent
// (a negative budget never runs out).
int gCallsBeforeFailure = -1;
void p3ThatFails(int& npar, double* gin, double& f, double* p, int flag) {
  // A budget of 30 lets 30 calls through and the 31st throws. The counter then stays at 0, so
  // further calls throw too until a test resets it.
  if (gCallsBeforeFailure == 0) throw kestor::Failure("objective failed");
  if (gCallsBeforeFailure > 0) --gCallsBeforeFailure;
  problemByKey("P3").fcn(npar, gin, f, p, flag);
}

// Everything that can be read back from the minimiser, and its strategy.
std::string observableState(TMinuit& m) {
  PrintCapture capture;
  m.SetPrintStream(capture.stream());
  m.Command("SHOW STRATEGY");
  // Detached before the capture closes its file at the end of this function, or the minimiser
  // would keep a dangling stream.
  m.SetPrintStream(nullptr);
  std::string state = capture.text();
  double fmin, edm, up;
  int npari, nparx, istat;
  m.mnstat(fmin, edm, up, npari, nparx, istat);
  // Numbers are joined as text with six decimals, so two states can be compared as strings and a
  // NaN matches a NaN.
  auto add = [&](double v) {
    state += ' ';
    state += std::to_string(v);
  };
  for (double v : {fmin, edm, up, double(npari), double(nparx), double(istat)}) add(v);
  add(m.GetNumPars());
  add(m.GetNumFixedPars());
  for (int k = 0; k < 3; ++k) {
    double value, error, eplus, eminus, eparab, gcc;
    // The return value is the internal number, which changes if a parameter is left fixed.
    add(m.GetParameter(k, value, error));
    m.mnerrs(k, eplus, eminus, eparab, gcc);
    for (double v : {value, error, eplus, eminus}) add(v);
  }
  return state;
}

int covarianceStatus(const TMinuit& m) {
  double fmin, edm, up;
  int npari, nparx, istat;
  m.mnstat(fmin, edm, up, npari, nparx, istat);
  return istat;
}

TEST(MinimiserRobustness, NonFiniteValuesAreAvoidedLikeVeryLargeOnes) {
  TMinuit minuit;
  minuit.SetPrintLevel(-1);
  minuit.SetFCN(p3WithHoles);
  int ierflg = 0;
  // A tau step of 2 down from 3 gives 1, inside the NaN region below 2; two steps of 400 take A
  // from 800 to the edge of the infinite one.
  minuit.mnparm(0, "A", 800, 400, 0, 0, ierflg);  // steps that reach into the holes
  minuit.mnparm(1, "tau", 3, 2, 0, 0, ierflg);
  minuit.mnparm(2, "B", 10, 1, 0, 0, ierflg);
  EXPECT_EQ(minuit.Command("MIGRAD"), 0);
  double fmin, edm, up;
  int npari, nparx, istat;
  minuit.mnstat(fmin, edm, up, npari, nparx, istat);
  EXPECT_NEAR(fmin, 8.44415768507, 1e-4);
  EXPECT_EQ(minuit.Command("MINOS"), 0);
}

TEST(MinimiserRobustness, AnObjectiveThatIsNeverFiniteEndsEveryCommand) {
  TMinuit minuit;
  minuit.SetPrintLevel(-1);
  minuit.SetFCN(alwaysNan);
  int ierflg = 0;
  minuit.mnparm(0, "a", 1, 0.1, 0, 0, ierflg);
  // Limits on b take the commands through the bounded transformation as well.
  minuit.mnparm(1, "b", 1, 0.1, 0, 10, ierflg);
  for (const char* command : {"MIGRAD", "HESSE", "MINOS", "SIMPLEX", "SEEK", "SCAN", "IMPROVE", "MINIMIZE"}) {
    int status = -1;
    minuit.mncomd(command, status);
    // The status starts at -1, so a value of 0 or more shows that the command ran to its end and
    // set it.
    EXPECT_GE(status, 0) << command;
  }
  EXPECT_LT(covarianceStatus(minuit), 3);
  // A bound on the total over all eight commands, so a search that goes on far too long fails
  // here.
  EXPECT_LT(minuit.GetNumCalls(), 100000);
}

TEST(MinimiserRobustness, AnExceptionFromTheObjectivePassesThroughAndLeavesTheStateAsBefore) {
  struct Case {
    const char* before;   // commands run normally first
    const char* command;  // the command whose objective throws
    int callsBeforeFailure;
  };
  const Case cases[] = {
      {"", "MIGRAD", 30},         // between line search and gradient
      {"", "HESSE", 18},          // among the off-diagonal terms of a fresh matrix
      {"MIGRAD", "MINOS", 40},    // while a parameter is held for the profile
      {"MIGRAD", "SCAN", 20},     // while one parameter is being stepped
      {"MIGRAD", "SET GRAD", 3},  // while the derivatives are compared at strategy 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " then " + c.command);
    TMinuit minuit;
    minuit.SetPrintLevel(-1);
    defineProblem(minuit, problemByKey("P3"));
    // Replaces the objective that defineProblem set, while the parameters of P3 stay.
    minuit.SetFCN(p3ThatFails);
    gCallsBeforeFailure = -1;
    // An empty string means no preparation: the command then starts from the bare definitions.
    if (*c.before) minuit.Command(c.before);
    // Taken while the budget is still unlimited, so that it records the state just before the
    // failing command.
    const std::string before = observableState(minuit);
    gCallsBeforeFailure = c.callsBeforeFailure;
    EXPECT_THROW(minuit.Command(c.command), kestor::Failure);
    EXPECT_EQ(observableState(minuit), before);
    gCallsBeforeFailure = -1;
    // Equal readings alone would not show that the minimiser still works, so a full fit must still
    // succeed, with all three parameters free.
    EXPECT_EQ(minuit.Command("MIGRAD"), 0);
    double fmin, edm, up;
    int npari, nparx, istat;
    minuit.mnstat(fmin, edm, up, npari, nparx, istat);
    EXPECT_NEAR(fmin, 8.44415768507, 1e-4);
    EXPECT_EQ(npari, 3);
  }
}

TEST(MinimiserRobustness, FailedHesseLeavesTheMatrixNotAccurate) {
  struct Case {
    TMinuit::FcnType fcn;
    int expectedStatus;
    const char* message;
  };
  const Case cases[] = {
      {saddle, 2, "added to diagonal of error matrix"},
      {flatInY, 1, "  MNHESS FAILS AND WILL RETURN DIAGONAL MATRIX. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    PrintCapture capture;
    TMinuit minuit;
    minuit.SetPrintStream(capture.stream());
    minuit.SetFCN(c.fcn);
    int ierflg = 0;
    minuit.mnparm(0, "x", 0.0, 0.1, 0, 0, ierflg);
    minuit.mnparm(1, "y", 0.0, 0.1, 0, 0, ierflg);
    // HESSE returns 0 even when the matrix is unusable; the failure shows in istat, 2 for a matrix
    // forced to be positive definite and 1 for a diagonal one.
    EXPECT_EQ(minuit.Command("HESSE"), 0);
    EXPECT_EQ(covarianceStatus(minuit), c.expectedStatus);
    EXPECT_NE(capture.text().find(c.message), std::string::npos);
  }
}

TEST(MinimiserRobustness, MinosStopsAtALimitTheProfileNeverCrosses) {
  PrintCapture capture;
  TMinuit minuit;
  minuit.SetPrintStream(capture.stream());
  minuit.SetPrintLevel(-1);
  minuit.SetFCN(parabola);
  int ierflg = 0;
  // The minimum is at x = 1. At the lower limit of 0.5 the function has risen by only 0.25, short
  // of the 1 that defines an error, so there is no crossing on that side. Upwards it is reached at
  // x = 2, hence eplus = 1.
  minuit.mnparm(0, "x", 2.0, 0.1, 0.5, 10.0, ierflg);
  minuit.Command("MIGRAD");
  // Raised only now, so that the MINOS table with its "at limit" entry is printed.
  minuit.SetPrintLevel(0);
  EXPECT_EQ(minuit.Command("MINOS"), 0);
  double eplus, eminus, eparab, gcc;
  minuit.mnerrs(0, eplus, eminus, eparab, gcc);
  EXPECT_EQ(eminus, 0.0);  // at the limit
  EXPECT_NEAR(eplus, 1.0, 5e-3);
  EXPECT_NE(capture.text().find("   at limit   "), std::string::npos) << capture.text();
}

TEST(MinimiserRobustness, MinosFindingALowerMinimumGoesBackToMigrad) {
  PrintCapture capture;
  TMinuit minuit;
  minuit.SetPrintStream(capture.stream());
  minuit.SetPrintLevel(-1);
  minuit.SetFCN(twoValleys);
  int ierflg = 0;
  // Starts left of the meeting point of the valleys, so that MIGRAD settles at x = 0.
  minuit.mnparm(0, "x", -0.3, 0.1, 0, 0, ierflg);
  minuit.mnparm(1, "y", 0.2, 0.1, 0, 0, ierflg);
  minuit.Command("MIGRAD");
  double x, ex;
  minuit.GetParameter(0, x, ex);
  EXPECT_NEAR(x, 0.0, 1e-3);
  // The status is 0 although the minimum moved: MINOS minimises again from the lower point, and
  // the values read next belong to the right valley.
  EXPECT_EQ(minuit.Command("MINOS"), 0);
  minuit.GetParameter(0, x, ex);
  EXPECT_NEAR(x, 1.5, 1e-3);
  double fmin, edm, up;
  int npari, nparx, istat;
  minuit.mnstat(fmin, edm, up, npari, nparx, istat);
  EXPECT_NEAR(fmin, -0.5, 1e-6);
  EXPECT_NE(capture.text().find(" NEW MINIMUM FOUND.  GO BACK TO MINIMIZATION STEP."), std::string::npos);
}

TEST(MinimiserRobustness, OtherMinimisersReachTheMinimum) {
  for (const char* command : {"SIMPLEX", "MINIMIZE", "SEEK"}) {
    SCOPED_TRACE(command);
    TMinuit minuit;
    minuit.SetPrintLevel(-1);
    defineProblem(minuit, problemByKey("P2"));
    minuit.Command(command);
    // SEEK is a random search that only gets near the minimum, so MIGRAD finishes the descent.
    if (std::string(command) == "SEEK") minuit.Command("MIGRAD");
    double fmin, edm, up;
    int npari, nparx, istat;
    minuit.mnstat(fmin, edm, up, npari, nparx, istat);
    // SIMPLEX uses no derivatives and stops further from the minimum, hence its wider tolerance.
    EXPECT_NEAR(fmin, 0.8055151515, std::string(command) == "SIMPLEX" ? 0.1 : 1e-4);
  }
}

}  // namespace
}  // namespace kestor::test
