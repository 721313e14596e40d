// -n: a run without pictures loads no toolkit and writes every other file as a run with them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "test_support.h"

namespace kestor {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runKestor;
using test::TempDir;

std::set<std::string> filesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

bool isPicture(const std::string& name) { return name.ends_with(".png") || name.ends_with(".pdf"); }

// The run with the dynamic loader's notes on standard error: the libraries it loaded.
test::CommandResult runListingLibraries(const fs::path& folder, const std::string& arguments,
                                        const std::string& input = "") {
  setenv("LD_DEBUG", "libs", 1);
  test::CommandResult run = runKestor(folder, arguments, input);
  unsetenv("LD_DEBUG");
  return run;
}

struct NoPicturesCase {
  const char* example;
  const char* input;  // the fit number of a List run
};

class NoPictures : public ::testing::TestWithParam<NoPicturesCase> {};

TEST_P(NoPictures, SameFilesButThePicturesAndNoToolkit) {
  TempDir with, without;
  for (const TempDir* dir : {&with, &without}) fs::copy(test::sourcePath(std::string("examples/") + GetParam().example), dir->path());
  const auto pictured = runListingLibraries(with.path(), "-b", GetParam().input);
  const auto plain = runListingLibraries(without.path(), "-n", GetParam().input);
  ASSERT_EQ(pictured.exitStatus, 0);
  ASSERT_EQ(plain.exitStatus, 0);
  // The check sees the toolkit where it is loaded.
  EXPECT_NE(pictured.errors.find("libQt5Core"), std::string::npos);
  EXPECT_EQ(plain.errors.find("libQt5"), std::string::npos);
  EXPECT_EQ(plain.errors.find("kestor_pictures"), std::string::npos);

  // The pictures of the run are missing; those the example brings stay.
  const std::set<std::string> brought = filesIn(test::sourcePath(std::string("examples/") + GetParam().example));
  std::set<std::string> expected;
  for (const std::string& name : filesIn(with.path())) {
    if (!isPicture(name) || brought.contains(name)) expected.insert(name);
  }
  EXPECT_EQ(filesIn(without.path()), expected);
  for (const std::string& name : expected) {
    if (fs::is_regular_file(with / name)) {
      EXPECT_EQ(readFile(without / name), readFile(with / name)) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, NoPictures,
                         ::testing::Values(NoPicturesCase{"two-spectra", ""}, NoPicturesCase{"list", "3\n"},
                                           NoPicturesCase{"sessions", ""}),
                         [](const auto& info) {
                           std::string name = info.param.example;
                           return name == "two-spectra" ? std::string("TwoSpectra") : name;
                         });

TEST(NoPictures, APreviewRunDrawsNothing) {
  TempDir dir;
  fs::copy(test::sourcePath("examples/two-spectra"), dir.path());
  const auto run = runKestor(dir.path(), "-1 -n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  for (const std::string& name : filesIn(dir.path())) EXPECT_TRUE(!name.starts_with("kestor.") || !isPicture(name)) << name;
  EXPECT_NE(readFile(dir / "kestor.res"), "");
}

}  // namespace
}  // namespace kestor
