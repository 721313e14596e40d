// A file that grows member by member: whole after every call, and as before after a failed one.
#include "app/growing_output.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "test_support.h"

namespace kestor {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Checks a file that is extended by cutting its closing bytes and writing new text over them. The
// second argument of append is the number of bytes cut, and an empty return value means success.
TEST(GrowingOutput, ReplacesTheOldFileThenGrowsOverItsClosing) {
  TempDir dir;
  const std::string name = (dir / "run.json").string();
  writeFile(dir / "run.json", "an older run\n");
  GrowingOutput file(name, "JSON");
  ASSERT_EQ(file.append("[1]\n"), "");
  EXPECT_EQ(readFile(dir / "run.json"), "[1]\n");
  // Cuts "]\n" from "[1]\n" and leaves "[1,2]\n", again closed for the next call.
  ASSERT_EQ(file.append(",2]\n", 2), "");
  ASSERT_EQ(file.append(",3]\n", 2), "");
  EXPECT_EQ(readFile(dir / "run.json"), "[1,2,3]\n");
}

TEST(GrowingOutput, AFailedWriteLeavesWhatTheLastCallLeft) {
  TempDir dir;
  const std::string name = (dir / "run.csv").string();
  GrowingOutput file(name, "members table");
  ASSERT_EQ(file.append("head\nrow 1]\n"), "");
  // A file size limit makes the next write fail part way.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // The file holds 12 bytes; less 2, plus 42 new ones, it would need 52. Only the soft limit is
  // lowered, so it can be raised again.
  small.rlim_cur = 20;
  setrlimit(RLIMIT_FSIZE, &small);
  const std::string failure = file.append("\nrow 2 that does not fit in twenty bytes]\n", 2);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(failure.starts_with("cannot write members table file '" + name + "': ")) << failure;
  EXPECT_EQ(readFile(dir / "run.csv"), "head\nrow 1]\n");
  // Cutting the same 2 bytes still fits, so the failed call did not shift the place where writing
  // resumes.
  ASSERT_EQ(file.append(",row 2]\n", 2), "");
  EXPECT_EQ(readFile(dir / "run.csv"), "head\nrow 1,row 2]\n");
}

TEST(GrowingOutput, AMissingFolderIsNamed) {
  TempDir dir;
  GrowingOutput file((dir / "no" / "kestor.res").string(), "results");
  EXPECT_TRUE(file.append("x").starts_with("cannot write results file")) ;
  EXPECT_FALSE(file.placed());
}

}  // namespace
}  // namespace kestor
