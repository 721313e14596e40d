// MINUIT's console printout: a golden text for MIGRAD, HESSE and MINOS on P3, and what each level shows.
#include <gtest/gtest.h>

#include <cstdlib>

#include "minuit_problems.h"
#include "test_support.h"

namespace kestor::test {
namespace {

// The program's sequence: SET ERR 1 through mnexcm, parameters through mnparm, then single-word commands.
std::string p3Session(int level, const std::vector<std::string>& commands) {
  PrintCapture capture;
  TMinuit minuit;
  minuit.SetPrintStream(capture.stream());
  // Level 1 is left as the starting level, with no command sent, because commands are numbered in
  // the printout. At level 0, SET PRINT is 1, SET ERR 2 and MIGRAD 3, hence the "3 **MIGRAD"
  // expected below; at level 1, MIGRAD is one lower.
  if (level != 1) {
    double arg = level;
    int ierflg = 0;
    minuit.mnexcm("SET PRINT", &arg, 1, ierflg);
  }
  const Problem& p3 = problemByKey("P3");
  minuit.SetFCN(p3.fcn);
  double one = 1.0;
  int ierflg = 0;
  minuit.mnexcm("SET ERR", &one, 1, ierflg);
  // Calls mnparm directly because defineProblem lowers the print level to -1, which would drop the
  // parameter definitions from the text.
  for (size_t k = 0; k < p3.parameters.size(); ++k) {
    const ParameterSpec& s = p3.parameters[k];
    minuit.mnparm(static_cast<int>(k), s.name, s.start, s.step, s.lower, s.upper, ierflg);
  }
  for (const std::string& c : commands) minuit.Command(c.c_str());
  return capture.text();
}

TEST(MinimiserPrintout, MigradHesseMinosOnP3MatchTheGoldenText) {
  const std::string text = p3Session(1, {"MIGRAD", "HESSE", "MINOS"});
  const std::string golden = sourcePath("tests/minuit/golden/p3_migrad_hesse_minos.txt");
  // With this variable set, even to an empty value, the golden file is rewritten before the
  // comparison, which then compares the text with itself. Read the changed file before keeping it.
  if (std::getenv("KESTOR_UPDATE_GOLDEN")) writeFile(golden, text);
  EXPECT_EQ(text, readFile(golden));
}

// Both lists hold substrings of the whole session's text: those in present must occur, those in
// absent must not.
struct LevelCase {
  int level;
  std::vector<std::string> present, absent;
};

TEST(MinimiserPrintout, EachPrintLevelAddsItsOwnLines) {
  // Lines absent at one level turn up at the next: STATUS=INITIATE is missing at 0 and there at 1,
  // STATUS=PROGRESS comes at 2, and the relative change of the matrix at 3.
  const std::vector<LevelCase> cases = {
      {-1, {}, {"**********", "FCN=", "MIGRAD MINIMIZATION HAS CONVERGED", "PARAMETER DEFINITIONS"}},
      {0,
       {" **    3 **MIGRAD ", "PARAMETER DEFINITIONS:", " MIGRAD MINIMIZATION HAS CONVERGED.",
        " MIGRAD WILL VERIFY CONVERGENCE AND ERROR MATRIX.", "STATUS=CONVERGED", "FROM HESSE     STATUS=OK",
        "FROM MINOS     STATUS=SUCCESSFUL"},
       {"FIRST CALL TO USER FUNCTION", "START MIGRAD", "STATUS=INITIATE", "EXTERNAL ERROR MATRIX",
        "COVARIANCE MATRIX CALCULATED SUCCESSFULLY"}},
      {1,
       {" FIRST CALL TO USER FUNCTION AT NEW START POINT, WITH IFLAG=4.",
        " START MIGRAD MINIMIZATION.  STRATEGY  1.  CONVERGENCE WHEN EDM .LT.  1.00e-04", "STATUS=INITIATE",
        " COVARIANCE MATRIX CALCULATED SUCCESSFULLY",
        " EXTERNAL ERROR MATRIX.    NDIM=  50    NPAR=  3    ERR DEF=1", " PARAMETER  CORRELATION COEFFICIENTS  "},
       {"START COVARIANCE MATRIX CALCULATION", "RELATIVE CHANGE IN COV. MATRIX", "STATUS=PROGRESS"}},
      {2,
       {"   START COVARIANCE MATRIX CALCULATION.", "STATUS=PROGRESS", " NO ERROR MATRIX       ",
        " DETERMINATION OF POSITIVE MINOS ERROR FOR PARAMETER 1 A"},
       {"RELATIVE CHANGE IN COV. MATRIX"}},
      {3, {" RELATIVE CHANGE IN COV. MATRIX="}, {}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE("print level " + std::to_string(c.level));
    // A new session for each level, so no text carries over from the previous case.
    const std::string text = p3Session(c.level, {"MIGRAD", "HESSE", "MINOS"});
    for (const std::string& s : c.present) EXPECT_NE(text.find(s), std::string::npos) << s;
    for (const std::string& s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << s;
  }
}

TEST(MinimiserPrintout, BoundedFixedAndConstantParametersInTheTables) {
  PrintCapture capture;
  TMinuit minuit;
  minuit.SetPrintStream(capture.stream());
  const Problem& p3 = problemByKey("P3");
  minuit.SetFCN(p3.fcn);
  int ierflg = 0;
  // The four definitions cover the kinds of row: A free without limits, tau with limits, B
  // constant through its zero step, and spare with limits and then fixed. The P3 objective does
  // not read spare.
  minuit.mnparm(0, "A", 800, 10, 0, 0, ierflg);
  minuit.mnparm(1, "tau", 3, 0.1, 0.5, 10, ierflg);
  minuit.mnparm(2, "B", 20, 0, 0, 0, ierflg);
  minuit.mnparm(3, "spare", 7, 1, 0, 50, ierflg);
  minuit.Command("FIX 4");
  minuit.Command("SHOW LIMITS");
  const std::string text = capture.text();
  EXPECT_NE(text.find("     2 tau          3.00000e+00  1.00000e-01    5.00000e-01  1.00000e+01"),
            std::string::npos);
  // B is looked for twice because the list of definitions and the parameter table space their
  // columns differently.
  EXPECT_NE(text.find("     3 B            2.00000e+01  constant"), std::string::npos);
  EXPECT_NE(text.find("   3  B            2.00000e+01   constant   "), std::string::npos);
  EXPECT_NE(text.find("   4  spare        7.00000e+00     fixed       0.00000e+00   5.00000e+01"),
            std::string::npos);
  // No command here calls the objective, so the function value is unknown and both call counts are
  // 0; the heading names FIX as the last command to change the state.
  EXPECT_NE(text.find(" FCN= unknown        FROM FIX       STATUS=RESET           0 CALLS           0 TOTAL"),
            std::string::npos);
  EXPECT_NE(text.find("  EXT PARAMETER               CURRENT GUESS      PHYSICAL LIMITS       "),
            std::string::npos);
}

TEST(MinimiserPrintout, ErrorDefinitionOtherThanOneIsShownUnderTheTable) {
  PrintCapture capture;
  TMinuit minuit;
  minuit.SetPrintLevel(-1);
  defineProblem(minuit, problemByKey("P3"));
  // Attached only after the problem is defined, so the capture holds just the output of the two
  // commands below. SHOW prints its table even at level -1.
  minuit.SetPrintStream(capture.stream());
  minuit.Command("SET ERR 4");
  minuit.Command("SHOW PARAMETERS");
  // The closing newline makes sure that the number ends after the 4.
  EXPECT_NE(capture.text().find("                               ERR DEF= 4\n"), std::string::npos);
}

}  // namespace
}  // namespace kestor::test
