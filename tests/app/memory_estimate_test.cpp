// A run too large for the memory it may use is refused from the head of its control file, at once,
// saying how much it needs and for what.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/memory_estimate.h"
#include "test_support.h"

namespace kestor {
namespace {

using test::readFile;
using test::TempDir;

TEST(MemoryEstimate, GrowsWithTheSpectraAndTheirChannels) {
  EXPECT_LT(estimatedRunBytes(1, 1024), 100ULL << 20);
  EXPECT_GT(estimatedRunBytes(100000, 41), 15000ULL << 20);
  EXPECT_GT(estimatedRunBytes(2, 2000000), estimatedRunBytes(2, 1000000));
}

TEST(MemoryEstimate, ARunThatCannotFitIsRefusedBeforeItReadsItsSpectra) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's runtime reserves more address space than the limit the test sets";
#endif
  TempDir dir;
  // 20000 spectra that do not exist: the run ends before it looks for them.
  // Built by appending: GCC 12 warns falsely on chains of string additions.
  std::string text = "#many spectra\n20000,0\n";
  for (int s = 0; s < 20000; ++s) {
    text += 's';
    text += std::to_string(s);
    text += ".dat\n";
  }
  text += "41\n";
  for (int s = 0; s < 20000; ++s) text += "1,40\n";
  text += "#calibration (ns)\n0.025\n#parameters\n#bcg\n1 bcg 20 1.0 0 0 1\n2 T0 10 0.1 0 0 1\n"
          "#RF\n3\n1\n3 RFmu1 0.0 0.0 0 0 1\n4 RFw1 0.250 0.005 0.1 0.5 1\n"
          "#inverse spectrum\n5 I_inv 0.0 0.0 0 0 1\n#source\n1,0\n6 Is 8.0 0.0 0 0 1\n"
          "7 taus1 0.385 0.0 0 0 1\n#sample\n0\n1,0\n8 tau1 0.150 0.005 0.05 0.5 1\n#commands\nMIGRAD\n";
  test::writeFile(dir / "kestor.ini", text);
  const auto start = std::chrono::steady_clock::now();
  const std::string command = "cd '" + dir.path().string() + "' && ulimit -v 2097152 && QT_QPA_PLATFORM=offscreen '" +
                              KESTOR_BINARY + "' -b -1 > out 2> errors";
  const int status = std::system(command.c_str());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(readFile(dir / "errors"),
            "kestor: the run needs about 3265 MB (20000 spectra of 41 channels: about 160 kB per spectrum for its "
            "canvases and pictures, 96 bytes per channel), more than the 2048 MB it may use\n");
  for (const char* output : {"kestor.res", "kestor.cnt", "kestor.json"}) EXPECT_FALSE(std::filesystem::exists(dir / output));
}

}  // namespace
}  // namespace kestor
