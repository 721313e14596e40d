/*
 * Checks how command-line words turn into run settings or into an error. Each test passes a word
 * list to parseCommandLine and compares the returned action, settings or exact error text, so a
 * reworded message fails here too. Accepted lines sit in one table that becomes a separate named
 * test per row; refused lines and the options -f, -n, -m, -p and -j have loops or tests of their
 * own. The tests share no changing state and can run in any order.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

namespace kestor {
namespace {

// One row of the table: the words given and the settings expected from them. Rows are filled by
// position, so a field that is moved or inserted shifts the meaning of every row below. The title
// also becomes part of the test's name.
struct CommandLineCase {
  const char* title;
  std::vector<std::string> arguments;
  std::string controlFile;
  std::string resultsFile;
  bool preview;
  bool batch;
};

// Must stay above the table: objects at namespace scope in one source file are initialised in
// order of definition, and a row copies this string while the table is built.
const std::string longName(300, 'n');

// A name that no option sets keeps its default, kestor.ini or kestor.res. A word holding a dash
// and the letter i or o takes the next word as its file, whatever else is in it: "x-iy", "a.ini"
// sets the control file, and "-io" sets both names at once. The flags -b and -j go first, so "-i",
// "-b", "-j", "2", "a.ini" is read as "-i", "a.ini" with batch on.
const std::vector<CommandLineCase> cases = {
    {"no arguments", {}, "kestor.ini", "kestor.res", false, false},
    {"preview alone", {"-1"}, "kestor.ini", "kestor.res", true, false},
    {"results file only", {"-o", "x.res"}, "kestor.ini", "x.res", false, false},
    {"preview with both pairs", {"-1", "-i", "a.ini", "-o", "b.res"}, "a.ini", "b.res", true, false},
    {"one word sets both names", {"-io", "f.txt"}, "f.txt", "f.txt", false, false},
    {"option letters inside a longer word", {"x-iy", "a.ini", "out-o", "b.res"}, "a.ini", "b.res",
     false, false},
    {"dash and letter may stand apart", {"o-", "b.res"}, "kestor.ini", "b.res", false, false},
    {"second pair overrides the first", {"-i", "a.ini", "-i", "b.ini"}, "b.ini", "kestor.res", false,
     false},
    {"atoi reads the leading integer", {"-1abc", "-i", "a.ini"}, "a.ini", "kestor.res", true, false},
    {"a first word that is not -1 stays a pair word", {"-i", "a.ini"}, "a.ini", "kestor.res", false,
     false},
    {"-b anywhere is taken out first", {"-i", "-b", "a.ini", "-b"}, "a.ini", "kestor.res", false, true},
    {"-b before the preview flag", {"-b", "-1", "-o", "b.res"}, "kestor.ini", "b.res", true, true},
    {"names of any length", {"-i", longName, "-o", longName + ".res"}, longName, longName + ".res",
     false, false},
    {"preview then one pair", {"-1", "-o", "b.res"}, "kestor.ini", "b.res", true, false},
    {"both names then the control file again", {"-io", "f.txt", "-i", "g.ini"}, "g.ini", "f.txt", false,
     false},
    {"a file name that starts with a dash", {"-i", "-x.ini", "-o", "-o"}, "-x.ini", "-o", false, false},
    {"-1 after an option is its file", {"-o", "-1"}, "kestor.ini", "-1", false, false},
    {"-b and -j are taken out between an option and its file", {"-i", "-b", "-j", "2", "a.ini"}, "a.ini",
     "kestor.res", false, true},
};

class CommandLineTable : public ::testing::TestWithParam<CommandLineCase> {};

// The checks are EXPECT, not ASSERT, so one run shows every setting that a row gets wrong.
TEST_P(CommandLineTable, FillsRunSettings) {
  const CommandLineCase& c = GetParam();
  const CommandLine parsed = parseCommandLine(c.arguments);
  EXPECT_EQ(parsed.action, CommandLineAction::Run);
  EXPECT_EQ(parsed.settings.controlFile, c.controlFile);
  EXPECT_EQ(parsed.settings.resultsFile, c.resultsFile);
  EXPECT_EQ(parsed.settings.preview, c.preview);
  EXPECT_EQ(parsed.settings.batch, c.batch);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique.
// Two titles that differ only in punctuation would therefore collide: "-b before" and "_b before"
// both give "_b_before".
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTable, ::testing::ValuesIn(cases),
                         [](const auto& info) {
                           std::string name;
                           for (char ch : std::string(info.param.title)) {
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char can hold for non-ASCII text.
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

// The first -f stands between -i and its file and the second at the end; both must vanish before
// pairing, or "-f" would become the control file.
TEST(CommandLine, FiguresStandForThemselvesAnywhere) {
  EXPECT_FALSE(parseCommandLine(std::vector<std::string>{}).settings.figures);
  const CommandLine parsed = parseCommandLine({"-i", "-f", "a.ini", "-f"});
  // Stops here when parsing failed, and prints the parser's own message as the reason.
  ASSERT_EQ(parsed.action, CommandLineAction::Run) << parsed.error;
  EXPECT_TRUE(parsed.settings.figures);
  EXPECT_EQ(parsed.settings.controlFile, "a.ini");
}

TEST(CommandLine, NoPicturesStandsForItselfAnywhere) {
  EXPECT_FALSE(parseCommandLine(std::vector<std::string>{"-b"}).settings.noPictures);
  // With both -n taken out, "-1", "-i", "a.ini" remain, so -1 is still the first word and counts
  // as the preview flag.
  const CommandLine parsed = parseCommandLine(std::vector<std::string>{"-1", "-i", "-n", "a.ini", "-n"});
  ASSERT_EQ(parsed.action, CommandLineAction::Run) << parsed.error;
  EXPECT_TRUE(parsed.settings.noPictures);
  EXPECT_TRUE(parsed.settings.preview);
  EXPECT_EQ(parsed.settings.controlFile, "a.ini");
  // A word that only holds the letter is no option: it is a pair word without its letters.
  EXPECT_EQ(parseCommandLine(std::vector<std::string>{"-nx"}).action, CommandLineAction::UsageError);
}

TEST(CommandLine, OneFilePerKindStandsForItselfAnywhere) {
  EXPECT_FALSE(parseCommandLine(std::vector<std::string>{"-b"}).settings.oneFilePerKind);
  const CommandLine parsed = parseCommandLine(std::vector<std::string>{"-1", "-i", "-m", "a.ini", "-p", "x"});
  ASSERT_EQ(parsed.action, CommandLineAction::Run) << parsed.error;
  EXPECT_TRUE(parsed.settings.oneFilePerKind);
  EXPECT_TRUE(parsed.settings.preview);
  EXPECT_EQ(parsed.settings.controlFile, "a.ini");
  // There is no -o here, so the results file takes its name from -p: "x" gives "x.res".
  EXPECT_EQ(parsed.settings.resultsFile, "x.res");
  EXPECT_EQ(parseCommandLine(std::vector<std::string>{"-mx"}).action, CommandLineAction::UsageError);
}

// Every word the parser would otherwise drop unread is an error naming it.
TEST(CommandLine, WordsThatAreNeitherOptionsNorTheirFilesAreUsageErrors) {
  // This local table hides the namespace-scope one of the same name. It marks the limits of what
  // the other accepts: "-1" counts only as the first word left, and "-10" is refused although
  // "-1abc" passes, because its leading integer is not -1. The twenty-digit number, too large for
  // an int, must also come back as an unknown option.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"other.ini"}, "unexpected argument 'other.ini'"},
      {{"-b", "other.ini"}, "unexpected argument 'other.ini'"},
      {{"-1", "other.ini"}, "unexpected argument 'other.ini'"},
      {{"0", "-i", "a.ini"}, "unexpected argument '0'"},
      {{"-i", "a.ini", "b.ini"}, "unexpected argument 'b.ini'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-x", "a.ini", "-o", "b.res"}, "unknown option '-x'"},
      {{"-10", "-i", "a.ini"}, "unknown option '-10'"},
      {{"-99999999999999999999", "-i", "a.ini"}, "unknown option '-99999999999999999999'"},
      {{"-i", "a.ini", "-1"}, "unknown option '-1'"},
      {{"-bx"}, "unknown option '-bx'"},
      {{"-i"}, "option '-i' needs a file name"},
      {{"-1", "-io"}, "option '-io' needs a file name"},
      {{"-i", "a.ini", "-o"}, "option '-o' needs a file name"},
      {{"-i", "-b"}, "option '-i' needs a file name"},  // -b stands for itself wherever it stands
      {{"-i", "a.ini", "-o", "b.res", "-i", "c.ini"},
       "unexpected argument '-i': -i and -o are taken twice at most"},
      {{"-1", "-o", "b.res", "-i", "a.ini", "-o", "c.res"},
       "unexpected argument '-o': -i and -o are taken twice at most"},
  };
  for (const auto& c : cases) {
    const CommandLine parsed = parseCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, CommandLineAction::UsageError) << c.error;
    EXPECT_EQ(parsed.error, c.error);
  }
}

// A count of 0 means that no -j was given. In the last row both -j pairs are removed, which leaves
// "-1" in first place, and the later count, 5, wins over 2.
TEST(CommandLine, ThreadsAreTakenOutWherever) {
  struct Case {
    std::vector<std::string> arguments;
    int threads;
    std::string controlFile;
    bool preview;
  };
  for (const Case& c : std::vector<Case>{
           {{}, 0, "kestor.ini", false},
           {{"-j", "8"}, 8, "kestor.ini", false},
           {{"-j3", "-i", "a.ini"}, 3, "a.ini", false},
           {{"-1", "-j", "1", "-i", "a.ini"}, 1, "a.ini", true},
           {{"-j", "2", "-1", "-i", "a.ini", "-j", "5"}, 5, "a.ini", true},
       }) {
    const CommandLine parsed = parseCommandLine(c.arguments);
    EXPECT_EQ(parsed.settings.threads, c.threads);
    EXPECT_EQ(parsed.settings.controlFile, c.controlFile);
    EXPECT_EQ(parsed.settings.preview, c.preview);
  }
}

// The word after -j is taken as its value even when it starts with a dash, as "-3" shows. The
// whole word must be a number, so "2x" fails rather than giving 2. A missing value is reported as
// an empty one.
TEST(CommandLine, ABadThreadCountIsAUsageError) {
  struct Case {
    std::vector<std::string> arguments;
    std::string found;
  };
  for (const Case& c : std::vector<Case>{{{"-j"}, ""}, {{"-j", "0"}, "0"}, {{"-j", "four"}, "four"},
                                         {{"-j", "2x"}, "2x"}, {{"-j", "-3"}, "-3"}, {{"-j99999"}, "99999"}}) {
    const CommandLine parsed = parseCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, CommandLineAction::UsageError) << c.found;
    EXPECT_EQ(parsed.error, "option -j: expected a number of threads from 1 to 1024, found '" + c.found + "'");
  }
  // The number depends on the machine, so only its lower bound can be checked.
  EXPECT_GE(availableCores(), 1);
}

// -p names the outputs; the results file follows unless -o names it, wherever -o stands.
TEST(CommandLine, OutputNameSetsTheStemAndTheResultsFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::string stem;
    std::string resultsFile;
  };
  // The two rows with both -o and -p differ only in order and must agree: the stem is "s" and the
  // results file stays "x.res". When -p is repeated, the last one counts.
  for (const Case& c : std::vector<Case>{{{}, "kestor", "kestor.res"},
                                         {{"-p", "sampleA"}, "sampleA", "sampleA.res"},
                                         {{"-p", "run_12.5keV-b"}, "run_12.5keV-b", "run_12.5keV-b.res"},
                                         {{"-o", "x.res", "-p", "s"}, "s", "x.res"},
                                         {{"-p", "s", "-o", "x.res"}, "s", "x.res"},
                                         {{"-p", "a", "-p", "b"}, "b", "b.res"}}) {
    const CommandLine parsed = parseCommandLine(c.arguments);
    ASSERT_EQ(parsed.action, CommandLineAction::Run) << c.stem << ": " << parsed.error;
    EXPECT_EQ(parsed.settings.outputStem, c.stem);
    EXPECT_EQ(parsed.settings.resultsFile, c.resultsFile) << c.stem;
  }
  // Names that would leave the folder, hide the files or read as an option are refused.
  for (const std::string name : {"", "a/b", "../x", ".hidden", "-x", "a b", "sp\u00e4"}) {
    const CommandLine parsed = parseCommandLine({"-p", name});
    EXPECT_EQ(parsed.action, CommandLineAction::UsageError) << name;
    EXPECT_EQ(parsed.error, "option -p: expected a name for the outputs of letters, digits, '.', '_' and '-', not "
                            "beginning with '.' or '-', found '" + name + "'");
  }
  // A -p with no word after it has its own message, unlike an empty name, which is quoted back as
  // ''.
  const CommandLine missing = parseCommandLine({"-i", "a.ini", "-p"});
  EXPECT_EQ(missing.action, CommandLineAction::UsageError);
  EXPECT_EQ(missing.error, "option -p needs a name for the outputs");
}

TEST(CommandLine, HelpAndVersionWinWherever) {
  EXPECT_EQ(parseCommandLine({"-h"}).action, CommandLineAction::ShowHelp);
  EXPECT_EQ(parseCommandLine({"-i", "a.ini", "--help"}).action, CommandLineAction::ShowHelp);
  EXPECT_EQ(parseCommandLine({"-1", "--version"}).action, CommandLineAction::ShowVersion);
  // The one-dash spellings too; "-version" would otherwise be a pair word by its letters.
  EXPECT_EQ(parseCommandLine({"-help"}).action, CommandLineAction::ShowHelp);
  EXPECT_EQ(parseCommandLine({"-version"}).action, CommandLineAction::ShowVersion);
  EXPECT_EQ(parseCommandLine({"-i", "a.ini", "-version"}).action, CommandLineAction::ShowVersion);
  // Compares the characters, not the pointers, and so pins the version text exactly.
  EXPECT_STREQ(versionLine(), "Program kestor version 1.0 (27.10.2019)");
}

TEST(CommandLine, OtherWordsWithTwoDashesAreUsageErrors) {
  // "--io" holds both option letters and still must not be read as a pair word, and a bare "--"
  // does not end the options. The error names the dashed word, not the "b.res" after it.
  for (const char* word : {"--config", "--io", "--"}) {
    const CommandLine parsed = parseCommandLine({"-i", "a.ini", word, "b.res"});
    EXPECT_EQ(parsed.action, CommandLineAction::UsageError) << word;
    EXPECT_EQ(parsed.error, std::string("unknown option '") + word + "'");
  }
  // The help still wins.
  EXPECT_EQ(parseCommandLine({"--config", "--help"}).action, CommandLineAction::UsageError);
}

// If argv[0] were kept, "kestor" would stand as the first word and be refused, as "other.ini" is
// above.
TEST(CommandLine, ArgvFormSkipsTheProgramName) {
  const char* argv[] = {"kestor", "-o", "x.res"};
  const CommandLine parsed = parseCommandLine(3, argv);
  EXPECT_EQ(parsed.settings.resultsFile, "x.res");
  EXPECT_EQ(parsed.settings.controlFile, "kestor.ini");
}

}  // namespace
}  // namespace kestor
