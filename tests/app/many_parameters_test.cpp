// Fits beyond fifty parameters: 32 spectra, each with its own background, T0 and resolution width.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace kestor {
namespace {

using test::readFile;
using test::TempDir;

// The control file of the fit; as truth, the start values are the true ones.
std::string controlFile(bool truth) {
  // Built by appending: GCC 12 warns falsely on long chains of string additions.
  std::string text = "#32 spectra\n32,0\n";
  for (int s = 0; s < 32; ++s) {
    text += 's';
    text += std::to_string(s);
    text += ".dat\n";
  }
  text += "120\n";
  for (int s = 0; s < 32; ++s) text += "5,115\n";
  text += "#calibration (ns)\n0.02500000\n#parameters\n#bcg\n";
  text += truth ? "1 bcg 20 1.0 0 0 0\n3 T0 30 0.1 0 0 0\n" : "1 bcg -20 1.0 0 0 0\n3 T0 -1 0.1 0 0 0\n";
  text += "#RF\n3\n1\n5 RFmu1 0.0 0.0 0 0 1\n6 RFw1 0.250 0.005 0.1 0.5 0\n"
         "#inverse spectrum\n7 I_inv 0.0 0.0 0 0 1\n#source\n1,0\n8 Is 8.0 0.0 0 0 1\n"
         "9 taus1 0.385 0.0 0 0 1\n#sample\n0\n2,0\n10 tau1 0.150 0.005 0.05 0.5 1\n"
         "11 I1 70.0 1.0 0 100 1\n12 tau2 0.400 0.01 0.2 1.0 1\n#commands\nMIGRAD\nHESSE\n";
  return text;
}

TEST(ManyParameters, ThirtyTwoSpectraWithTheirOwnBackgroundT0AndWidthFit) {
  TempDir dir;
  test::writeFile(dir / "truth.ini", controlFile(true));
  ASSERT_EQ(test::runGenerator(dir.path(), "truth.ini --counts 100000").exitStatus, 0);
  test::writeFile(dir / "kestor.ini", controlFile(false));
  const test::CommandResult run = test::runKestor(dir.path(), "-b");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  // 32 x 3 own parameters and 7 common ones; 99 free.
  EXPECT_NE(run.output.find("EXTERNAL ERROR MATRIX.    NDIM= 103    NPAR= 99    ERR DEF=1"), std::string::npos);
  // Three-digit parameter numbers keep the columns of two-digit ones.
  EXPECT_NE(run.output.find("\n  99  Is           8.00000e+00   constant   \n"
                            " 100  taus1        3.85000e-01   constant   \n"),
            std::string::npos);
  const std::string results = readFile(dir / "kestor.res");
  EXPECT_NE(results.find("RFw1(32)"), std::string::npos);
  EXPECT_NE(readFile(dir / "kestor.cnt").find("\n103 tau2 "), std::string::npos);
}

}  // namespace
}  // namespace kestor
