// The number of threads changes nothing the program writes: every bundled example gives the same
// files, byte for byte, on one thread and on eight.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>

#include <sys/resource.h>

#include "test_support.h"

namespace kestor {
namespace {

using test::readFile;
using test::runKestor;
using test::TempDir;
using test::withoutCreationDate;

// Every file below `directory` by its relative name, with its bytes.
std::map<std::string, std::string> filesBelow(const std::filesystem::path& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(entry.path(), directory).string();
    if (name.rfind(".std", 0) == 0) continue;  // the harness's own capture files
    files[name] = withoutCreationDate(readFile(entry.path()));
  }
  return files;
}

std::map<std::string, std::string> runExample(const std::string& example, const std::string& threads) {
  TempDir dir;
  std::filesystem::copy(test::sourcePath("examples/" + example), dir.path(),
                        std::filesystem::copy_options::recursive);
  // A list sequence asks for the fit number.
  // With the publication figures, so that they too are shown the same at any thread count.
  const test::CommandResult run = runKestor(dir.path(), "-b -f -j " + threads, "3\n");
  EXPECT_EQ(run.exitStatus, 0) << example << " -j " << threads << "\n" << run.errors;
  return filesBelow(dir.path());
}

class ThreadCount : public testing::TestWithParam<const char*> {};

TEST_P(ThreadCount, OneAndEightThreadsWriteTheSameFiles) {
  const std::map<std::string, std::string> one = runExample(GetParam(), "1");
  const std::map<std::string, std::string> eight = runExample(GetParam(), "8");
  ASSERT_EQ(one.size(), eight.size());
  for (const auto& [name, bytes] : one) {
    ASSERT_TRUE(eight.contains(name)) << name;
    EXPECT_TRUE(eight.at(name) == bytes) << name << " differs";
  }
  // Results, continuation, curves and pictures are all among them.
  EXPECT_TRUE(one.contains("kestor.res") && one.contains("kestor.cnt") && one.contains("kestor.p1") &&
              one.contains("kestor.cfit-1.png") && one.contains("kestor.figure-1.pdf"));
}

INSTANTIATE_TEST_SUITE_P(BundledExamples, ThreadCount,
                         testing::Values("two-spectra", "sessions", "list", "stm", "dtm", "multistart", "posterior",
                                         "dtm/two-defect-types"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '/' || c == '-') c = '_';
                           }
                           return name;
                         });

// The heaviest bundled case, run again and again at several thread counts: every byte the same,
// pictures included (a difference that shows once in many runs is caught here first).
TEST(ThreadCount, TheHeaviestExampleWritesTheSameBytesEveryTime) {
  const std::map<std::string, std::string> first = runExample("multistart", "1");
  ASSERT_TRUE(first.contains("kestor.cfit-1.png") && first.contains("kestor.cfit-1.pdf"));
  for (const char* threads : {"2", "3", "8", "8", "8", "5"}) {
    const std::map<std::string, std::string> again = runExample("multistart", threads);
    ASSERT_EQ(again.size(), first.size()) << threads;
    for (const auto& [name, bytes] : first) EXPECT_TRUE(again.at(name) == bytes) << name << " differs at -j " << threads;
  }
}

// A member that fails while later ones are being fitted beside it ends the run as on one thread:
// the members before it complete, nothing of it or after it, the same message and status.
TEST(ThreadCount, ASequenceStoppedByALaterMemberWritesTheSameFiles) {
  std::map<std::string, std::string> files[2];
  test::CommandResult runs[2];
  for (int i = 0; i < 2; ++i) {
    TempDir dir;
    std::filesystem::copy(test::sourcePath("examples/sessions"), dir.path());
    std::filesystem::remove(dir / "run3.dat");
    std::filesystem::create_directory(dir / "run3.dat");
    test::writeFile(dir / "run5.dat", readFile(dir / "run4.dat"));
    runs[i] = runKestor(dir.path(), i == 0 ? "-b -j 1" : "-b -j 8");
    files[i] = filesBelow(dir.path());
  }
  EXPECT_EQ(runs[0].exitStatus, 1);
  EXPECT_EQ(runs[0].errors, "kestor: sequence member 3: kestor.ini:3: cannot open spectrum file 'run3.dat': Is a directory\n");
  EXPECT_EQ(runs[1].exitStatus, runs[0].exitStatus);
  EXPECT_EQ(runs[1].errors, runs[0].errors);
  EXPECT_EQ(files[1], files[0]);
  EXPECT_EQ(std::count(files[0]["kestor.seq"].begin(), files[0]["kestor.seq"].end(), '\n'), 3);
}

// A picture that cannot be written (larger than the file size limit, which the program inherits)
// is named on the one line of the member's files and ends the run with status 1, whether it is
// encoded inside the save (one thread) or by an image worker; no file of the member is put in
// place, the earlier picture stays whole, and no temporary file is left.
TEST(ImageWorkers, APictureThatCannotBeWrittenIsNamedAndTheStatusIs1) {
  for (const char* threads : {"1", "8"}) {
    TempDir dir;
    std::filesystem::copy(test::sourcePath("examples/two-spectra"), dir.path());
    test::writeFile(dir / "kestor.cfit-1.png", "previous");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 120000;  // the fit pictures' PNG files are larger
    setrlimit(RLIMIT_FSIZE, &limited);
    const test::CommandResult run = runKestor(dir.path(), std::string("-b -j ") + threads);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(run.exitStatus, 1) << threads;
    EXPECT_EQ(run.errors,
              "kestor: cannot write picture file 'kestor.cfit-1.png': File too large; "
              "cannot write picture file 'kestor.cfit-2.png': File too large\n")
        << threads;
    EXPECT_EQ(readFile(dir / "kestor.cfit-1.png"), "previous") << threads;
    for (const char* file : {"kestor.cfit-2.pdf", "kestor.cres-2.png", "kestor.res", "kestor.cnt", "kestor.json"}) {
      EXPECT_FALSE(std::filesystem::exists(dir / file)) << threads << " " << file;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
  }
}

}  // namespace
}  // namespace kestor
