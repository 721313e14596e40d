// A run that is interrupted, killed, or started beside another one leaves one version of its
// files: every table at the same member, no temporary file, and the next run cleans up after a
// run that was killed outright.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace kestor {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

// The sessions example with `members` sessions (its five spectra over and over): long enough to
// be stopped after its first member, which takes a few milliseconds.
void prepareLongSessions(const TempDir& dir, int members) {
  fs::copy(test::sourcePath("examples/sessions"), dir.path());
  for (int member = 5; member < members; ++member) {
    fs::copy_file(dir / ("run" + std::to_string(member % 5) + ".dat"),
                  dir / ("run" + std::to_string(member) + ".dat"));
  }
}

// The program started in `directory` with its standard output and error in files there.
pid_t startKestor(const fs::path& directory, const std::vector<std::string>& arguments) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(KESTOR_BINARY)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(KESTOR_BINARY, argv.data());
    _exit(127);
  }
  return child;
}

// The exit status, or 128 + the signal that ended the process.
int waitFor(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool waitUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The file's text, empty while it does not exist.
std::string textOf(const fs::path& file) { return fs::exists(file) ? readFile(file) : ""; }

int countOf(const std::string& text, const std::string& word) {
  int count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

// The names of a folder's hidden files but the harness's capture files.
std::vector<std::string> hiddenFiles(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".") && name != ".stdout" && name != ".stderr") names.push_back(name);
  }
  return names;
}

// The members each table holds: results, JSON, CSV and the sessions table.
std::vector<int> membersInTables(const fs::path& folder) {
  const std::string seq = readFile(folder / "kestor.seq");
  const std::string csv = readFile(folder / "kestor.csv");
  return {countOf(readFile(folder / "kestor.res"), "Spectrum run"),
          countOf(readFile(folder / "kestor.json"), "\"member\":"),
          static_cast<int>(std::count(csv.begin(), csv.end(), '\n')) - 1,
          static_cast<int>(std::count(seq.begin(), seq.end(), '\n'))};
}

struct Interruption {
  int signal;
  const char* threads;
  const char* message;
};

class InterruptedRun : public ::testing::TestWithParam<Interruption> {};

// Stopped as soon as its first member is in place, wherever the signal finds it: every table holds
// the same members, no temporary file remains, and the status says which signal.
TEST_P(InterruptedRun, LeavesEveryTableAtOneMemberAndNoTemporaryFile) {
  const Interruption& c = GetParam();
  TempDir dir;
  prepareLongSessions(dir, 400);
  const pid_t run = startKestor(dir.path(), {"-b", "-j", c.threads});
  ASSERT_TRUE(waitUntil([&] { return fs::exists(dir / "kestor.seq"); }));
  kill(run, c.signal);
  EXPECT_EQ(waitFor(run), 128 + c.signal);
  EXPECT_EQ(readFile(dir / ".stderr"), c.message);
  const std::vector<int> members = membersInTables(dir.path());
  EXPECT_GE(members[0], 1);
  EXPECT_LT(members[0], 400);
  EXPECT_EQ(members, std::vector<int>(4, members[0]));
  EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun,
                         ::testing::Values(Interruption{SIGINT, "1", "kestor: interrupted by SIGINT\n"},
                                           Interruption{SIGTERM, "4", "kestor: interrupted by SIGTERM\n"}),
                         [](const auto& info) { return std::string(info.param.signal == SIGINT ? "Sigint" : "Sigterm"); });

// What a run killed outright leaves (its lock file, perhaps temporary files) the next run removes;
// a temporary file of a process that still runs stays.
TEST(KilledRun, TheNextRunRemovesWhatItLeft) {
  TempDir dir;
  prepareLongSessions(dir, 400);
  const pid_t killed = startKestor(dir.path(), {"-b", "-j", "4"});
  ASSERT_TRUE(waitUntil([&] { return fs::exists(dir / "kestor.seq"); }));
  kill(killed, SIGKILL);
  EXPECT_EQ(waitFor(killed), 128 + SIGKILL);
  // A temporary file named as one of a process that has ended, and one of this test, which runs.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitFor(ended);
  test::writeFile(dir / (".kestor.p1.kestor-" + std::to_string(ended) + "-a1B2c3"), "half");
  const std::string running = ".kestor.res.kestor-" + std::to_string(getpid()) + "-a1B2c3";
  test::writeFile(dir / running, "half");
  for (int member = 5; member < 400; ++member) fs::remove(dir / ("run" + std::to_string(member) + ".dat"));

  const test::CommandResult next = test::runKestor(dir.path(), "-b");
  EXPECT_EQ(next.exitStatus, 0) << next.errors;
  EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{running});
}

// A second run in the folder waits for the first, says so, and then runs: it writes nothing while
// it waits, and the sessions table keeps both runs' lines.
TEST(RunFolderLock, ASecondRunWaitsForTheFirst) {
  TempDir dir;
  fs::copy(test::sourcePath("examples/sessions"), dir.path());
  const int holder = open((dir / ".kestor.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  const pid_t waiting = startKestor(dir.path(), {"-b"});
  ASSERT_TRUE(waitUntil([&] { return textOf(dir / ".stderr").find("waiting") != std::string::npos; }));
  EXPECT_EQ(readFile(dir / ".stderr"), "kestor: another run is writing in this folder; waiting until it ends\n");
  EXPECT_FALSE(fs::exists(dir / "kestor.res"));
  close(holder);
  EXPECT_EQ(waitFor(waiting), 0);
  EXPECT_TRUE(fs::exists(dir / "kestor.res"));

  // Two runs started together: one after the other, both complete.
  const pid_t first = startKestor(dir.path(), {"-b"});
  const test::CommandResult second = test::runKestor(dir.path(), "-b");
  EXPECT_EQ(waitFor(first), 0);
  EXPECT_EQ(second.exitStatus, 0);
  const std::string seq = readFile(dir / "kestor.seq");
  EXPECT_EQ(std::count(seq.begin(), seq.end(), '\n'), 15);
  EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestor
