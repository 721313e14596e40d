// A preview run with -f: a figure of each spectrum's start model with its residuals, and every other
// file as the same preview writes it without -f.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "test_support.h"

namespace kestor {
namespace {

using test::runKestor;
using test::TempDir;

TEST(PreviewFigure, ShowsTheStartModelAndChangesNoOtherFile) {
  TempDir plain, withFigures;
  test::copyExample(plain, "two-spectra");
  test::copyExample(withFigures, "two-spectra");
  const auto a = runKestor(plain.path(), "-1 -b");
  ASSERT_EQ(a.exitStatus, 0) << a.errors;
  const auto b = runKestor(withFigures.path(), "-1 -b -f");
  ASSERT_EQ(b.exitStatus, 0) << b.errors;
  std::map<std::string, std::string> figures = test::filesBelow(withFigures.path());
  for (const char* name : {"kestor.figure-1.png", "kestor.figure-1.pdf", "kestor.figure-2.png", "kestor.figure-2.pdf"}) {
    ASSERT_TRUE(figures.count(name)) << name;
    EXPECT_GT(figures[name].size(), 10000u) << name;
    figures.erase(name);
  }
  EXPECT_EQ(figures, test::filesBelow(plain.path()));
  EXPECT_EQ(b.output, a.output);
}

}  // namespace
}  // namespace kestor
