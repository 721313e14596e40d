// A preview run with -f: a figure of each spectrum's start model with its residuals, and every other
// file as the same preview writes it without -f.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "test_support.h"

namespace kestor {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runKestor;
using test::TempDir;

std::map<std::string, std::string> filesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = test::withoutCreationDate(readFile(entry.path()));
  }
  return files;
}

TEST(PreviewFigure, ShowsTheStartModelAndChangesNoOtherFile) {
  TempDir plain, withFigures;
  test::copyExample(plain, "two-spectra");
  test::copyExample(withFigures, "two-spectra");
  const auto a = runKestor(plain.path(), "-1 -b");
  ASSERT_EQ(a.exitStatus, 0) << a.errors;
  const auto b = runKestor(withFigures.path(), "-1 -b -f");
  ASSERT_EQ(b.exitStatus, 0) << b.errors;
  std::map<std::string, std::string> figures = filesIn(withFigures.path());
  for (const char* name : {"kestor.figure-1.png", "kestor.figure-1.pdf", "kestor.figure-2.png", "kestor.figure-2.pdf"}) {
    ASSERT_TRUE(figures.count(name)) << name;
    EXPECT_GT(figures[name].size(), 10000u) << name;
    figures.erase(name);
  }
  EXPECT_EQ(figures, filesIn(plain.path()));
  EXPECT_EQ(b.output, a.output);
}

}  // namespace
}  // namespace kestor
