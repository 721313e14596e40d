/*
 * Checks how a text of spectrum names and optional xy=<x>,<y> positions becomes ListEntries, and
 * how faulty positions are refused. Two helpers carry the tests: read() puts the text into a
 * ControlReader named list.txt and hands it to readListEntries, and refusal() takes the same path
 * but turns a Failure into its message. No state is shared between tests, since a new reader is
 * built for each text.
 */
#include "input/list_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/failure.h"

namespace kestor {
namespace {

ListEntries read(const std::string& text, int spectraPerMember, int members) {
  ControlReader reader("list.txt", text);
  return readListEntries(reader, spectraPerMember, members);
}

// Gives "accepted" when nothing is thrown. No expected message equals that word, so a faulty text
// that is let through shows up in the table as an ordinary mismatch.
std::string refusal(const std::string& text, int spectraPerMember, int members) {
  try {
    read(text, spectraPerMember, members);
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "accepted";
}

TEST(ListEntries, NamesWithoutPositionsReadAsEver) {
  // Lines do not matter, and names beyond the members fitted are kept.
  const ListEntries entries = read("a.dat b.dat\n c.dat\n\nd.dat\n", 1, 3);
  EXPECT_EQ(entries.names, (std::vector<std::string>{"a.dat", "b.dat", "c.dat", "d.dat"}));
  EXPECT_TRUE(entries.positions.empty());
}

TEST(ListEntries, EachMemberNamesThenItsPosition) {
  // Two spectra per member; a position after each pair, on its line or the next.
  const ListEntries entries = read("a1 a2 xy=0,0\nb1 b2\nxy=1.5,-2e-1\nc1 c2 xy=3,0 extra\n", 2, 3);
  // Three members of two spectra use six names; "extra" is the seventh and stays in the list,
  // though no member or position belongs to it.
  EXPECT_EQ(entries.names, (std::vector<std::string>{"a1", "a2", "b1", "b2", "c1", "c2", "extra"}));
  ASSERT_EQ(entries.positions.size(), 3u);
  EXPECT_EQ(entries.positions[1].x, 1.5);
  EXPECT_EQ(entries.positions[1].y, -0.2);
  EXPECT_EQ(entries.positions[2].x, 3.0);
}

TEST(ListEntries, OnlyTheFittedMembersNeedAndKeepPositions) {
  // Member 2 is not fitted: its missing position and its repeated place do not matter.
  const ListEntries entries = read("a xy=0,0 b xy=1,0 c xy=1,0 d\n", 1, 2);
  EXPECT_EQ(entries.positions.size(), 2u);
}

TEST(ListEntries, BadPositionsAreRefusedWithTheirLine) {
  const struct {
    const char* text;
    int perMember;
    int members;
    const char* message;
  } cases[] = {
      {"a xy=1;2\n", 1, 1, "list.txt:1: expected a member position xy=<x>,<y> of two numbers (as xy=1.5,-2), found 'xy=1;2'"},
      {"a\nxy=1,\n", 1, 1, "list.txt:2: expected a member position xy=<x>,<y> of two numbers (as xy=1.5,-2), found 'xy=1,'"},
      {"a xy=1,2,3\n", 1, 1, "list.txt:1: expected a member position xy=<x>,<y> of two numbers (as xy=1.5,-2), found 'xy=1,2,3'"},
      {"a xy=nan,2\n", 1, 1, "list.txt:1: expected a member position xy=<x>,<y> of two numbers (as xy=1.5,-2), found 'xy=nan,2'"},
      {"a xy=1e999,2\n", 1, 1, "list.txt:1: expected a member position xy=<x>,<y> of two numbers (as xy=1.5,-2), found 'xy=1e999,2'"},
      {"xy=0,0 a\n", 1, 1, "list.txt:1: position 'xy=0,0' stands where a spectrum name is expected: a position follows the spectrum name of its member"},
      {"a1 xy=0,0 a2\n", 2, 1, "list.txt:1: position 'xy=0,0' stands where a spectrum name is expected: a position follows the 2 spectrum names of its member"},
      {"a xy=0,0 xy=1,1\n", 1, 1, "list.txt:1: list member 0 has a second position 'xy=1,1'"},
      {"a xy=0,0\nb\nc xy=2,0\n", 1, 3, "list.txt:3: list member 1 has no position: give every member an xy=<x>,<y> after its names, or none"},
      {"a\nb xy=1,0\n", 1, 2, "list.txt:2: list member 0 has no position: give every member an xy=<x>,<y> after its names, or none"},
      {"a xy=0,0\nb\n", 1, 2, "list.txt:2: list member 1 has no position: give every member an xy=<x>,<y> after its names, or none"},
      {"a xy=0,1\nb xy=0.0,1e0\n", 1, 2, "list.txt:2: list members 0 and 1 share the position 'xy=0.0,1e0': every member needs a place of its own"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text, c.perMember, c.members), c.message) << c.text;
}

}  // namespace
}  // namespace kestor
