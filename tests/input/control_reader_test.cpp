/*
 * Checks the reader that takes typed fields one after another from a control text, moving over
 * line ends by itself. Each read is given a description of the field, which becomes part of the
 * Failure message along with file, line and the text found.
 */
#include "input/control_reader.h"

#include <gtest/gtest.h>

#include "state/failure.h"

namespace kestor {
namespace {

TEST(ControlReader, ReadsFieldsAcrossLinesAndSkipsComments) {
  ControlReader reader("c.ini", "2,1 ! comment\r\n a.txt\n b.txt 1024 rest\n");
  EXPECT_EQ(reader.readIntPair("number of spectra"), std::make_pair(2, 1));
  // Without this the next word read would come from the comment behind the pair.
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
  EXPECT_THROW(reader.readDouble("calibration"), Failure);
  try {
    // The failed read above must not move the reader on, so asking again gives the same line and
    // message.
    reader.readDouble("calibration");
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "c.ini:2: expected calibration, found end of file");
  }
}

TEST(ControlReader, CommaMustFollowTheFirstNumberDirectly) {
  ControlReader reader("c.ini", "1 ,2\n");
  EXPECT_THROW(reader.readIntPair("counts"), Failure);
}

// A count is the digits at the front; a '.', 'e' or 'E' right behind them marks a number that is
// no integer, any other text a comment glued to it.
TEST(ControlReader, IntegersAndWhatStandsRightBehindThem) {
  // "1e3" must be refused and not read as 1 with a comment behind it. 99999999999 is all digits
  // but exceeds a 32-bit int. The value is ignored where read is false.
  const struct {
    const char* text;
    bool read;
    int value;
  } cases[] = {{"128channels\n", true, 128}, {"128 channels\n", true, 128}, {"128!\n", true, 128},
               {"-3x\n", true, -3},         {"1e3\n", false, 0},          {"12.5\n", false, 0},
               {"7E2\n", false, 0},         {"99999999999\n", false, 0},  {"x12\n", false, 0}};
  for (const auto& c : cases) {
    ControlReader reader("c.ini", c.text);
    if (c.read) {
      EXPECT_EQ(reader.readInt("channels"), c.value) << c.text;
    } else {
      EXPECT_THROW(reader.readInt("channels"), Failure) << c.text;
    }
  }
}

}  // namespace
}  // namespace kestor
