// Reading a control file into a definition: the faults of a parameter line are found at that line.
#include "input/definition.h"

#include <gtest/gtest.h>

#include "state/failure.h"
#include "test_support.h"

namespace kestor {
namespace {

TEST(Definition, AParameterLineIsReadFromItsOwnLine) {
  const struct {
    const char* t0;  // the T0 line, before the RF section
    const char* message;  // for line 2 of the groups
  } cases[] = {
      // Without its mode the line would take the next line's number as its mode.
      {"2 T0 100 0.1 50 150\n", "c.ini:2: parameter line of T0 ends before its sharing mode"},
      {"2 T0\n", "c.ini:2: parameter line of T0 ends before its start value"},
      {"2 T0 100 0.1\n", "c.ini:2: parameter line of T0 ends before its lower limit"},
      // A comma for a decimal point: the start value is the mistake, not the step after it.
      {"2 T0 100,5 0.1 50 150 1\n", "c.ini:2: expected parameter line of T0 (start value), found ',5'"},
      {"2 T0 100 0.1x 50 150 1\n", "c.ini:2: expected parameter line of T0 (step), found 'x'"},
  };
  for (const auto& c : cases) {
    const std::string groups = std::string("1 bcg 10 0.1 0 100 1\n") + c.t0 + test::afterBackgroundAndT0;
    try {
      parseDefinition("c.ini", test::controlFileAround(1, groups), false);
      ADD_FAILURE() << c.t0;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.what(), test::movedLines(c.message, test::linesBeforeSections(1))) << c.t0;
    }
  }
  // The same lines whole are read, a comment glued to the mode included.
  const Definition fine = parseDefinition(
      "c.ini", test::controlFileAround(1, std::string("1 bcg 10 0.1 0 100 1\n2 T0 100 0.1 50 150 1!common\n") +
                                              test::afterBackgroundAndT0),
      false);
  EXPECT_EQ(fine.t0.mode(), 1);
  EXPECT_DOUBLE_EQ(fine.t0.lines.front().upper, 150.0);
}

// A mode other than 1, 0 and -1 is read as 0, as the format always has, and said with its line: a
// slip for 1 would otherwise give every spectrum a parameter of its own without a word.
TEST(Definition, ASharingModeOutsideTheThreeIsReadAsZeroAndSaid) {
  const struct {
    int mode;
    bool said;
  } cases[] = {{1, false}, {0, false}, {-1, false}, {2, true}, {5, true}, {-3, true}};
  for (const auto& c : cases) {
    std::string groups = "1 bcg 10 0.1 0 100 1\n2 T0 100 0.1 50 150 " + std::to_string(c.mode) + "\n";
    if (c.mode == -1) groups += "2 T0 100 0.1 50 150 -1\n";  // the second spectrum's own line
    const Definition definition =
        parseDefinition("c.ini", test::controlFileAround(2, groups + test::afterBackgroundAndT0), false);
    EXPECT_EQ(definition.t0.mode(), c.mode);
    if (!c.said) {
      EXPECT_TRUE(definition.warnings.empty()) << c.mode;
      continue;
    }
    ASSERT_EQ(definition.warnings.size(), 1u) << c.mode;
    EXPECT_EQ(definition.warnings.front(),
              test::movedLines("c.ini:2: sharing mode " + std::to_string(c.mode) +
                                   " of T0 is read as 0 (one line, a parameter per spectrum); the modes are 1 "
                                   "(common), 0 and -1 (a line per spectrum)",
                               test::linesBeforeSections(2)));
  }
}

}  // namespace
}  // namespace kestor
