/*
 * Checks how the text of a spectrum file becomes the counts, statistics and channel times of a
 * SpectrumData, and what is printed on the way. Most tests call parseSpectrum on a literal text
 * with a state from stateFor; those of readSpectra use files in a temporary folder and capture the
 * report. The spectrum and channel counts are set in the state before its arrays are allocated,
 * and the fitted range is written into the allocated spectra afterwards. Tables of cases cover the
 * column layouts, skipped headers and refused texts.
 */
#include "input/spectrum_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "input/captured_report.h"
#include "input/control_head.h"
#include "state/failure.h"
#include "state/fit_state.h"
#include "test_support.h"

namespace kestor {
namespace {

// Builds a state with one spectrum whose arrays are ready, so a test can go straight to
// spectra[0]. The sizes are set before the allocation. The fitted range is left alone; tests that
// depend on it set it themselves.
FitState stateFor(int layout, int channels, double calibration = 0.025) {
  FitState state;
  state.spectrumCount = 1;
  state.spectrumLayout = layout;
  state.spectrumNames = {"s.dat"};
  state.channelCount = channels;
  state.calibration = calibration;
  allocateSpectrumArrays(state, state);
  return state;
}

struct LayoutCase {
  const char* title;
  int layout;
  const char* text;
  std::vector<double> counts;
};

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, ReadsTheCounts) {
  const LayoutCase& c = GetParam();
  // The number of channels is taken from the expected counts, so a case whose text holds more
  // values also checks that reading stops after the last channel.
  FitState state = stateFor(c.layout, static_cast<int>(c.counts.size()));
  parseSpectrum(state, 0, "s.dat", c.text);
  EXPECT_EQ(state.spectra[0].counts, c.counts);
}

// In the three-column layout a count may be a real number and is cut toward zero: 12.9 gives 12,
// 3e2 gives 300 and -0.7 gives 0. Values are taken in turn whatever the line breaks, so "0
// 0.0\n12.9 1\n0.025 4 2 0.05 6" reads as the triples (0, 0.0, 12.9), (1, 0.025, 4) and (2, 0.05,
// 6). The word "five" does no harm because three channels are already filled. Cases are named by
// index, since GoogleTest does not accept the spaces of the titles in a test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTable,
    ::testing::Values(
        LayoutCase{"one column", 0, "5\n7\n0\n", {5, 7, 0}},
        LayoutCase{"any other layout is one column", 9, "5 7 +3", {5, 7, 3}},
        LayoutCase{"xy", 1, "0.0125 5\n0.0375 7\n0.0625 2\n", {5, 7, 2}},
        LayoutCase{"three columns truncate the count", 2, "0 0.0 12.9\n1 0.025 3e2\n2 0.05 -0.7\n",
                   {12, 300, 0}},
        LayoutCase{"line structure does not matter", 2, "0 0.0\n12.9 1\n0.025 4 2 0.05 6\n", {12, 4, 6}},
        LayoutCase{"CRLF line ends", 0, "5\r\n7\r\n1\r\n", {5, 7, 1}},
        LayoutCase{"values after the last channel are ignored", 0, "1 2 3 4 five", {1, 2, 3}}),
    [](const auto& info) { return std::to_string(info.index); });

struct HeaderCase {
  const char* title;
  int layout;
  const char* text;
  std::vector<double> counts;
  int skipped;
};

class HeaderTable : public ::testing::TestWithParam<HeaderCase> {};

// parseSpectrum returns the number of header lines it skipped, which is checked together with the
// counts that follow them.
TEST_P(HeaderTable, SkipsTheHeaderBeforeTheFirstValue) {
  const HeaderCase& c = GetParam();
  FitState state = stateFor(c.layout, static_cast<int>(c.counts.size()));
  EXPECT_EQ(parseSpectrum(state, 0, "s.dat", c.text), c.skipped);
  EXPECT_EQ(state.spectra[0].counts, c.counts);
}

// Blank lines are passed over but not counted: the third case has three of them and still gives 2,
// one line of names and one comment. In the second case "# 5 ps" holds a number yet stays a
// comment, so the four comments and the line of names make 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderTable,
    ::testing::Values(
        HeaderCase{"no header", 0, "5\n7\n", {5, 7}, 0},
        HeaderCase{"comment lines and column names", 1,
                   "# spectrometer 2\n# start 12:00\n# 5 ps\n  # indented\nchannel\tcounts\r\n0 5\n1 7\n", {5, 7}, 5},
        HeaderCase{"column names first, blank lines between", 2, "\nchannel time counts\n\n# note 1\n\n0 0 5\n1 0.1 7\n",
                   {5, 7}, 2},
        HeaderCase{"an empty comment line", 0, "#\n1 2\n", {1, 2}, 1}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(SpectrumReader, StatisticsAndChannelTimes) {
  FitState state = stateFor(0, 6, 0.05);
  state.spectra[0].fitFirst = 2;
  state.spectra[0].fitLast = 4;
  parseSpectrum(state, 0, "s.dat", "3 0 9 100 9 100\n");
  const SpectrumData& s = state.spectra[0];
  // 3 + 0 + 9 + 100 + 9 + 100 = 221, whereas the fitted channels 2 to 4 alone would give 118.
  EXPECT_DOUBLE_EQ(s.totalCounts, 221.0);  // every channel, not only the fitted range
  EXPECT_EQ(s.maxCount, 100);
  EXPECT_EQ(s.maxChannel, 3);  // the first of two equal maxima
  EXPECT_EQ(s.channelIndex, (std::vector<double>{0, 1, 2, 3, 4, 5}));
  // A channel's time is that of its middle, (k + 0.5) times the calibration: 0.025 for channel 0
  // and 0.275 for channel 5 at 0.05 per channel.
  EXPECT_DOUBLE_EQ(s.channelTime[0], 0.025);
  EXPECT_DOUBLE_EQ(s.channelTime[5], 0.05 * 5 + 0.025);
  EXPECT_DOUBLE_EQ(s.logCounts[0], std::log10(3.0));
  EXPECT_DOUBLE_EQ(s.logCounts[1], 1.0);  // zero counts plot at 1.0
  EXPECT_DOUBLE_EQ(s.logCounts[3], 2.0);
}

TEST(SpectrumReader, SpectrumWithoutPositiveCountsHasItsMaximumInChannelZero) {
  FitState state = stateFor(0, 4);
  parseSpectrum(state, 0, "s.dat", "1 2 9 3");
  EXPECT_EQ(state.spectra[0].maxChannel, 2);
  // Parsed into the same state on purpose: the maximum of 9 in channel 2 left by the first text
  // must not survive. The maximum starts from 0, so the negative count lowers the total but
  // changes neither maxCount nor maxChannel.
  parseSpectrum(state, 0, "s.dat", "0 0 0 -1");  // the next sequence member
  EXPECT_EQ(state.spectra[0].maxCount, 0);
  EXPECT_EQ(state.spectra[0].maxChannel, 0);
  EXPECT_DOUBLE_EQ(state.spectra[0].totalCounts, -1.0);
}

struct BadSpectrum {
  int layout;
  const char* text;
  const char* message;
};

class BadSpectrumTable : public ::testing::TestWithParam<BadSpectrum> {};

// Each text is read for 4 channels. A text that ends early is reported with the number of complete
// counts, while a bad value is reported with its line and channel.
TEST_P(BadSpectrumTable, FailsNamingTheFile) {
  FitState state = stateFor(GetParam().layout, 4);
  try {
    parseSpectrum(state, 0, "s.dat", GetParam().text);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), GetParam().message);
    EXPECT_EQ(failure.exitStatus(), 1);
  }
}

// A last row without its count does not add to the total: in layout 1, "0 1\n1 2\n2 3\n3" holds 3
// counts. Lines are numbered from the start of the file, header and blank lines included, while
// channels count from 0. In layout 2, nan and 3e10 are refused for their range, not as malformed
// numbers. "ch1 counts" is not skipped as a line of names, unlike "channel counts".
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSpectrumTable,
    ::testing::Values(
        BadSpectrum{0, "1\n2\n3\n", "spectrum file 's.dat' holds 3 counts, the control file gives 4 channels"},
        BadSpectrum{0, "", "spectrum file 's.dat' holds 0 counts, the control file gives 4 channels"},
        BadSpectrum{1, "0 1\n1 2\n2 3\n3", "spectrum file 's.dat' holds 3 counts, the control file gives 4 channels"},
        BadSpectrum{2, "0 0 1\n1 0 2\n2 0", "spectrum file 's.dat' holds 2 counts, the control file gives 4 channels"},
        BadSpectrum{0, "1\n2\nx\n4\n", "s.dat:3: expected count of channel 2 (an integer), found 'x'"},
        BadSpectrum{0, "1\r\n2\r\n12.5\r\n4\r\n", "s.dat:3: expected count of channel 2 (an integer), found '12.5'"},
        BadSpectrum{0, "1 2 3 99999999999", "s.dat:1: expected count of channel 3 within the integer range, found '99999999999'"},
        BadSpectrum{0, "1 2 3 +-4", "s.dat:1: expected count of channel 3 (an integer), found '+-4'"},
        BadSpectrum{1, "0 1\nt 2\n", "s.dat:2: expected time of channel 1 (a number), found 't'"},
        BadSpectrum{2, "0 0 1\n1.5 0 2\n", "s.dat:2: expected channel number of channel 1 (an integer), found '1.5'"},
        BadSpectrum{2, "0 0 1\n1 0 nan\n", "s.dat:2: expected count of channel 1 within the integer range, found 'nan'"},
        BadSpectrum{2, "0 0 1\n1 0 3e10\n", "s.dat:2: expected count of channel 1 within the integer range, found '3e10'"},
        // Only the lines before the first value can be a header, and only one line of names.
        BadSpectrum{0, "# a\n\nchannel counts\n1\nx\n3 4\n", "s.dat:5: expected count of channel 1 (an integer), found 'x'"},
        BadSpectrum{0, "counts\nmore names\n1 2 3 4\n", "s.dat:2: expected count of channel 0 (an integer), found 'more'"},
        BadSpectrum{0, "1 2\n# late comment\n3 4\n", "s.dat:2: expected count of channel 2 (an integer), found '#'"},
        BadSpectrum{1, "ch1 counts\n0 1\n1 2\n2 3\n3 4\n", "s.dat:1: expected time of channel 0 (a number), found 'ch1'"}));

TEST(SpectrumReader, ReadsEveryFileAndPrintsItsStatistics) {
  test::TempDir dir;
  FitState state;
  test::CapturedReport report(state.out);
  state.spectrumCount = 2;
  state.spectrumLayout = 0;
  state.channelCount = 4;
  state.calibration = 0.1;
  state.spectrumNames = {(dir / "a.dat").string(), (dir / "b.dat").string()};
  allocateSpectrumArrays(state, state);
  // The ranges leave out channels that the statistics must still cover: the total of a.dat is 1 +
  // 5 + 2 + 0 = 8, and the maximum of b.dat lies in channel 0, outside its range 1 - 3.
  state.spectra[0].fitFirst = 1;
  state.spectra[0].fitLast = 2;
  state.spectra[1].fitFirst = 1;
  state.spectra[1].fitLast = 3;
  test::writeFile(dir / "a.dat", "1\n5\n2\n0\n");
  test::writeFile(dir / "b.dat", "7 7 1 1");
  readSpectra(state, state.out);
  const std::string a = state.spectrumNames[0];
  const std::string b = state.spectrumNames[1];
  const std::string statistics = "\nSpectrum " + a + ": \n" +
                                 "fitted range (channels): 1 - 2\n"
                                 "total statistics: 8.000000 \n"
                                 "maximum 5 in channel 1\n"
                                 "\nSpectrum " + b + ": \n" +
                                 "fitted range (channels): 1 - 3\n"
                                 "total statistics: 16.000000 \n"
                                 "maximum 7 in channel 0\n";
  EXPECT_EQ(report.results(), statistics + "\n");
  // The console shows each file name just before that file's block, while the results hold the
  // blocks alone. The expected text is therefore cut where the block of b begins and the names are
  // put in between.
  EXPECT_EQ(report.console(), a + "\n" + statistics.substr(0, statistics.find("\nSpectrum " + b)) +
                                  b + "\n" + statistics.substr(statistics.find("\nSpectrum " + b)) +
                                  "\n");
}

TEST(SpectrumReader, SkippedHeaderIsReportedOnceOnTheConsoleOnly) {
  test::TempDir dir;
  FitState state = stateFor(0, 2);
  test::CapturedReport report(state.out);
  const std::string name = (dir / "h.dat").string();
  state.spectrumNames = {name};
  test::writeFile(dir / "h.dat", "# one\n# two\nchannel counts\n4\n6\n");
  readSpectra(state, state.out);
  // Compares only what precedes the first statistics block: the file name, then the note on
  // skipped lines. An exact match also shows that the note comes once there.
  EXPECT_EQ(report.console().substr(0, report.console().find("\nSpectrum")),
            name + "\n" + name + ": 3 header lines skipped\n");
  EXPECT_EQ(report.results().find("header"), std::string::npos);
  EXPECT_EQ(state.spectra[0].counts, (std::vector<double>{4, 6}));
}

TEST(SpectrumReader, MissingFileIsReported) {
  test::TempDir dir;
  FitState state = stateFor(0, 4);
  test::CapturedReport report(state.out);
  const std::string name = (dir / "missing.dat").string();
  // Replaces only the name; the arrays allocated by stateFor remain in place, so the failure comes
  // from opening the file.
  state.spectrumNames = {name};
  try {
    readSpectra(state, state.out);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "cannot open spectrum file '" + name + "': No such file or directory");
  }
}

}  // namespace
}  // namespace kestor
