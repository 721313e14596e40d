// Outputs of every kind: links are followed (the link stays), a replaced file keeps its mode, a
// file the user may not write is refused, devices and pipes are written directly, the control
// file may come from a pipe, and a full disk changes no earlier file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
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
using test::writeFile;

const std::string fixture = "tests/app/data/two_spectra/";

void copyFixture(const TempDir& dir) {
  for (const char* name : {"kestor.ini", "a.dat", "b.dat"}) fs::copy_file(test::sourcePath(fixture + name), dir / name);
}

// The output of a shell command run in `dir`, with the program's path for "kestor".
test::CommandResult shell(const TempDir& dir, const std::string& command) {
  const std::string script = "cd '" + dir.path().string() + "' && export QT_QPA_PLATFORM=offscreen && " + command;
  const int status = std::system(script.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", ""};
}

std::string kestor() { return std::string("'") + KESTOR_BINARY + "'"; }

TEST(OutputLinks, ALinkStaysAndTheFileItLeadsToIsWrittenWithItsMode) {
  TempDir dir;
  copyFixture(dir);
  fs::create_directory(dir / "kept");
  writeFile(dir / "kept/real.res", "previous");
  ASSERT_EQ(chmod((dir / "kept/real.res").c_str(), 0640), 0);
  fs::create_symlink("kept/real.res", dir / "kestor.res");
  fs::create_symlink("kept/new.cnt", dir / "kestor.cnt");  // dangling: the file is made there
  const test::CommandResult run = runKestor(dir.path(), "-b");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_TRUE(fs::is_symlink(dir / "kestor.res"));
  EXPECT_TRUE(fs::is_symlink(dir / "kestor.cnt"));
  EXPECT_NE(readFile(dir / "kept/real.res"), "previous");
  EXPECT_TRUE(readFile(dir / "kept/new.cnt").starts_with("#"));
  EXPECT_EQ(fs::status(dir / "kept/real.res").permissions(), fs::perms(0640));
}

// Replacing the file would succeed in a writable folder; writing into it would not.
TEST(OutputLinks, AnOutputTheUserMayNotWriteIsRefused) {
  TempDir dir;
  copyFixture(dir);
  writeFile(dir / "kestor.res", "previous");
  ASSERT_EQ(chmod((dir / "kestor.res").c_str(), 0444), 0);
  // As root every file is writable: the run is made as nobody, in a folder nobody owns.
  std::string as;
  if (geteuid() == 0) {
    if (std::system("command -v setpriv > /dev/null") != 0) GTEST_SKIP() << "no setpriv to run as another user";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's suppression files may be out of that user's reach.
    GTEST_SKIP() << "run as another user only without a sanitizer";
#endif
    for (const auto& entry : fs::directory_iterator(dir.path())) ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  // Without pictures: the picture library in the build folder may be out of that user's reach.
  const test::CommandResult run = shell(dir, as + kestor() + " -b -n > out 2> errors");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(readFile(dir / "errors"), "kestor: cannot open results file 'kestor.res': Permission denied\n");
  EXPECT_EQ(readFile(dir / "kestor.res"), "previous");
  EXPECT_FALSE(fs::exists(dir / "kestor.cnt"));
}

TEST(OutputDevices, DevicesAndPipesAreWrittenDirectly) {
  TempDir dir;
  copyFixture(dir);
  ASSERT_EQ(runKestor(dir.path(), "-b -o plain.res").exitStatus, 0);
  const std::string results = readFile(dir / "plain.res");

  EXPECT_EQ(runKestor(dir.path(), "-b -o /dev/null").exitStatus, 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // Through a pipe: the results come whole among the console's lines.
  ASSERT_EQ(shell(dir, kestor() + " -b -o /dev/stdout 2> errors | cat > piped").exitStatus, 0);
  EXPECT_NE(readFile(dir / "piped").find(results), std::string::npos);
  EXPECT_EQ(readFile(dir / "errors"), "");
}

TEST(ControlPipe, TheControlFileMayComeFromAPipe) {
  TempDir dir;
  copyFixture(dir);
  ASSERT_EQ(runKestor(dir.path(), "-b").exitStatus, 0);
  const std::string curve = readFile(dir / "kestor.p1");
  fs::remove(dir / "kestor.p1");
  ASSERT_EQ(shell(dir, "cat kestor.ini | " + kestor() + " -b -i /dev/stdin > out 2> errors").exitStatus, 0);
  EXPECT_EQ(readFile(dir / "errors"), "");
  EXPECT_EQ(readFile(dir / "kestor.p1"), curve);
  // Read to its end, within the limit of any input file.
  EXPECT_EQ(shell(dir, "head -c 300000000 /dev/zero | " + kestor() + " -b -i /dev/stdin > out 2> errors").exitStatus, 1);
  EXPECT_TRUE(readFile(dir / "errors").starts_with("kestor: control file '/dev/stdin' holds ")) << readFile(dir / "errors");
  EXPECT_NE(readFile(dir / "errors").find("more than the 268435456 an input file may hold"), std::string::npos);
}

// Every file a run would write is written under its temporary name first: a file too large for the
// limit (as on a full disk) changes none of the earlier ones, and all that failed are named on one line.
TEST(FileSizeLimit, ATooLargeFileChangesNoEarlierFile) {
  TempDir dir;
  copyFixture(dir);
  ASSERT_EQ(runKestor(dir.path(), "-b").exitStatus, 0);
  // Every earlier output marked, so that a file put in place would show.
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename();
    if (name.starts_with("kestor.") && name != "kestor.ini") writeFile(entry.path(), "previous " + name);
    before[name] = readFile(entry.path());
  }
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = 3000;  // the results file and every picture are larger
  setrlimit(RLIMIT_FSIZE, &limited);
  const test::CommandResult run = runKestor(dir.path(), "-b -j 4");
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(run.errors.starts_with("kestor: cannot write ")) << run.errors;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  for (const char* named : {"results file 'kestor.res': File too large", "picture file 'kestor.cfit-1.png': File too large"}) {
    EXPECT_NE(run.errors.find(named), std::string::npos) << named << "\n" << run.errors;
  }
  std::map<std::string, std::string> after;
  for (const auto& entry : fs::directory_iterator(dir.path())) after[entry.path().filename()] = readFile(entry.path());
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace kestor
