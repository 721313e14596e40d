// The program as a whole, run in a fresh directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace kestor {
namespace {

using test::readFile;
using test::runKestor;
using test::TempDir;
using test::writeFile;

// Runs the built program on a small fixture of two spectra and compares its exit status, its
// console and error text and the files it leaves with what is expected. A test works in its own
// TempDir, changes the control file or the data where its case needs it, calls runKestor and then
// reads the files back. Good runs are held against golden texts, mostly as prefixes through
// startsWith. Malformed ones are rows of a table, which one parameterised test plays one by one.
const std::string fixture = "tests/app/data/two_spectra/";

// The target directory must not hold these files yet: copy_file throws when its target exists,
// which is why the tests copy first and edit afterwards.
void copyFixture(const TempDir& dir) {
  for (const char* name : {"kestor.ini", "a.dat", "b.dat"}) {
    std::filesystem::copy_file(test::sourcePath(fixture + name), dir / name);
  }
}

// A text shorter than `start` gives false: compare cuts the range at the end of the text, and the
// shorter piece is then unequal.
bool startsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

TEST(Run, TwoSpectraEchoMatchesTheGoldenTexts) {
  TempDir dir;
  copyFixture(dir);
  const test::CommandResult run = runKestor(dir.path(), "-b");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const std::string console = readFile(test::sourcePath(fixture + "console.golden"));
  // The golden texts are compared as beginnings, so what the program writes after them is left
  // open; of the console's remainder only the closing line is checked.
  EXPECT_TRUE(startsWith(run.output, console)) << run.output;
  EXPECT_TRUE(run.output.ends_with("\nDe-allocation of arrays .....finished\n")) << run.output;
  EXPECT_TRUE(startsWith(readFile(dir / "kestor.res"),
                         readFile(test::sourcePath(fixture + "results.golden"))))
      << readFile(dir / "kestor.res");
  EXPECT_TRUE(startsWith(readFile(dir / "kestor.cnt"),
                         readFile(test::sourcePath(fixture + "continuation.golden"))))
      << readFile(dir / "kestor.cnt");
}

TEST(Run, OptionsNameTheFilesAndTheContinuationFileStaysFixed) {
  TempDir dir;
  copyFixture(dir);
  std::filesystem::rename(dir / "kestor.ini", dir / "a.ini");
  const test::CommandResult run = runKestor(dir.path(), "-1 -i a.ini -o b.res -b");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_NE(run.output.find("input file: a.ini\noutput file: b.res\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir / "b.res"));
  EXPECT_FALSE(std::filesystem::exists(dir / "kestor.res"));
  // The continuation file keeps its name although both -i and -o were given; -o moves the results
  // file alone.
  EXPECT_TRUE(startsWith(readFile(dir / "kestor.cnt"), "#spectrum\n"));
}

TEST(Run, TheContinuationFileMayBeTheControlFile) {
  TempDir dir;
  copyFixture(dir);
  // Input and continuation output are now the same file. The run passes only if the control file's
  // contents are taken in before that name is written again; otherwise the golden text could not
  // come out.
  std::filesystem::rename(dir / "kestor.ini", dir / "kestor.cnt");
  const test::CommandResult run = runKestor(dir.path(), "-b -i kestor.cnt");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_TRUE(startsWith(readFile(dir / "kestor.cnt"),
                         readFile(test::sourcePath(fixture + "continuation.golden"))));
}

TEST(Run, PreviewRunEndsWithTheCommonParameters) {
  TempDir dir;
  copyFixture(dir);
  // The added command gives the preview something to leave out: the checks below want no MIGRAD on
  // the console and no curve file kestor.p1.
  writeFile(dir / "kestor.ini", readFile(dir / "kestor.ini") + "MIGRAD\n");
  const test::CommandResult run = runKestor(dir.path(), "-1 -b");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_TRUE(readFile(dir / "kestor.res")
                  .ends_with("common parameters: 5,6,7,8,\nnumber of common parameters: 4\n\n"))
      << readFile(dir / "kestor.res");
  // Compared whole, where the fitting runs above compare the same golden text only as a beginning:
  // a preview must add nothing after it.
  EXPECT_EQ(readFile(dir / "kestor.cnt"), readFile(test::sourcePath(fixture + "continuation.golden")));
  EXPECT_EQ(run.output.find("MIGRAD"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "kestor.p1"));
  EXPECT_TRUE(run.output.ends_with(
      "number of common parameters: 4\n\n\nDe-allocation of arrays .....finished\n"))
      << run.output;
}

// A sharing mode outside 1, 0 and -1 fits as 0 and is said with its line where the user looks:
// at once on standard error, then among the results file's and kestor.json's warnings.
TEST(Run, AnUnknownSharingModeIsSaidWithItsLine) {
  TempDir dir;
  copyFixture(dir);
  std::string control = readFile(dir / "kestor.ini");
  const std::string line = "8 tau1 0.3 0.01 0 0 1\n";
  // Without this check a changed fixture would make find return npos, and replace would throw
  // instead of failing with the control file's text.
  ASSERT_NE(control.find(line), std::string::npos);
  control.replace(control.find(line), line.size(), "8 tau1 0.3 0.01 0 0 5\n");
  writeFile(dir / "kestor.ini", control);
  const test::CommandResult run = runKestor(dir.path(), "-b -n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const std::string warning =
      "kestor.ini:24: sharing mode 5 of tau1 is read as 0 (one line, a parameter per spectrum); the modes are 1 "
      "(common), 0 and -1 (a line per spectrum)";
  // The whole of standard error is compared, so the warning must come exactly once and alone; the
  // two files below are only searched for it.
  EXPECT_EQ(run.errors, "kestor: warning: " + warning + "\n");
  EXPECT_NE(readFile(dir / "kestor.res").find("warning: " + warning + "\n"), std::string::npos);
  EXPECT_NE(readFile(dir / "kestor.json").find(warning), std::string::npos);
  EXPECT_NE(run.output.find("tau1(2)"), std::string::npos);  // a parameter per spectrum
}

TEST(Run, HelpAndVersion) {
  // The directory stays empty: both options must succeed without a control file, and the last
  // check shows that no continuation file was begun.
  TempDir dir;
  const test::CommandResult help = runKestor(dir.path(), "-h");
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_TRUE(startsWith(help.output, "usage: kestor"));
  const test::CommandResult version = runKestor(dir.path(), "--version");
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output, "Program kestor version 1.0 (27.10.2019)\n");
  // The one-dash spellings print the same.
  EXPECT_EQ(runKestor(dir.path(), "-help").output, help.output);
  const test::CommandResult oneDash = runKestor(dir.path(), "-version");
  EXPECT_EQ(oneDash.exitStatus, 0);
  EXPECT_EQ(oneDash.output, version.output);
  EXPECT_FALSE(std::filesystem::exists(dir / "kestor.cnt"));
}

// One row of the table of failing runs: what to change in the fixture, how to call the program and
// what it must say.
struct MalformedRun {
  // Becomes the test's name, so two titles must still differ once their punctuation and blanks
  // have turned into underscores.
  const char* title;
  // Files written over the fixture (an empty text removes the file), and the arguments.
  std::vector<std::pair<std::string, std::string>> files;
  std::string arguments;
  std::string message;  // standard error, without its line end
};

const std::string head = "h\n2,0\na.dat\nb.dat 32\n2,30\n3,29\n#cal\n0.05\n#parameters\n#bcg\n";
// The sections after the background and T0 lines: the whole control file is read before the spectra.
const std::string afterT0 = std::string(test::afterBackgroundAndT0) + "#commands\nMIGRAD\n";

// Channels count from 0, so 32 channels end at 31 and a fitted range of 2,32 is refused, while the
// fourth line of a spectrum file is channel 3. A negative bcg start value gives the width of a
// window: -30 covers 2 .. 31 in the first spectrum but 3 .. 32 in the second. A file that stops
// early is reported one line past its last: with the background line at 11, the missing T0 line is
// expected at 12.
const std::vector<MalformedRun> malformed = {
    {"no control file", {{"kestor.ini", ""}}, "-b",
     "kestor: cannot open control file 'kestor.ini': No such file or directory"},
    {"results file in a missing directory", {}, "-b -o none/x.res",
     "kestor: cannot open results file 'none/x.res': No such file or directory"},
    {"continuation file is a directory", {{"kestor.cnt/", ""}}, "-b",
     "kestor: cannot open continuation file 'kestor.cnt': Is a directory"},
    {"word for the number of spectra", {{"kestor.ini", "h\ntwo,0\n"}}, "-b",
     "kestor: kestor.ini:2: expected number of spectra, type of spectra (\"N,layout\"), found 'two,0'"},
    {"names missing", {{"kestor.ini", "h\n2,0\na.dat\n"}}, "-b",
     "kestor: kestor.ini:4: expected name of spectrum 2, found end of file"},
    {"channel count missing", {{"kestor.ini", "h\n2,0\na.dat b.dat\n"}}, "-b",
     "kestor: kestor.ini:4: expected total number of channels, found end of file"},
    {"fitted range past the last channel", {{"kestor.ini", "h\n1,0\na.dat\n32\n2,32\n"}}, "-b",
     "kestor: kestor.ini:5: fitted range 2,32 of spectrum 1 must lie within channels 1 .. 31"},
    {"calibration is a word", {{"kestor.ini", "h\n1,0\na.dat\n32\n2,30\n#cal\nfast\n"}}, "-b",
     "kestor: kestor.ini:7: expected calibration in ns per channel, found 'fast'"},
    {"spectrum file missing", {{"b.dat", ""}}, "-b",
     "kestor: kestor.ini:4: cannot open spectrum file 'b.dat': No such file or directory"},
    {"spectrum file too short", {{"b.dat", "1\n2\n3\n"}}, "-b",
     "kestor: spectrum file 'b.dat' holds 3 counts, the control file gives 32 channels"},
    {"unreadable count", {{"a.dat", "1\n2\n3\nlots\n"}}, "-b",
     "kestor: a.dat:4: expected count of channel 3 (an integer), found 'lots'"},
    {"background window past the last channel",
     {{"kestor.ini", head + "1 bcg -30 0.1 0 100 0\n2 T0 -1 0.01 0 32 0\n" + afterT0}}, "-b",
     // a.dat's window 2 .. 31 just fits; b.dat's range starts at 3
     "kestor: background estimate of spectrum 2 ('b.dat'): channels 3 .. 32 reach past the last "
     "channel 31"},
    {"T0 line missing", {{"kestor.ini", head + "1 bcg -4 0.1 0 100 0\n"}}, "-b",
     "kestor: kestor.ini:12: expected parameter line of T0 (number), found end of file"},
    {"sessions name without a star",
     {{"kestor.ini", "h\n2,0\ns*.dat b.dat\n32\n2,30\n3,29\n#cal\n0.05\n#parameters\n#bcg\n"
                     "1 bcg 10 0.1 0 100 1\n2 T0 10 0.01 0 32 1\n" + afterT0}},
     "-b",
     "kestor: spectrum name 'b.dat' has no '*': every spectrum of a sessions sequence needs one"},
};

class MalformedRunTable : public ::testing::TestWithParam<MalformedRun> {};

TEST_P(MalformedRunTable, StopsWithItsMessageAndStatus1) {
  const MalformedRun& c = GetParam();
  TempDir dir;
  copyFixture(dir);
  for (const auto& [name, text] : c.files) {
    // Tested before the empty text, because a directory's row has an empty text too and would
    // otherwise be taken as a file to remove.
    if (name.ends_with("/")) {
      std::filesystem::create_directory(dir / name);
    } else if (text.empty()) {
      std::filesystem::remove(dir / name);
    } else {
      writeFile(dir / name, text);
    }
  }
  const test::CommandResult run = runKestor(dir.path(), c.arguments);
  EXPECT_EQ(run.exitStatus, 1);
  // Equality, not a search: the message must be the only thing on standard error, so a second
  // complaint about the same fault fails the case.
  EXPECT_EQ(run.errors, c.message + "\n");
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique:
// "T0 line missing" becomes T0_line_missing.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedRunTable, ::testing::ValuesIn(malformed),
                         [](const auto& info) {
                           std::string name;
                           for (char ch : std::string(info.param.title)) {
                             // The cast is needed because isalnum is undefined for negative
                             // values, which a plain char may hold.
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace kestor
