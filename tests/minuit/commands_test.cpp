// The command language: single-word commands and their status codes, parsing, SET, END and CALL FCN.
#include <gtest/gtest.h>

#include "minuit_problems.h"

namespace kestor::test {
namespace {

// The minimiser takes the objective as a plain function, which cannot carry state, so the flags
// are collected in a global that tests must clear before each measurement.
std::vector<int> gFlags;
// Notes the flag and passes the call on to the objective of P3, so a fit behaves as usual while
// being recorded. The copy of npar keeps the inner function from changing the caller's count
// through the reference.
void flagRecorder(int& npar, double* gin, double& f, double* p, int flag) {
  gFlags.push_back(flag);
  int n = npar;
  problemByKey("P3").fcn(n, gin, f, p, flag);
}

TEST(MinimiserCommands, EverySingleWordCommandRunsWithItsDefaults) {
  struct Case {
    const char* line;
    int status;
  };
  // In order on one object: each starts where the previous one left the fit.
  const Case cases[] = {
      {"", 1},          {"PARAMETERS", 5}, {"SET TITLE", 7}, {"SET COVARIANCE", 8}, {"MI", 3},
      {"FOO", 3},       {"SEEK", 0},       {"SIMPLEX", 0},   {"MIGXYZ", 0},         {"HESSIAN", 0},
      {"MINOS", 0},     {"MINIMIZE", 0},   {"MIN", 0},       {"IMPROVE", 4},        {"SCAN", 0},
      {"FIX", 0},       {"RELEASE", 0},    {"RESTORE", 0},   {"CALL", 0},           {"SET", 0},
      {"SHOW", 0},      {"HELP", 0},       {"CONTOUR", 3},   {"MNCONTOUR", 3},      {"SAVE", 0},
      {"STANDARD", 0},  {"TOP", 0},        {"JUMP", 0},      {"MIGRAD", 0},         {"COVARIANCE", 3},
      {"END", 10},      {"EXIT", 11},      {"STOP", 11},     {"RETURN", 12},        {"CLEAR", 0},
  };
  PrintCapture capture;
  TMinuit minuit;
  minuit.SetPrintStream(capture.stream());
  defineProblem(minuit, problemByKey("P3"));
  // Commands may be shortened or carry extra letters: MIN and MIGXYZ run, but MI is too short and
  // counts as unknown. CLEAR comes last because it removes the parameters the other commands work
  // on. Each mismatch names its command, which matters since one wrong step can affect the later
  // ones.
  for (const Case& c : cases) {
    // No command in the table returns -1, so a status that was never written shows up as a
    // mismatch.
    int status = -1;
    minuit.mncomd(c.line, status);
    EXPECT_EQ(status, c.status) << c.line;
  }
  EXPECT_EQ(minuit.GetNumPars(), 0);  // CLEAR forgot them
  const std::string text = capture.text();
  EXPECT_NE(text.find(" BLANK COMMAND IGNORED."), std::string::npos);
  EXPECT_NE(text.find(" UNKNOWN COMMAND IGNORED:FOO \n"), std::string::npos);
  EXPECT_NE(text.find(" UNKNOWN COMMAND IGNORED:MI \n"), std::string::npos);
  EXPECT_NE(text.find("FIX :  NO PARAMETERS REQUESTED "), std::string::npos);
  EXPECT_NE(text.find(" THE COMMAND:SET  IS UNKNOWN."), std::string::npos);
  EXPECT_NE(text.find(" MINUIT MEMORY CLEARED. NO PARAMETERS NOW DEFINED."), std::string::npos);
  EXPECT_NE(text.find(" START SIMPLEX MINIMIZATION."), std::string::npos);
  EXPECT_NE(text.find("1SCAN OF PARAMETER NO. 1,  A"), std::string::npos);
}

TEST(MinimiserCommands, ArgumentsAreParsedAndSetOptionsTakeEffect) {
  TMinuit minuit;
  minuit.SetPrintLevel(-1);
  defineProblem(minuit, problemByKey("P3"));
  double fmin, edm, up;
  int npari, nparx, istat;
  // Lower case is accepted, and mnstat is asked afterwards because the status alone would not show
  // that the value arrived.
  EXPECT_EQ(minuit.Command("set errdef 4"), 0);
  minuit.mnstat(fmin, edm, up, npari, nparx, istat);
  EXPECT_EQ(up, 4.0);
  EXPECT_EQ(minuit.Command("SET ERR 0"), 0);  // back to the default
  minuit.mnstat(fmin, edm, up, npari, nparx, istat);
  EXPECT_EQ(up, 1.0);
  EXPECT_EQ(minuit.Command("FIX 1,3"), 0);
  EXPECT_EQ(minuit.GetNumFixedPars(), 2);
  // Parameter 3 was fixed last and is the one released, so parameter 1 stays fixed for the fits
  // that follow.
  EXPECT_EQ(minuit.Command("RESTORE 1"), 0);  // the last one fixed
  EXPECT_EQ(minuit.GetNumFixedPars(), 1);
  EXPECT_EQ(minuit.Command("RESTORE 7"), 3);
  // Twelve calls are too few to converge, so the command returns 4 and the covariance status stays
  // below 3. The MIGRAD further down goes on from that point without a limit and reaches 3.
  EXPECT_EQ(minuit.Command("MIGRAD 12"), 4);  // call limit
  minuit.mnstat(fmin, edm, up, npari, nparx, istat);
  EXPECT_LT(istat, 3);
  EXPECT_EQ(minuit.Command("SET STRATEGY 2"), 0);
  EXPECT_EQ(minuit.Command("MIGRAD"), 0);
  minuit.mnstat(fmin, edm, up, npari, nparx, istat);
  EXPECT_EQ(istat, 3);
}

TEST(MinimiserCommands, HugeAndNotANumberArgumentsAreReadSafely) {
  struct Case {
    const char* line;
    int status;
  };
  const Case cases[] = {
      {"MIGRAD 3E9", 0},  // a call limit beyond the integer range is merely large
      {"FIX +NAN", 4},    // parameter 0: undefined
      {"FIX -3E9", 4},
      {"SCAN 1E30", 3},
      {"MINOS 100 -1E30", 0},  // no variable parameter requested
      {"SET PARAMETER 1E30 5", 0},
      {"RESTORE 1E30", 3},
      {"MIGRAD 1E300", 0},
  };
  TMinuit minuit;
  minuit.SetPrintLevel(-1);
  defineProblem(minuit, problemByKey("P3"));
  // The commands run in order on one object, so each one must also leave the fit usable for the
  // next.
  for (const Case& c : cases) EXPECT_EQ(minuit.Command(c.line), c.status) << c.line;
  // None of the FIX commands named an existing parameter, so all three must still be free.
  EXPECT_EQ(minuit.GetNumFreePars(), 3);
}

TEST(MinimiserCommands, CallLimitAndStrategyMessages) {
  PrintCapture capture;
  TMinuit minuit;
  minuit.SetPrintStream(capture.stream());
  // Silent while the parameters are defined, then raised to 0 so that the messages of the limited
  // MIGRAD are captured.
  minuit.SetPrintLevel(-1);
  defineProblem(minuit, problemByKey("P1"));
  minuit.SetPrintLevel(0);
  EXPECT_EQ(minuit.Command("MIGRAD 30"), 4);
  EXPECT_EQ(minuit.Command("SET STRATEGY 7"), 0);
  minuit.SetPrintLevel(1);
  // Without an argument the strategy becomes 0, which the message checked at the end confirms,
  // whatever the previous command had set.
  minuit.Command("SET STRATEGY");
  minuit.Command("SHOW STRATEGY");
  const std::string text = capture.text();
  EXPECT_NE(text.find(" CALL LIMIT EXCEEDED IN MIGRAD."), std::string::npos);
  EXPECT_NE(text.find(" MIGRAD TERMINATED WITHOUT CONVERGENCE."), std::string::npos);
  EXPECT_NE(text.find("STATUS=CALL LIMIT"), std::string::npos);
  EXPECT_NE(text.find(" NOW USING STRATEGY  0: MINIMIZE THE NUMBER OF CALLS TO FUNCTION"), std::string::npos);
}

TEST(MinimiserCommands, EndCallsTheObjectiveWithFlagThreeOnce) {
  TMinuit minuit;
  minuit.SetPrintLevel(-1);
  defineProblem(minuit, problemByKey("P3"));
  // Has to follow defineProblem so that the recording function is the one in place when the
  // commands run.
  minuit.SetFCN(flagRecorder);
  gFlags.clear();
  minuit.Command("MIGRAD");
  // Flag 4 asks for the function value only; MIGRAD must use no other flag here.
  for (int flag : gFlags) EXPECT_EQ(flag, 4);
  gFlags.clear();
  EXPECT_EQ(minuit.Command("END"), 10);
  EXPECT_EQ(minuit.Command("RETURN"), 12);
  // END already made the final call with flag 3, so RETURN must not make it again: one entry for
  // the two commands.
  EXPECT_EQ(gFlags, std::vector<int>{3});
  gFlags.clear();
  minuit.Command("CALL FCN 6");
  EXPECT_EQ(gFlags, std::vector<int>{6});
  double fmin, edm, up;
  int npari, nparx, istat;
  minuit.mnstat(fmin, edm, up, npari, nparx, istat);
  EXPECT_EQ(istat, 0);  // iflag above 5 resets the problem
}

TEST(MinimiserCommands, EchoAndObsoleteForms) {
  PrintCapture capture;
  TMinuit minuit;
  minuit.SetPrintStream(capture.stream());
  double args[6] = {1, 2, 3, 4, 5, 6};
  int ierflg = -1;
  minuit.mnexcm("SET ERR", args, 1, ierflg);
  EXPECT_EQ(ierflg, 0);
  // Six arguments exceed what the echo puts on the command line: the first four stay there and 5
  // and 6 follow on lines of their own. The number in front counts commands, so this one is 2.
  minuit.mnexcm("HELP", args, 6, ierflg);
  minuit.mnexcm("PRINTOUT", args, 1, ierflg);  // obsolete: SET PRINT 1
  minuit.mnexcm("SET PRI", args + 0, 0, ierflg);
  const std::string text = capture.text();
  EXPECT_NE(text.find(" **********\n **    1 **SET ERR           1\n **********\n"), std::string::npos);
  EXPECT_NE(text.find(" **    2 **HELP           1           2           3           4\n ***********\n"
                      "           5\n           6\n **********\n"),
            std::string::npos);
  EXPECT_NE(text.find(" OBSOLETE COMMAND:PRINTOUT   PLEASE USE:SET PRINT"), std::string::npos);
}

TEST(MinimiserCommands, ObsoleteWordsRunTheirReplacements) {
  struct Case {
    const char* line;
    const char* replacement;
    const char* check;     // command showing the effect
    const char* evidence;  // text it prints
  };
  // Each old word must print its replacement and also do the work, which the check command makes
  // visible. For example, LIMITS 2 1 8 bounds parameter 2 between 1 and 8, and SHOW LIMITS then
  // prints the lower limit 1.00000e+00 next to the fitted value 4.98065e+00.
  const Case cases[] = {
      {"PRINTOUT 2", "SET PRINT", "SHOW PRINT", "  CURRENT PRINTOUT LEVEL IS  2"},
      {"GRADIENT 1", "SET GRAD", "SHOW GRAD", " USER-CALCULATED DERIVATIVES ARE USED."},
      {"MATOUT", "SHOW COVAR", "SHOW ERR", " EXTERNAL ERROR MATRIX.    NDIM=  50    NPAR=  3"},
      {"ERROR DEF 4", "SET ERRDEF", "SHOW ERR", " ERRORS CORRESPOND TO FUNCTION CHANGE OF 4"},
      {"LIMITS 2 1 8", "SET LIMITS", "SHOW LIMITS", "   2  tau          4.98065e+00   1.69537e-01   1.00000e+00"},
      {"PUNCH", "SAVE", "SHOW ERR", "mnsave is dummy in TMinuit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    PrintCapture capture;
    TMinuit minuit;
    // A new object for each case keeps a changed print level, error definition or limit from
    // reaching the next one.
    minuit.SetPrintLevel(-1);
    defineProblem(minuit, problemByKey("P3"));
    // The fit comes first because several checks print its results, such as the error matrix and
    // the error of tau.
    minuit.Command("MIGRAD");
    // Attached only after the fit, so the captured text comes from the obsolete command and its
    // check alone.
    minuit.SetPrintStream(capture.stream());
    EXPECT_EQ(minuit.Command(c.line), 0);
    minuit.Command(c.check);
    const std::string text = capture.text();
    EXPECT_NE(text.find(std::string(" PLEASE USE:") + c.replacement + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find(c.evidence), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kestor::test
