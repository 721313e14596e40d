// -p NAME names every output of a run NAME.* and changes nothing else: the same files, byte for
// byte, as kestor.*, the member copies of a list sequence and its table included.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "test_support.h"

namespace kestor {
namespace {

namespace fs = std::filesystem;
using test::withoutCreationDate;

// Every file the run added below `directory`, by its relative name with `stem` written as kestor.
std::map<std::string, std::string> outputsOf(const fs::path& directory, const std::string& stem) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), directory).string();
    if (name.rfind(".std", 0) == 0) continue;  // the harness's own capture files
    if (name.rfind(stem + ".", 0) == 0 || name.rfind(stem + "-", 0) == 0) name = "kestor" + name.substr(stem.size());
    files[name] = withoutCreationDate(test::readFile(entry.path()));
  }
  return files;
}

std::map<std::string, std::string> run(const std::string& example, const std::string& options, const std::string& stem) {
  test::TempDir dir;
  fs::copy(test::sourcePath("examples/" + example), dir.path(), fs::copy_options::recursive);
  const test::CommandResult result = test::runKestor(dir.path(), "-b " + options, "3\n");
  EXPECT_EQ(result.exitStatus, 0) << example << " " << options << "\n" << result.errors;
  return outputsOf(dir.path(), stem);
}

TEST(OutputStem, ANameGivenByMinusPNamesEveryOutputAndChangesNoByte) {
  for (const char* example : {"two-spectra", "list", "sessions"}) {
    const std::map<std::string, std::string> plain = run(example, "", "kestor");
    const std::map<std::string, std::string> named = run(example, "-p sample_A-1", "sample_A-1");
    ASSERT_EQ(named.size(), plain.size()) << example;
    for (const auto& [name, bytes] : plain) {
      ASSERT_TRUE(named.contains(name)) << example << ": " << name;
      EXPECT_TRUE(named.at(name) == bytes) << example << ": " << name << " differs";
    }
  }
  // Pictures, curves, JSON and CSV are among them; -o still names the results file alone.
  test::TempDir dir;
  fs::copy(test::sourcePath("examples/two-spectra"), dir.path(), fs::copy_options::recursive);
  ASSERT_EQ(test::runKestor(dir.path(), "-b -p s -o fit.res").exitStatus, 0);
  for (const char* name : {"fit.res", "s.cnt", "s.p1", "s.p2", "s.json", "s.csv", "s.cfit-1.png", "s.RF-2.pdf"}) {
    EXPECT_TRUE(fs::exists(dir / name)) << name;
  }
  EXPECT_FALSE(fs::exists(dir / "s.res"));
  EXPECT_FALSE(fs::exists(dir / "kestor.cnt"));
}

}  // namespace
}  // namespace kestor
