// A run that fails changes no file that existed before it; outputs never overwrite inputs.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "input/memory_estimate.h"
#include "test_support.h"

namespace kestor {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runKestor;
using test::TempDir;
using test::writeFile;

// Runs kestor in temporary folders under conditions that must make it fail, then checks the exit
// status, the messages and the bytes left on disk. The table of cases and the command-line test
// both start from a folder holding a finished run, take a snapshot, run again and expect the same
// snapshot. The order matters: finished run first, then the damage the case asks for, then the
// snapshot, so that only the failing run can cause a difference. The full-disk test runs on a
// small file system of its own and compares just the files that were there before it was filled.
const std::string fixture = "tests/app/data/two_spectra/";

// Every file of a folder tree with its bytes (symbolic links, FIFOs and folders by kind).
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // Keyed by relative name, so two snapshots compare equal whatever order the folder is walked in.
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    // Asked first because is_regular_file follows links: a link to a.dat would otherwise be
    // recorded as the bytes of a.dat, and replacing the link by a plain copy would go unnoticed.
    if (entry.is_symlink()) {
      files[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[name] = readFile(entry.path());
    } else {
      // A FIFO is recorded by kind and never opened, since reading one without a writer would
      // block the test.
      files[name] = entry.is_directory() ? "folder" : "special file";
    }
  }
  return files;
}

// The fixture after one good run: its outputs are what a failing run must not touch.
void prepareFinishedRun(const TempDir& dir) {
  for (const char* name : {"kestor.ini", "a.dat", "b.dat"}) {
    fs::copy_file(test::sourcePath(fixture + name), dir / name);
  }
  const test::CommandResult first = runKestor(dir.path(), "-b");
  ASSERT_EQ(first.exitStatus, 0) << first.errors;
}

// Replaces the first occurrence of any piece of text, not just a whole line. The text must occur:
// otherwise find returns npos and replace throws std::out_of_range, so a case cannot quietly run
// on an unchanged file.
std::string withLine(const std::string& text, const std::string& line, const std::string& replacement) {
  std::string result = text;
  result.replace(result.find(line), line.size(), replacement);
  return result;
}

// One row of the table. The entries of files are applied in the order given; besides the forms
// listed below, "remove" deletes the file and "hardlink:<target>" makes a second name for an
// existing one.
struct FailingRun {
  const char* title;
  // Files written (an empty text: a folder; "fifo"/"link:<target>": those) and the arguments.
  std::vector<std::pair<std::string, std::string>> files;
  std::string arguments;
  std::string message;  // standard error, without its line end
};

// Reads the control file from the source tree, not from a test's folder, because it is called
// while the table below is being initialised, before any test runs. For the same reason fixture
// has to stay defined above that table.
std::string controlWith(const std::string& line, const std::string& replacement) {
  return withLine(readFile(test::sourcePath(fixture + "kestor.ini")), line, replacement);
}

const std::vector<FailingRun> failingRuns = {
    {"mistyped parameter line in the continuation file used as control file", {}, "-b -i kestor.cnt",
     "kestor: kestor.cnt:19: expected parameter line of RFmu1 (number), found 'x'"},
    {"spectra missing", {{"a.dat", "remove"}}, "-b",
     "kestor: kestor.ini:3: cannot open spectrum file 'a.dat': No such file or directory"},
    {"results file is a spectrum", {}, "-b -o a.dat",
     "kestor: results file 'a.dat' is the same file as spectrum file 'a.dat'"},
    {"results file is the control file", {}, "-b -o kestor.ini",
     "kestor: results file 'kestor.ini' is the same file as control file 'kestor.ini'"},
    {"one word names both files", {}, "-b -io kestor.ini",
     "kestor: results file 'kestor.ini' is the same file as control file 'kestor.ini'"},
    {"results file spelled otherwise", {{"sub", ""}}, "-b -o ./sub/../kestor.ini",
     "kestor: results file './sub/../kestor.ini' is the same file as control file 'kestor.ini'"},
    {"results file is the continuation file", {}, "-b -o kestor.cnt",
     "kestor: continuation file 'kestor.cnt' is the same file as results file 'kestor.cnt'"},
    {"spectrum named like the results file",
     {{"kestor.ini", controlWith("a.dat", "kestor.res")}}, "-b",
     "kestor: results file 'kestor.res' is the same file as spectrum file 'kestor.res'"},
    {"spectrum named like a curve file",
     {{"kestor.ini", controlWith("b.dat", "kestor.p1")}}, "-b",
     "kestor: curve file 'kestor.p1' is the same file as spectrum file 'kestor.p1'"},
    {"hard link of a spectrum as results file", {{"link.res", "hardlink:a.dat"}}, "-b -o link.res",
     "kestor: results file 'link.res' is the same file as spectrum file 'a.dat'"},
    {"FIFO as spectrum", {{"a.dat", "fifo"}}, "-b",
     "kestor: kestor.ini:3: cannot open spectrum file 'a.dat': not a regular file"},
    {"device as spectrum", {{"a.dat", "link:/dev/zero"}}, "-b",
     "kestor: kestor.ini:3: cannot open spectrum file 'a.dat': not a regular file"},
    {"folder as spectrum", {{"a.dat", ""}}, "-b",
     "kestor: kestor.ini:3: cannot open spectrum file 'a.dat': Is a directory"},
    {"full device as curve file", {{"kestor.p1", "link:/dev/full"}}, "-b",
     "kestor: cannot write curve file 'kestor.p1': No space left on device"},
    {"dangling link from the continuation file to the results file", {{"kestor.cnt", "link:new.res"}},
     "-b -o new.res", "kestor: continuation file 'kestor.cnt' is the same file as results file 'new.res'"},
    {"dangling links in a chain to a curve file", {{"kestor.p2", "link:sub/p2"}, {"sub", ""},
      {"sub/p2", "link:../kestor.new"}}, "-b -o kestor.new",
     "kestor: curve file 'kestor.p2' is the same file as results file 'kestor.new'"},
    {"link from the results file to a spectrum", {{"r.res", "link:a.dat"}}, "-b -o r.res",
     "kestor: results file 'r.res' is the same file as spectrum file 'a.dat'"},
    {"channel count in exponent form", {{"kestor.ini", controlWith("b.dat 32", "b.dat 1e3")}}, "-b",
     "kestor: kestor.ini:4: expected total number of channels, found '1e3'"},
    {"a billion channels", {{"kestor.ini", controlWith("b.dat 32", "b.dat 1000000000")}}, "-b",
     "kestor: kestor.ini:4: the number of channels must lie between 2 and " +
         std::to_string(channelValueCapacity() / 2) + " for 2 spectra, found 1000000000"},
    {"two billion Gaussians", {{"kestor.ini", controlWith("3 1\n", "3 2000000000\n")}}, "-b",
     "kestor: kestor.ini:14: the number of Gaussians 2000000000 needs more parameters than the 100000 "
     "the parameter table holds"},
    {"two spectra but one name", {{"kestor.ini", controlWith("b.dat 32", "32")}}, "-b",
     "kestor: kestor.ini:3: expected name of spectrum 2, found the number '32'"},
    {"fault in the command section",
     {{"kestor.ini", controlWith("#commands", "#commands\n" + std::string(51 * 7, 'M'))}}, "-b",
     "kestor: kestor.ini:26: command longer than 71 characters: '" + std::string(51 * 7, 'M') + "'"},
    {"misspelt command word", {{"kestor.ini", controlWith("#commands", "#commands\nMIGRAD\nMINSO")}}, "-b",
     "kestor: kestor.ini:27: unknown command 'MINSO' (did you mean MINOS?)"},
    {"command word of two commands", {{"kestor.ini", controlWith("#commands", "#commands\nmin")}}, "-b",
     "kestor: kestor.ini:26: ambiguous command 'min' (MINIMIZE or MINOS)"},
    {"results file in a missing folder", {}, "-b -o none/x.res",
     "kestor: cannot open results file 'none/x.res': No such file or directory"},
};

class FailingRunTable : public ::testing::TestWithParam<FailingRun> {};

// An empty files list still leaves the mistyped continuation file in place: it is the input of the
// first case and, for the others, one more old output that has to survive.
TEST_P(FailingRunTable, LeavesEveryExistingFileByteIdentical) {
  const FailingRun& c = GetParam();
  TempDir dir;
  prepareFinishedRun(dir);
  // The continuation file with a mistyped RF line: the case of a user restarting a fit.
  writeFile(dir / "kestor.cnt", withLine(readFile(dir / "kestor.cnt"), "5 RFmu1", "x RFmu1"));
  // Order counts in the chain case: the folder "sub" must exist before the link "sub/p2" is made
  // inside it.
  for (const auto& [name, text] : c.files) {
    const fs::path path = dir / name;
    if (text == "remove") {
      fs::remove(path);
    } else if (text.empty()) {
      // The name may belong to a spectrum file, which has to go before a folder can take its
      // place; removing a name that does not exist, such as "sub", is no error.
      fs::remove(path);
      fs::create_directory(path);
    } else if (text == "fifo") {
      fs::remove(path);
      // mkfifo refuses a name that exists, hence the removal before it.
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    } else if (text.starts_with("link:")) {
      fs::remove(path);
      // The target is stored as written and resolved from the link's own folder: "../kestor.new"
      // in sub/p2 leads to kestor.new in the test folder, which need not exist.
      fs::create_symlink(text.substr(5), path);
    } else if (text.starts_with("hardlink:")) {
      // Unlike a symbolic link's target, this one is taken from the test folder and must exist.
      // Nothing is removed first, so the new name must be unused.
      fs::create_hard_link(dir / text.substr(9), path);
    } else {
      writeFile(path, text);
    }
  }
  const std::map<std::string, std::string> before = snapshot(dir.path());
  const test::CommandResult run = runKestor(dir.path(), c.arguments);
  EXPECT_EQ(run.exitStatus, 1);
  // The whole of standard error is compared, so an additional warning fails the case too.
  EXPECT_EQ(run.errors, c.message + "\n");
  // Equality of the maps also catches files the run added, such as a fresh output or a leftover
  // temporary file.
  EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailingRunTable, ::testing::ValuesIn(failingRuns),
                         [](const auto& info) {
                           std::string name;
                           for (char ch : std::string(info.param.title)) {
                             // Test names may hold only letters, digits and underscores, so "a
                             // billion channels" becomes a_billion_channels; titles must still
                             // differ after this. The cast keeps negative char values away from
                             // isalnum, which is undefined for them.
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

// A word of the command line that is no option nor an option's file would leave the run on kestor.ini.
TEST(FailingRun, AnUnexpectedWordOfTheCommandLineTouchesNoFile) {
  TempDir dir;
  prepareFinishedRun(dir);
  // A valid control file, so the wording of the command line is the only reason to fail.
  writeFile(dir / "my.ini", readFile(dir / "kestor.ini"));
  // One snapshot serves the whole loop, because no run may change anything.
  const std::map<std::string, std::string> before = snapshot(dir.path());
  const std::pair<const char*, const char*> cases[] = {
      {"-b --config my.ini", "unknown option '--config'"},
      {"-b my.ini", "unexpected argument 'my.ini'"},
      {"-b -x my.ini", "unknown option '-x'"},
      {"-b -i", "option '-i' needs a file name"},
      {"-b -i my.ini -o a.res -o b.res", "unexpected argument '-o': -i and -o are taken twice at most"},
  };
  for (const auto& [arguments, message] : cases) {
    const test::CommandResult run = runKestor(dir.path(), arguments);
    EXPECT_EQ(run.exitStatus, 1) << arguments;
    // Only the beginning is compared; the usage text after it can change freely.
    EXPECT_TRUE(run.errors.starts_with(std::string("kestor: ") + message + "\nusage: kestor")) << run.errors;
    EXPECT_EQ(run.output, "") << arguments;
    EXPECT_EQ(snapshot(dir.path()), before) << arguments;
  }
}

// A small tmpfs, mounted where the test may mount one, filled before the run.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept at 64 KiB so that filling it takes one short write.
    if (::mount("kestor-test", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    mounted = true;
  }
  void TearDown() override {
    // TearDown runs even when SetUp skipped the test, so the flag keeps it from unmounting
    // something that was never mounted.
    if (mounted) ::umount(dir.path().c_str());
  }
  TempDir dir;
  bool mounted = false;
};

TEST_F(FullDisk, KeepsThePreviousOutputsWholeAndNamesEveryFile) {
  for (const char* name : {"kestor.ini", "a.dat", "b.dat"}) {
    fs::copy_file(test::sourcePath(fixture + name), dir / name);
  }
  // The JSON file and the members table are not among the old outputs, so the run meets both
  // situations: files to replace and files to create.
  for (const char* name : {"kestor.res", "kestor.cnt", "kestor.p1", "kestor.p2"}) {
    writeFile(dir / name, std::string("previous ") + name + "\n");
  }
  // Taken before the filler is written, which keeps the filler out of the comparison.
  const std::map<std::string, std::string> before = snapshot(dir.path());
  // Fill the disk; a filler of one block too many is cut short by the full disk itself.
  const fs::space_info space = fs::space(dir.path());
  writeFile(dir / "filler", std::string(space.available + 4096, 'x'));
  // With any space left some outputs could succeed, and the checks below would no longer test a
  // full disk.
  ASSERT_EQ(fs::space(dir.path()).available, 0u);

  // Standard error goes to a file off the full disk.
  TempDir elsewhere;
  // Stops at a failed cd, so kestor cannot run in the wrong folder. The offscreen platform lets Qt
  // start without a display.
  const std::string command = "cd '" + dir.path().string() + "' && QT_QPA_PLATFORM=offscreen '" +
                              KESTOR_BINARY + "' -b > /dev/null 2> '" + (elsewhere / "errors").string() + "'";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit status itself, so it has to be unpacked with
  // the macros.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const std::string errors = readFile(elsewhere / "errors");
  // Six names are expected from a single run: the first failed write must not keep the later files
  // from being tried and reported.
  for (const char* named : {"results file 'kestor.res'", "continuation file 'kestor.cnt'",
                            "curve file 'kestor.p1'", "curve file 'kestor.p2'",
                            "JSON results file 'kestor.json'", "members table file 'kestor.csv'"}) {
    EXPECT_NE(errors.find(std::string("cannot write ") + named + ": No space left on device"),
              std::string::npos)
        << named << "\n" << errors;
  }
  const std::map<std::string, std::string> after = snapshot(dir.path());
  for (const auto& [name, text] : before) {
    // Stops here with the name of a lost file, where at() below would throw instead.
    ASSERT_TRUE(after.count(name)) << name;
    EXPECT_EQ(after.at(name), text) << name;
  }
  EXPECT_TRUE(errors.ends_with("No space left on device\n")) << errors;
  // No temporary file is left behind.
  for (const auto& [name, text] : after) EXPECT_FALSE(name.starts_with(".")) << name;
}

}  // namespace
}  // namespace kestor
