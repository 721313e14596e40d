/*
 * Checks on short literal texts that ControlReader finds fields across line ends, keeps count of
 * the current line, and raises a Failure naming file, line, expected item and offending text.
 */
#include "input/control_reader.h"

#include <gtest/gtest.h>

#include "state/failure.h"

namespace kestor {
namespace {

TEST(ControlReader, ReadsFieldsAcrossLinesAndSkipsComments) {
  ControlReader reader("c.ini", "2,1 ! comment\r\n a.txt\n b.txt 1024 rest\n");
  EXPECT_EQ(reader.readIntPair("number of spectra"), std::make_pair(2, 1));
  reader.skipLine();
  EXPECT_EQ(reader.readWord("name"), "a.txt");
  EXPECT_EQ(reader.readWord("name"), "b.txt");
  EXPECT_EQ(reader.readInt("channels"), 1024);
  EXPECT_EQ(reader.line(), 3);
  reader.skipLine();
  EXPECT_TRUE(reader.atEnd());
}

TEST(ControlReader, UnreadableFieldNamesFileLineAndText) {
  ControlReader reader("c.ini", "#head\n  abc 5\n");
  reader.skipHeaderLine("header line");
  try {
    reader.readInt("number of channels");
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "c.ini:2: expected number of channels, found 'abc'");
    EXPECT_EQ(failure.exitStatus(), 1);
  }
}

TEST(ControlReader, EndOfFileIsReported) {
  ControlReader reader("c.ini", "1\n");
  reader.readInt("a");
  // A failed read at the end can be repeated with the same outcome, which the second attempt below
  // relies on.
  EXPECT_THROW(reader.readDouble("calibration"), Failure);
  try {
    reader.readDouble("calibration");
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "c.ini:2: expected calibration, found end of file");
  }
}

TEST(ControlReader, CommaMustFollowTheFirstNumberDirectly) {
  ControlReader reader("c.ini", "1 ,2\n");
  EXPECT_THROW(reader.readIntPair("counts"), Failure);
}

}  // namespace
}  // namespace kestor
