// Sessions and List sequences run by the real program in a temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/output_copies.h"
#include "test_support.h"

namespace kestor {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runKestor;
using test::TempDir;
using test::writeFile;

// A small one-column spectrum: background plus one decay, 100 channels.
std::string spectrumText(double scale) {
  // Channels are 0.05 ns wide and the decay starts at channel 20: the midpoint of channel 19 lies
  // at 0.05 * 19.5 - 1.0 = -0.025 and holds the background of 5 alone, that of channel 20 at
  // +0.025.
  std::ostringstream text;
  for (int j = 0; j < 100; ++j) {
    const double t = 0.05 * (j + 0.5) - 1.0;
    // The cast cuts counts down to whole numbers, with no noise added, so equal scales give
    // identical files. At scale 100 channel 20 holds 5 + 100 * exp(-0.025 / 0.3) = 97.004, written
    // as 97.
    text << static_cast<int>(5 + (t > 0 ? scale * std::exp(-t / 0.3) : 0)) << "\n";
  }
  return text.str();
}

// A control file for `names` (one line); without commands the members run quickly.
std::string controlText(int spectra, const std::string& names, const std::string& commands = "") {
  std::ostringstream text;
  // With two spectra both name patterns stand on the single names line, separated by a blank.
  text << "#sequence test\n" << spectra << ",0\n" << names << "\n100\n";
  // The range line is repeated once per spectrum, so the number of lines must follow the count in
  // the header.
  for (int s = 0; s < spectra; ++s) text << "10,90\n";
  // The start values fit what spectrumText writes: 0.05 ns per channel, background 5, T0 at
  // channel 20 and a lifetime of 0.3. A change to one of the two functions needs the same change
  // in the other.
  text << "#calibration (ns)\n0.05\n#parameters\n#bcg\n"
       << "1 bcg 5.0 0.1 0 0 1\n2 T0 20.0 0.1 0 0 1\n"
       << "#RF\n3 1\n3 mu 0.0 0.0 0 0 1\n4 w 0.2 0.01 0 0 1\n"
       << "#inverse spectrum\n5 inv 0.0 0.0 0 0 1\n"
       << "#source\n0,0\n#sample\n0\n1,0\n6 tau1 0.3 0.01 0 0 1\n#commands\n" << commands;
  return text.str();
}

// Session file name such as s3.txt (built by appending: GCC 12 warns falsely on operator+ chains).
std::string numbered(const char* prefix, int j) {
  std::string name = prefix;
  name += std::to_string(j);
  name += ".txt";
  return name;
}

// Counts newline characters, so an empty text gives 0 and a last line without its newline is not
// counted.
int lineCount(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// The '*' of s*.txt stands for the session number, counted from 0, so s0.txt to s4.txt make five
// members. The second run in the same directory shows that the table is appended to and not
// replaced.
TEST(Sessions, FiveSessionFilesGiveFiveMembersAndTheTableGrowsAcrossRuns) {
  TempDir dir;
  for (int j = 0; j < 5; ++j) writeFile(dir / numbered("s", j), spectrumText(100 + j));
  writeFile(dir / "kestor.ini", controlText(1, "s*.txt"));
  const auto run = runKestor(dir.path(), "-b");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  // The number printed is that of the last session, not how many there are: files 0 to 4 give 4.
  EXPECT_NE(run.output.find("spectrum(1) number of sessions: 4\n"), std::string::npos);
  const std::string table = readFile(dir / "kestor.seq");
  ASSERT_EQ(lineCount(table), 5);
  // The table numbers its rows from 1, right-aligned in five characters, so member 0 stands in row
  // 1 and member 4 in row 5.
  EXPECT_EQ(table.substr(0, 5), "    1");
  EXPECT_NE(table.find("\n    5"), std::string::npos);
  // Every member is in the results file.
  EXPECT_NE(readFile(dir / "kestor.res").find("Spectrum s4.txt: "), std::string::npos);
  // The second run adds its five rows to the five already there, which makes 10.
  ASSERT_EQ(runKestor(dir.path(), "-b").exitStatus, 0);
  EXPECT_EQ(lineCount(readFile(dir / "kestor.seq")), 10);
}

// The search resumes one character after the last match, not behind it, so neighbouring matches
// that share a newline, as in "\nSIMPLEX\nSIMPLEX\n", are both counted.
int occurrences(const std::string& text, const std::string& word) {
  int count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

TEST(Sessions, EveryMemberStartsFromTheSameStartValuesAndReplaysTheCommands) {
  // Equal spectra fitted from equal start values give equal table lines; SIMPLEX stops early
  // enough that a member started where the previous fit ended would end visibly elsewhere.
  TempDir dir;
  for (int j = 0; j < 3; ++j) writeFile(dir / numbered("s", j), spectrumText(150));
  writeFile(dir / "kestor.ini", controlText(1, "s*.txt", "SIMPLEX\n"));
  const auto run = runKestor(dir.path(), "-b");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  std::istringstream table(readFile(dir / "kestor.seq"));
  std::vector<std::string> lines;
  // Drops the five characters of the row number, the one part that has to differ between members
  // with equal spectra.
  for (std::string line; std::getline(table, line);) lines.push_back(line.substr(5));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], lines[0]);
  EXPECT_EQ(lines[2], lines[0]);
  const std::string results = readFile(dir / "kestor.res");
  // One echo of the command per member shows that the commands are replayed for each of the three,
  // not used up by the first.
  EXPECT_EQ(occurrences(results, "\nSIMPLEX\n"), 3);
  EXPECT_EQ(occurrences(results, "initial RF"), 3);
  // The definition echo belongs to the first member only.
  EXPECT_EQ(occurrences(results, "   6       tau1     0.3000"), 1);
}

// The a files end at session 4 and the b files at session 3. The two patterns are compared before
// any member is fitted, so neither a result nor a table row may appear.
TEST(Sessions, UnequalSessionCountsStopBeforeAnyFit) {
  TempDir dir;
  for (int j = 0; j < 5; ++j) writeFile(dir / numbered("a", j), spectrumText(100));
  for (int j = 0; j < 4; ++j) writeFile(dir / numbered("b", j), spectrumText(100));
  writeFile(dir / "kestor.ini", controlText(2, "a*.txt b*.txt"));
  const auto run = runKestor(dir.path(), "-b");
  EXPECT_NE(run.exitStatus, 0);
  EXPECT_NE(run.output.find("error: number of sessions not equal\n"), std::string::npos);
  EXPECT_EQ(run.output.find("Spectrum a0.txt"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "kestor.seq"));
}

TEST(Sessions, AnUnreadableMemberKeepsTheMembersBeforeItComplete) {
  TempDir dir;
  writeFile(dir / "s0.txt", spectrumText(100));
  // A directory has the name of a session but cannot be read as a file. The run therefore counts
  // it as member 1 and fails only on loading it, after member 0 has been fitted.
  fs::create_directory(dir / "s1.txt");
  writeFile(dir / "s2.txt", spectrumText(100));
  // Text from an earlier run must survive the failure, with the row of member 0 appended behind
  // it: two lines in all.
  writeFile(dir / "kestor.seq", "an earlier run\n");
  writeFile(dir / "kestor.ini", controlText(1, "s*.txt"));
  const auto run = runKestor(dir.path(), "-b");
  EXPECT_EQ(run.exitStatus, 1);
  // The message counts members from 0, unlike the table, so the s1.txt named here is member 1 and
  // would have been row 2.
  EXPECT_EQ(run.errors, "kestor: sequence member 1: kestor.ini:3: cannot open spectrum file 's1.txt': Is a directory\n");
  const std::string table = readFile(dir / "kestor.seq");
  EXPECT_EQ(lineCount(table), 2);
  EXPECT_EQ(table.substr(0, 20), "an earlier run\n    1");
  // The results file ends with member 0: nothing of the member that failed.
  const std::string results = readFile(dir / "kestor.res");
  // The chi2 line shows that the results of member 0 were written through to the fit quality and
  // not cut off when the next member failed.
  EXPECT_NE(results.find("spectrum 1 chi2 per degrees of freedom"), std::string::npos);
  EXPECT_EQ(results.find("s1.txt"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "kestor.p1"));
}

TEST(Sessions, NoFirstSessionFileIsAnErrorBeforeAnythingIsWritten) {
  TempDir dir;
  // Only session 1 exists. The numbering must begin at 0, so s1.txt does not count although it
  // matches the pattern.
  writeFile(dir / "s1.txt", spectrumText(100));
  writeFile(dir / "kestor.ini", controlText(1, "s*.txt"));
  const auto run = runKestor(dir.path(), "-b");
  EXPECT_EQ(run.exitStatus, 1);
  // As the number of the last session is printed, -1 means that not even session 0 was found.
  EXPECT_NE(run.output.find("spectrum(1) number of sessions: -1\n"), std::string::npos);
  EXPECT_EQ(run.errors, "kestor: no session file 's0.txt': a sessions sequence begins with session 0\n");
  EXPECT_FALSE(fs::exists(dir / "kestor.res"));
  EXPECT_FALSE(fs::exists(dir / "kestor.seq"));
}

TEST(Sessions, TheJsonAndTheMembersTableHoldEveryMember) {
  TempDir dir;
  // Scales of 100, 110 and 120 make the three spectra differ, so each member has data of its own.
  for (int j = 0; j < 3; ++j) writeFile(dir / numbered("s", j), spectrumText(100 + 10 * j));
  writeFile(dir / "kestor.ini", controlText(1, "s*.txt", "MIGRAD\n"));
  ASSERT_EQ(runKestor(dir.path(), "-b").exitStatus, 0);
  const nlohmann::json members = nlohmann::json::parse(readFile(dir / "kestor.json"))["members"];
  ASSERT_EQ(members.size(), 3u);
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(members[m]["member"], m);
    EXPECT_EQ(members[m]["spectra"][0]["name"], numbered("s", m));
  }
  const std::string table = readFile(dir / "kestor.csv");
  // One header line and three member rows.
  EXPECT_EQ(lineCount(table), 4);
  // This table numbers members from 0 as the JSON does, so the third member is 2 here but row 3 in
  // kestor.seq.
  EXPECT_NE(table.find("\n2,s2.txt,"), std::string::npos);
}

// kestor-seq.csv, the headed form of kestor.seq: one header, then a row per member numbered as the
// table numbers it, growing across runs with the same columns and refused with other ones.
TEST(Sessions, TheHeadedTableGrowsAcrossRunsWithItsColumns) {
  TempDir dir;
  for (int j = 0; j < 3; ++j) writeFile(dir / numbered("s", j), spectrumText(100 + 10 * j));
  writeFile(dir / "kestor.ini", controlText(1, "s*.txt", "MIGRAD\nHESSE\n"));
  ASSERT_EQ(runKestor(dir.path(), "-b -n").exitStatus, 0);
  const std::string first = readFile(dir / "kestor-seq.csv");
  ASSERT_EQ(lineCount(first), 4);
  EXPECT_TRUE(first.starts_with("member,bcg,bcg_error,T0,T0_error,RFmu1,RFmu1_error,RFw1,RFw1_error,"))
      << first.substr(0, 120);
  // The values read back exactly as kestor.json gives them.
  const nlohmann::json members = nlohmann::json::parse(readFile(dir / "kestor.json"))["members"];
  std::istringstream rows(first);
  std::string line;
  // Skips the header, so that the loop below starts at the row of member 0.
  std::getline(rows, line);
  for (int m = 0; m < 3; ++m) {
    ASSERT_TRUE(std::getline(rows, line));
    std::istringstream fields(line);
    std::string number, value;
    std::getline(fields, number, ',');
    EXPECT_EQ(number, std::to_string(m + 1));
    std::getline(fields, value, ',');
    // The comparison is exact on purpose: the text must carry enough digits for the double to read
    // back unchanged. A column rounded for display would fail here.
    EXPECT_EQ(std::stod(value), members[m]["parameters"][0]["value"].get<double>());
  }
  ASSERT_EQ(runKestor(dir.path(), "-b -n").exitStatus, 0);
  const std::string twice = readFile(dir / "kestor-seq.csv");
  // One header and two runs of three rows make 7; a repeated header would make 8.
  EXPECT_EQ(lineCount(twice), 7);
  // The search starts at position 1 to pass over the header at the very beginning of the file.
  EXPECT_EQ(twice.find("member,", 1), std::string::npos) << "one header";
  // A fit of other parameters does not mix its columns into the file: it stops before writing.
  writeFile(dir / "kestor-seq.csv", "member,other,other_error\n1,2,3\n");
  // Taken just before the refused run, so that a row added to kestor.seq ahead of the column check
  // would show up below.
  const std::string table = readFile(dir / "kestor.seq");
  const auto refused = runKestor(dir.path(), "-b -n");
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.errors.find("kestor: kestor-seq.csv holds the columns of another fit"), std::string::npos)
      << refused.errors;
  EXPECT_EQ(readFile(dir / "kestor-seq.csv"), "member,other,other_error\n1,2,3\n");
  EXPECT_EQ(readFile(dir / "kestor.seq"), table);
}

// Three one-spectrum members in a directory of their own; GoogleTest builds a new fixture object
// for each test, so tests may overwrite or remove these files freely. The runs also need a fit
// number on standard input, which ends up in the names of the copies: "7\n" gives a_b_c_d-f7.res.
class ListSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a_b_c_d.dat", "a_b_c_e.dat", "a_b_c_f.dat"}) {
      writeFile(dir / name, spectrumText(120));
    }
    // The leading number is that of the last member, counted from 0, so 2 announces three members.
    // Names may be split over lines or share one, as the two lines here show.
    writeFile(dir / "list.txt", "2\na_b_c_d.dat\na_b_c_e.dat a_b_c_f.dat\n");
    // The '!' behind the name makes it a list file to read names from, where a '*' would make it a
    // session pattern.
    writeFile(dir / "kestor.ini", controlText(1, "list.txt!"));
  }
  TempDir dir;
};

// Follows the outputs of a list run: each member's files are kept under its base name and the fit
// number, while one table for the whole run is named after the run tag, b_c for a_b_c_d.
TEST_F(ListSequence, EveryMemberKeepsItsOutputsUnderItsOwnNames) {
  const auto run = runKestor(dir.path(), "-b", "7\n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_NE(run.output.find("List of spectra in file: list.txt\n"), std::string::npos);
  // This is the number of the last member again: 2 for three members.
  EXPECT_NE(run.output.find("number of sessions: 2\n"), std::string::npos);
  for (const char* stem : {"a_b_c_d-f7", "a_b_c_e-f7", "a_b_c_f-f7"}) {
    for (const char* extension : {".res", ".cnt", ".p1", ".ini", ".json", ".csv", ".cfit-1.png", ".RF-1.pdf"}) {
      EXPECT_TRUE(fs::exists(dir / (std::string(stem) + extension))) << stem << extension;
    }
  }
  EXPECT_NE(readFile(dir / "a_b_c_e-f7.res").find("PL spectrum: a_b_c_e.dat\n"), std::string::npos);
  // The list run leaves the fixed-name files empty; the members' versions are the copies.
  EXPECT_EQ(readFile(dir / "kestor.res"), "");
  EXPECT_EQ(readFile(dir / "kestor.cnt"), "");
  const std::string table = readFile(dir / "b_c-f7.lst");
  EXPECT_EQ(lineCount(table), 3);
  EXPECT_EQ(table.substr(0, 17), "    1 a_b_c_d.dat");
}

TEST_F(ListSequence, EachMembersJsonCopyHoldsThatMember) {
  // One directory name per member, in list order and across line breaks: member 1 gets 15keV, and
  // its energy is read from the front of that name.
  writeFile(dir / "dir_sorted.lst", "12.5keV\n15keV 20keV\n");
  ASSERT_EQ(runKestor(dir.path(), "-b", "7\n").exitStatus, 0);
  const nlohmann::json members = nlohmann::json::parse(readFile(dir / "a_b_c_e-f7.json"))["members"];
  // The copy holds its own member only, yet keeps the member's number within the list: a_b_c_e.dat
  // is 1, not 0.
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0]["member"], 1);
  EXPECT_EQ(members[0]["spectra"][0]["name"], "a_b_c_e.dat");
  EXPECT_EQ(members[0]["energy_kev"], 15.0);
  // With member directories the copy exists twice, in the working folder and in the member's
  // subfolder.
  EXPECT_TRUE(fs::exists(dir / "15keV" / "a_b_c_e-f7.json"));
  // The members table of the whole run, with the energies.
  const std::string table = readFile(dir / "kestor.csv");
  EXPECT_EQ(lineCount(table), 4);
  EXPECT_EQ(table.substr(0, 29), "member,energy_kev,spectrum_1,");
  EXPECT_NE(table.find("\n2,20,a_b_c_f.dat,"), std::string::npos);
}

TEST_F(ListSequence, MemberDirectoriesAreCreatedAndTheEnergyIsTabulated) {
  writeFile(dir / "dir_sorted.lst", "12.5keV\n15keV 20keV\n");
  const auto run = runKestor(dir.path(), "-b", "3\n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_NE(run.output.find("MePS energy  = 12.500000 keV\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "12.5keV" / "a_b_c_d-f3.res"));
  EXPECT_TRUE(fs::exists(dir / "20keV" / "a_b_c_f-f3.p1"));
  const std::string table = readFile(dir / "b_c-f3.lst");
  // With directories given, an energy column with two decimals stands between the row number and
  // the spectrum name; without them the name follows the number directly.
  EXPECT_EQ(table.substr(0, 25), "    1  12.50 a_b_c_d.dat ");
}

TEST_F(ListSequence, NamesWithoutATagOrEnergyWarnAndFallBack) {
  for (const char* name : {"plain.dat", "b.dat", "c.dat"}) writeFile(dir / name, spectrumText(120));
  // The number and the names may all stand on one line.
  writeFile(dir / "list.txt", "2 plain.dat b.dat c.dat\n");
  // Only the first name lacks a leading number. Its energy falls back to 0, but the directory is
  // still created under that name and receives its copies.
  writeFile(dir / "dir_sorted.lst", "low 5keV 6keV\n");
  const auto run = runKestor(dir.path(), "-b", "4\n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  // 'plain' has no '_' at all, so its run tag is empty and the list table takes the base name
  // instead: plain-f4.lst.
  EXPECT_NE(run.output.find("warning: no characters lie between a first and a last '_' of 'plain': "
                            "the list table is named after 'plain'\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("warning: directory name 'low' does not begin with a number: the energy "
                            "is written as 0\n"),
            std::string::npos);
  EXPECT_EQ(readFile(dir / "plain-f4.lst").substr(0, 23), "    1   0.00 plain.dat ");
  EXPECT_TRUE(fs::exists(dir / "low" / "plain-f4.res"));
}

TEST_F(ListSequence, TheFirstMembersResultsAreCopiedFromTheFileOfTheCommandLine) {
  // A stale kestor.res and a curve file of an older two-spectrum run are no outputs of this run.
  writeFile(dir / "kestor.res", "stale results\n");
  // The control file has one spectrum, so the run writes no second curve file. Copying whatever
  // kestor.p* lies in the folder would pass this old one off as a result of the first member.
  writeFile(dir / "kestor.p2", "stale curves\n");
  const auto run = runKestor(dir.path(), "-b -o x.res", "7\n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(readFile(dir / "a_b_c_d-f7.res"), readFile(dir / "x.res"));
  // Equality alone would also hold for two empty files, so the contents are checked for the
  // member's own spectrum name.
  EXPECT_NE(readFile(dir / "a_b_c_d-f7.res").find("Spectrum a_b_c_d.dat"), std::string::npos);
  EXPECT_NE(readFile(dir / "a_b_c_e-f7.res").find("Spectrum a_b_c_e.dat"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "a_b_c_d-f7.p2"));
}

TEST_F(ListSequence, PreviewRunStillCopiesItsOutputs) {
  const auto run = runKestor(dir.path(), "-1 -b", "9\n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_TRUE(fs::exists(dir / "a_b_c_f-f9.res"));
  EXPECT_NE(readFile(dir / "a_b_c_f-f9.res").find("number of common parameters"), std::string::npos);
}

// One faulty input and the complete error line expected for it, without its newline. A name in
// files that ends in '/' stands for a directory to create; the title only labels a failed check.
struct RefusedList {
  const char* title;
  std::vector<std::pair<std::string, std::string>> files;  // written over the fixture
  std::string input;                                       // standard input
  std::string message;
};

// Everything a list sequence reads besides the spectra is checked before the first fit: such a
// run writes nothing at all.
TEST_F(ListSequence, FaultsFoundBeforeTheFirstFitLeaveNoFile) {
  // Some numbers behind the messages: a last member of 2 needs three names, so two names leave
  // member 2 one short. With 2147483647 the member count would be one more than a 32-bit int can
  // hold, yet the message must name the first member without a spectrum, 1. Base names end at the
  // first '.', even one in a folder name: run.A/x.dat and run.B/x.dat both give 'run', and
  // ./a_b_c_d.dat gives nothing.
  const std::vector<RefusedList> cases = {
      {"no fit number", {}, "", "kestor: expected the fit number (an integer) on standard input"},
      {"fit number beyond an int", {}, "4294967296\n",
       "kestor: the fit number on standard input must lie within the integer range, found "
       "'4294967296'"},
      {"too few names", {{"list.txt", "2\na_b_c_d.dat a_b_c_e.dat\n"}}, "7\n",
       "kestor: list file 'list.txt' holds 2 spectrum names; member 2 needs 1 more"},
      {"last member at the integer limit", {{"list.txt", "2147483647\na_b_c_d.dat\n"}}, "7\n",
       "kestor: list file 'list.txt' holds 1 spectrum names; member 1 needs 1 more"},
      {"negative last member", {{"list.txt", "-1\na_b_c_d.dat\n"}}, "7\n",
       "kestor: list.txt:1: the number of the last member must be 0 or more, found -1"},
      {"same spectrum twice", {{"list.txt", "1\na_b_c_d.dat a_b_c_d.dat\n"}}, "7\n",
       "kestor: list members 0 ('a_b_c_d.dat') and 1 ('a_b_c_d.dat') give the same base name: both "
       "would copy their outputs to 'a_b_c_d-f7.*'"},
      {"same base name in two folders", {{"list.txt", "1\nrun.A/x.dat run.B/x.dat\n"}}, "7\n",
       "kestor: list members 0 ('run.A/x.dat') and 1 ('run.B/x.dat') give the same base name: both "
       "would copy their outputs to 'run-f7.*'"},
      {"empty base name", {{"list.txt", "0\n./a_b_c_d.dat\n"}}, "7\n",
       "kestor: list member 0: spectrum name './a_b_c_d.dat' gives an empty base name (the name up "
       "to its first '.'), so its outputs cannot be copied"},
      {"malformed position", {{"list.txt", "2\na_b_c_d.dat xy=1\na_b_c_e.dat a_b_c_f.dat\n"}}, "7\n",
       "kestor: list.txt:2: expected a member position xy=<x>,<y> of two numbers (as xy=1.5,-2), found 'xy=1'"},
      {"a member without a position", {{"list.txt", "2\na_b_c_d.dat xy=0,0\na_b_c_e.dat\na_b_c_f.dat xy=2,0\n"}}, "7\n",
       "kestor: list.txt:4: list member 1 has no position: give every member an xy=<x>,<y> after its names, or none"},
      {"too few directories", {{"dir_sorted.lst", "5keV 10keV\n"}}, "7\n",
       "kestor: dir_sorted.lst holds 2 directory names; member 2 has none"},
      {"absolute directory", {{"dir_sorted.lst", "5keV\n/tmp/x 10keV\n"}}, "7\n",
       "kestor: dir_sorted.lst:2: directory '/tmp/x' lies outside the working folder; member "
       "directories are subfolders of it (no absolute path, no '..')"},
      {"directory above", {{"dir_sorted.lst", "5keV a/../../up 10keV\n"}}, "7\n",
       "kestor: dir_sorted.lst:1: directory 'a/../../up' lies outside the working folder; member "
       "directories are subfolders of it (no absolute path, no '..')"},
      {"copy target is a spectrum", {{"list.txt", "1\na_b_c_d.dat a_b_c_d-f7.res\n"},
                                     {"a_b_c_d-f7.res", spectrumText(120)}}, "7\n",
       "kestor: list member 0 copy file 'a_b_c_d-f7.res' is the same file as spectrum file "
       "'a_b_c_d-f7.res'"},
      {"copy target is a directory", {{"a_b_c_d-f7.res/", ""}}, "7\n",
       "kestor: cannot open list member 0 copy file 'a_b_c_d-f7.res': Is a directory"},
  };
  for (const RefusedList& c : cases) {
    // Each case gets its own copy of the fixture's files, so that nothing placed for one case can
    // affect the next.
    TempDir fresh;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      fs::copy(entry.path(), fresh / entry.path().filename().string());
    }
    for (const auto& [name, text] : c.files) {
      if (name.ends_with("/")) {
        fs::create_directory(fresh / name);
      } else {
        writeFile(fresh / name, text);
      }
    }
    // The names are listed after the case's own files are in place, so a difference afterwards can
    // only come from the run.
    std::vector<std::string> before;
    for (const fs::directory_entry& entry : fs::directory_iterator(fresh.path())) {
      before.push_back(entry.path().filename().string());
    }
    const auto run = runKestor(fresh.path(), "-b", c.input);
    EXPECT_EQ(run.exitStatus, 1) << c.title;
    // The whole error output is compared, so a second message or a warning beside the expected one
    // fails the case too.
    EXPECT_EQ(run.errors, c.message + "\n") << c.title;
    std::vector<std::string> after;
    for (const fs::directory_entry& entry : fs::directory_iterator(fresh.path())) {
      after.push_back(entry.path().filename().string());
    }
    // A directory iterator returns entries in no specified order, so both lists are sorted before
    // they are compared.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << c.title;
  }
}

TEST_F(ListSequence, AnUnreadableMemberKeepsTheEarlierMembersComplete) {
  // The checks ahead of the first fit do not open the spectra, so a missing one is found only when
  // its member is loaded. By then member 0 has been fitted and copied.
  fs::remove(dir / "a_b_c_e.dat");
  const auto run = runKestor(dir.path(), "-b", "7\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors,
            "kestor: sequence member 1: cannot open spectrum file 'a_b_c_e.dat': No such file or "
            "directory\n");
  EXPECT_TRUE(fs::exists(dir / "a_b_c_d-f7.res"));
  EXPECT_FALSE(fs::exists(dir / "a_b_c_e-f7.res"));
  // The list table holds the member fitted, and its copy under the run tag is made.
  EXPECT_EQ(lineCount(readFile(dir / "kestor-lst.txt")), 1);
  // The copy under the run tag is made although the run ends with status 1, and holds the same
  // single row.
  EXPECT_EQ(readFile(dir / "b_c-f7.lst"), readFile(dir / "kestor-lst.txt"));
}

TEST(OutputNames, BaseNameRunTagAndEnergy) {
  // The base name is the part up to the first '.'.
  EXPECT_EQ(baseNameOf("a_b_c_d.dat"), "a_b_c_d");
  // The run tag lies between the first and the last '_'. In "a_b" the same '_' is both and "ab"
  // has none, so both give an empty tag.
  EXPECT_EQ(runTagOf("a_b_c_d"), "b_c");
  EXPECT_EQ(runTagOf("a_b"), "");
  EXPECT_EQ(runTagOf("ab"), "");
  // Starts at 0 so that the 12.5 below can only have come from the call.
  double energy = 0;
  EXPECT_TRUE(energyOf("12.5keV", energy));
  EXPECT_DOUBLE_EQ(energy, 12.5);
  // The number must stand at the front of the name; one further in, as in keV12, does not count.
  EXPECT_FALSE(energyOf("keV12", energy));
}

}  // namespace
}  // namespace kestor
