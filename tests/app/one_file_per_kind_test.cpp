// A List run with -m: one file per kind for the whole run, holding what the member copies of a run
// without it hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "output/member_column_files.h"
#include "test_support.h"

namespace kestor {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runKestor;
using test::TempDir;
using test::writeFile;

// Kept in member order: a base's index is the member number the tests look for, so scan_steel_e10
// is member 1. With "-f7" behind it, the base also gives the name of that member's copies.
const std::vector<std::string> bases = {"scan_steel_e05", "scan_steel_e10", "scan_steel_e20"};

// The map iterates in key order, so the names come back sorted. A test that adds names to an
// expected list has to sort it before comparing.
std::vector<std::string> namesOf(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

// A gathered results or continuation file cut at its heading lines: heading and text of each member.
std::vector<std::pair<std::string, std::string>> memberParts(const std::string& text) {
  // Walks the text line by line, and each line keeps its newline, so a part can be compared byte
  // for byte with a member's own file. The last line has to end in a newline too, since `end` is
  // the position just after it.
  std::vector<std::pair<std::string, std::string>> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start) + 1;
    const std::string line = text.substr(start, end - start);
    if (line.starts_with("=== member ")) {
      parts.push_back({line, ""});
    } else {
      // Text in front of the first heading becomes a part with an empty heading instead of being
      // dropped. With three members it would make four parts and fail the tests' count check.
      if (parts.empty()) parts.push_back({"", ""});
      parts.back().second += line;
    }
    start = end;
  }
  return parts;
}

// The rows of `member` in a curve table, without the member and spectrum columns.
std::string curveRowsOf(const std::string& table, int member, const std::string& spectrum) {
  // The prefix is taken from the production formatter with a dummy row "x", so the columns are not
  // laid out a second time here. It is the member number in five places and a space (6
  // characters), the spectrum's name and one more space: for scan_steel_e05.dat 6 + 18 + 1 = 25
  // characters.
  const std::string prefix = curveTableRows(member, spectrum, "x").substr(0, 6 + spectrum.size() + 1);
  std::string rows;
  std::size_t start = table.find('\n') + 1;  // after the head
  while (start < table.size()) {
    const std::size_t end = table.find('\n', start) + 1;
    const std::string line = table.substr(start, end - start);
    // Cutting the prefix off leaves the row as the member's own curve file has it, with the
    // padding of its channel column intact. Rows of other members or spectra are skipped, wherever
    // they stand.
    if (line.starts_with(prefix)) rows += line.substr(prefix.size());
    start = end;
  }
  return rows;
}

// The bundled List example, run once with the member copies and once with -m (both without
// pictures, which would be the same files for both).
class OneFilePerKind : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the two fits are shared by all its tests. The
  // "7\n" on standard input is the fit number, which is where the "-f7" in the copies' names comes
  // from.
  static void SetUpTestSuite() {
    copies = std::make_unique<TempDir>();
    gathered = std::make_unique<TempDir>();
    test::copyExample(*copies, "list");
    test::copyExample(*gathered, "list");
    // Taken before either run, so it lists just what the example brings; whatever a run adds is
    // checked against it.
    inputs = namesOf(test::filesBelow(gathered->path()));
    const auto withCopies = runKestor(copies->path(), "-n", "7\n");
    ASSERT_EQ(withCopies.exitStatus, 0) << withCopies.errors;
    const auto together = runKestor(gathered->path(), "-n -m", "7\n");
    ASSERT_EQ(together.exitStatus, 0) << together.errors;
  }
  // Destroys both folders when the suite ends instead of leaving them to the destruction of static
  // objects at program exit.
  static void TearDownTestSuite() {
    copies.reset();
    gathered.reset();
  }
  // `copy` reads from the run without -m and `run` from the run with it; the comparisons below set
  // one against the other.
  static std::string copy(const std::string& name) { return readFile(copies->path() / name); }
  static std::string run(const std::string& name) { return readFile(gathered->path() / name); }

  // Static because the suite's set-up has no fixture object and each test gets a new one. Tests
  // only read these folders; a test that runs the program again or changes an input makes its own
  // TempDir, or later tests would see its files.
  static std::unique_ptr<TempDir> copies;
  static std::unique_ptr<TempDir> gathered;
  static std::vector<std::string> inputs;
};

std::unique_ptr<TempDir> OneFilePerKind::copies;
std::unique_ptr<TempDir> OneFilePerKind::gathered;
std::vector<std::string> OneFilePerKind::inputs;

TEST_F(OneFilePerKind, ResultsAndContinuationHoldEveryMembersCopyBehindItsHeading) {
  for (const char* extension : {"res", "cnt"}) {
    const auto parts = memberParts(run(std::string("kestor.") + extension));
    ASSERT_EQ(parts.size(), bases.size()) << extension;
    for (std::size_t m = 0; m < bases.size(); ++m) {
      // The heading is compared whole, with its newline, since memberParts keeps it.
      EXPECT_EQ(parts[m].first, memberHeading(static_cast<int>(m), {bases[m] + ".dat"})) << extension;
      EXPECT_EQ(parts[m].second, copy(bases[m] + "-f7." + extension)) << extension << " member " << m;
    }
  }
}

TEST_F(OneFilePerKind, TheCurveTableHoldsEveryMembersCurveFile) {
  const std::string table = run("kestor.p1");
  EXPECT_TRUE(table.starts_with("member spectrum channel counts fit sample_1 sample_2 source_1\n"
                                "    0 scan_steel_e05.dat     30 "))
      << table.substr(0, 200);
  std::size_t lines = 0;
  for (std::size_t m = 0; m < bases.size(); ++m) {
    const std::string member = copy(bases[m] + "-f7.p1");
    // Without this check a missing curve could pass, as an empty file equals an empty selection of
    // rows.
    ASSERT_FALSE(member.empty());
    EXPECT_EQ(curveRowsOf(table, static_cast<int>(m), bases[m] + ".dat"), member) << "member " << m;
    lines += static_cast<std::size_t>(std::count(member.begin(), member.end(), '\n'));
  }
  // The one extra line is the head. Together with the row comparison above, the count shows that
  // no row belongs to an unknown member or spectrum.
  EXPECT_EQ(static_cast<std::size_t>(std::count(table.begin(), table.end(), '\n')), lines + 1);
}

TEST_F(OneFilePerKind, TheJsonHoldsEveryMemberAndTheTablesAreThoseOfTheCopyingRun) {
  const nlohmann::json all = nlohmann::json::parse(run("kestor.json"));
  ASSERT_EQ(all["members"].size(), bases.size());
  for (std::size_t m = 0; m < bases.size(); ++m) {
    nlohmann::json one = nlohmann::json::parse(copy(bases[m] + "-f7.json"));
    EXPECT_EQ(all["members"][m], one["members"][0]) << "member " << m;
    // With the members taken out on both sides, what is left is the part that describes the run,
    // and it has to be the same in the gathered file and in each copy. `head` is copied afresh
    // each time because `all` is still needed for the next member.
    one.erase("members");
    nlohmann::json head = all;
    head.erase("members");
    EXPECT_EQ(head, one);
  }
  for (const char* name : {"kestor.csv", "kestor-lst.txt", "steel-f7.lst"}) EXPECT_EQ(run(name), copy(name)) << name;
}

TEST_F(OneFilePerKind, NothingIsCopiedUnderTheMembersNames) {
  std::vector<std::string> expected = inputs;
  for (const char* name : {"kestor.res", "kestor.cnt", "kestor.json", "kestor.csv", "kestor.p1", "kestor-lst.txt",
                           "steel-f7.lst"}) {
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesOf(test::filesBelow(gathered->path())), expected);
}

// Without -m the run's results and continuation are the copies', its curves the last member's, and
// kestor.json holds every member as with -m.
TEST_F(OneFilePerKind, WithoutItTheMembersAreCopiedAndTheJsonHoldsThemAll) {
  EXPECT_EQ(copy("kestor.res"), "");
  EXPECT_EQ(copy("kestor.cnt"), "");
  // Each member writes its curves over those of the one before, so the file left at the end is
  // that of scan_steel_e20, the last in the list.
  EXPECT_EQ(copy("kestor.p1"), copy("scan_steel_e20-f7.p1"));
  EXPECT_EQ(copy("kestor.json"), run("kestor.json"));
  for (const std::string& base : bases) {
    for (const char* extension : {".res", ".cnt", ".json", ".csv", ".p1", ".ini"}) {
      EXPECT_TRUE(fs::exists(copies->path() / (base + "-f7" + extension))) << base << extension;
    }
  }
  // Every member is copied into its directory too.
  for (const char* copied : {"5keV/scan_steel_e05-f7.res", "20keV/scan_steel_e20-f7.json"}) {
    EXPECT_TRUE(fs::exists(copies->path() / copied)) << copied;
  }
}

// -p renames every file, -o the results file, and -j changes no byte.
TEST_F(OneFilePerKind, NamesAndThreadsChangeNoByte) {
  // A case that lists all seven output files also has its folder's names checked; the -j cases
  // list four and have just those files' bytes compared. Under -p, steel-f7.lst keeps its name, as
  // it is not built from the prefix.
  const struct {
    const char* arguments;
    std::vector<std::pair<std::string, std::string>> renamed;  // file of this run, file of the -m run
  } cases[] = {
      {"-n -m -p scan",
       {{"scan.res", "kestor.res"}, {"scan.cnt", "kestor.cnt"}, {"scan.json", "kestor.json"},
        {"scan.csv", "kestor.csv"}, {"scan.p1", "kestor.p1"}, {"scan-lst.txt", "kestor-lst.txt"},
        {"steel-f7.lst", "steel-f7.lst"}}},
      {"-n -m -o all.res",
       {{"all.res", "kestor.res"}, {"kestor.cnt", "kestor.cnt"}, {"kestor.json", "kestor.json"},
        {"kestor.csv", "kestor.csv"}, {"kestor.p1", "kestor.p1"}, {"kestor-lst.txt", "kestor-lst.txt"},
        {"steel-f7.lst", "steel-f7.lst"}}},
      {"-n -m -j 1",
       {{"kestor.res", "kestor.res"}, {"kestor.cnt", "kestor.cnt"}, {"kestor.json", "kestor.json"},
        {"kestor.p1", "kestor.p1"}}},
      {"-n -m -j 4",
       {{"kestor.res", "kestor.res"}, {"kestor.cnt", "kestor.cnt"}, {"kestor.json", "kestor.json"},
        {"kestor.p1", "kestor.p1"}}},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so that files of an earlier case cannot turn up in the
    // comparison of names.
    TempDir dir;
    test::copyExample(dir, "list");
    const auto result = runKestor(dir.path(), c.arguments, "7\n");
    ASSERT_EQ(result.exitStatus, 0) << c.arguments << ": " << result.errors;
    std::vector<std::string> expected = inputs;
    for (const auto& [mine, theirs] : c.renamed) {
      EXPECT_EQ(readFile(dir / mine), run(theirs)) << c.arguments << ": " << mine;
      expected.push_back(mine);
    }
    std::sort(expected.begin(), expected.end());
    if (c.renamed.size() == 7) {
      EXPECT_EQ(namesOf(test::filesBelow(dir.path())), expected) << c.arguments;
    }
  }
}

TEST_F(OneFilePerKind, AFailingMemberLeavesTheMembersBeforeItComplete) {
  TempDir dir;
  test::copyExample(dir, "list");
  // Members count from 0, so this takes away the input of member 1: member 0 is fitted and written
  // before the run fails.
  fs::remove(dir / "scan_steel_e10.dat");
  const auto result = runKestor(dir.path(), "-n -m", "7\n");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errors,
            "kestor: sequence member 1: cannot open spectrum file 'scan_steel_e10.dat': No such file or directory\n");
  for (const char* name : {"kestor.res", "kestor.cnt"}) {
    const std::string all = run(name);
    // What should remain is the full run's file up to the heading of member 1, which is member 0's
    // part unchanged.
    EXPECT_EQ(readFile(dir / name), all.substr(0, all.find("=== member 1:"))) << name;
  }
  const std::string table = run("kestor.p1");
  // The search finds the first row with a 1 in the five-place member column. The + 1 keeps the
  // newline it starts with, which ends member 0's last row.
  EXPECT_EQ(readFile(dir / "kestor.p1"), table.substr(0, table.find("\n    1 ") + 1));
  const nlohmann::json members = nlohmann::json::parse(readFile(dir / "kestor.json"))["members"];
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0], nlohmann::json::parse(run("kestor.json"))["members"][0]);
  const std::string list = run("kestor-lst.txt");
  // One member finished, so the list holds one line, the first of the full run's list.
  EXPECT_EQ(readFile(dir / "steel-f7.lst"), list.substr(0, list.find('\n') + 1));
}

TEST_F(OneFilePerKind, AFaultFoundBeforeTheFirstFitChangesNoFile) {
  TempDir dir;
  test::copyExample(dir, "list");
  // A complete run first, so that the folder holds output files which the failing run could empty
  // or replace.
  ASSERT_EQ(runKestor(dir.path(), "-n -m", "7\n").exitStatus, 0);
  writeFile(dir / "list.txt", "3\nscan_steel_e05.dat scan_steel_e10.dat scan_steel_e20.dat\n");
  // Taken after list.txt is rewritten, so that the test's own edit does not count as a change.
  const auto before = test::filesBelow(dir.path());
  const auto result = runKestor(dir.path(), "-n -m", "7\n");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errors, "kestor: list file 'list.txt' holds 3 spectrum names; member 3 needs 1 more\n");
  EXPECT_EQ(test::filesBelow(dir.path()), before);
}

// Without copies, two members may fit the same spectrum: the member column tells them apart.
TEST_F(OneFilePerKind, TheSameSpectrumTwiceIsTwoMembers) {
  TempDir dir;
  test::copyExample(dir, "list");
  fs::remove(dir / "dir_sorted.lst");
  writeFile(dir / "list.txt", "1\nscan_steel_e05.dat scan_steel_e05.dat\n");
  // Without -m both members' copies would have the same names, scan_steel_e05-f7, and the run is
  // refused. The same folder then serves for the run with -m.
  ASSERT_EQ(runKestor(dir.path(), "-n", "7\n").exitStatus, 1);
  const auto result = runKestor(dir.path(), "-n -m", "7\n");
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  const std::string table = readFile(dir / "kestor.p1");
  const std::string first = curveRowsOf(table, 0, "scan_steel_e05.dat");
  EXPECT_FALSE(first.empty());
  // The same counts give the same curve, so the rows differ only in the member number, which
  // curveRowsOf has cut off. The check above keeps two empty results from passing as equal.
  EXPECT_EQ(curveRowsOf(table, 1, "scan_steel_e05.dat"), first);
  EXPECT_EQ(memberParts(readFile(dir / "kestor.res")).size(), 2u);
}

// The posterior chain of every member in one file, each row behind its member's number.
TEST(OneFilePerKindPosterior, TheChainHoldsEveryMembersCopy) {
  TempDir copies;
  TempDir gathered;
  for (const TempDir* dir : {&copies, &gathered}) {
    test::copyExample(*dir, "list");
    fs::remove(*dir / "dir_sorted.lst");
    writeFile(*dir / "list.txt", "1\nscan_steel_e05.dat scan_steel_e20.dat\n");
    test::replaceCommands(*dir / "kestor.ini", "MIGRAD\nHESSE\nMCMC 20 3\n");
  }
  ASSERT_EQ(runKestor(copies.path(), "-n", "7\n").exitStatus, 0);
  const auto result = runKestor(gathered.path(), "-n -m", "7\n");
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  std::string expected;
  int member = 0;
  for (const char* base : {"scan_steel_e05", "scan_steel_e20"}) {
    // Builds the expected file from the copies: each chain gets its member number in front of its
    // rows, and only member 0 brings the head, so it appears once. The number is the place in this
    // run's list, so scan_steel_e20 is member 1 here, not 2.
    expected += chainWithMemberColumn(member, readFile(copies / (std::string(base) + "-f7.chain.csv")), member == 0);
    ++member;
  }
  const std::string chain = readFile(gathered / "kestor.chain.csv");
  // Checked before the whole text so that a wrong head shows up as a short message.
  EXPECT_TRUE(chain.starts_with("member,step,walker,objective,")) << chain.substr(0, 100);
  EXPECT_EQ(chain, expected);
}

}  // namespace
}  // namespace kestor
