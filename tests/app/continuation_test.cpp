// The continuation file of every bundled single-fit example restarts the fit where it ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test_support.h"

namespace kestor {
namespace {

namespace fs = std::filesystem;

// What scripts key on: the report names in kestor.json and the header of kestor.csv.
std::pair<std::vector<std::string>, std::string> namesForScripts(const fs::path& dir) {
  std::vector<std::string> names;
  const nlohmann::json document = nlohmann::json::parse(test::readFile(dir / "kestor.json"));
  for (const nlohmann::json& p : document["members"][0]["parameters"]) names.push_back(p["report_name"]);
  const std::string table = test::readFile(dir / "kestor.csv");
  return {names, table.substr(0, table.find('\n'))};
}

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
  const auto [names, header] = namesForScripts(dir.path());
  const test::CommandResult again = test::runKestor(dir.path(), "-b -i restart.ini -o restart.res");
  ASSERT_EQ(again.exitStatus, 0) << again.errors;
  EXPECT_EQ(test::readFile(dir / "kestor.cnt"), restart);
  // The continuation file names the parameters its own way; scripts see the same names.
  const auto [namesAgain, headerAgain] = namesForScripts(dir.path());
  EXPECT_FALSE(names.empty());
  EXPECT_EQ(namesAgain, names);
  EXPECT_EQ(headerAgain, header);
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
