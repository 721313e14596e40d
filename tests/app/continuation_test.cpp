// The continuation file of every bundled single-fit example restarts the fit where it ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace kestor {
namespace {

namespace fs = std::filesystem;

class ExampleContinuation : public ::testing::TestWithParam<const char*> {};

TEST_P(ExampleContinuation, ReadsBackToTheSameStartValues) {
  test::TempDir dir;
  const fs::path example = test::sourcePath(std::string("examples/") + GetParam());
  for (const fs::directory_entry& entry : fs::directory_iterator(example)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / entry.path().filename().string());
  }
  const test::CommandResult fit = test::runKestor(dir.path(), "-b");
  ASSERT_EQ(fit.exitStatus, 0) << fit.errors;
  // Without its commands the continuation file defines the parameters and fits nothing, so the
  // next continuation file shows the start values exactly as they were read.
  const std::string continuation = test::readFile(dir / "kestor.cnt");
  const std::size_t commands = continuation.find("#commands\n");
  ASSERT_NE(commands, std::string::npos);
  const std::string restart = continuation.substr(0, commands + 10);
  test::writeFile(dir / "restart.ini", restart);
  const test::CommandResult again = test::runKestor(dir.path(), "-b -i restart.ini -o restart.res");
  ASSERT_EQ(again.exitStatus, 0) << again.errors;
  EXPECT_EQ(test::readFile(dir / "kestor.cnt"), restart);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleContinuation,
                         ::testing::Values("two-spectra", "stm", "dtm", "dtm/two-defect-types"),
                         [](const auto& info) {
                           std::string name;
                           for (char ch : std::string(info.param)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace
}  // namespace kestor
