/*
 * Checks the reading of a control file's first section: spectrum count and layout, names, channel
 * count, fitted ranges and calibration. Most tests complete a short section with fixed minimal
 * sections, parse it into a Definition, and apply that to a FitState, first the head and then the
 * geometry. They then look at the state or at the captured console, results and continuation
 * texts. Malformed sections go to the parser alone, which has to throw a Failure with file, line
 * and the text found.
 */
#include "input/control_head.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/captured_report.h"
#include "input/definition.h"
#include "input/memory_estimate.h"
#include "state/failure.h"
#include "state/fit_state.h"
#include "test_support.h"

namespace kestor {
namespace {

// What a control file holds after its spectrum section, minimal.
std::string afterSpectrumSection() {
  // The texts of the tests end after the calibration, so a complete definition needs these
  // sections appended; tests of faults inside the spectrum section can do without them.
  return std::string("#parameters\n#bcg\n1 bcg 10 0.1 0 100 1\n2 T0 100 0.1 50 150 1\n") +
         test::afterBackgroundAndT0;
}

// The spectrum section `text`, completed by minimal sections, read and taken into `state`.
void readSpectrumSection(FitState& state, const std::string& text, const std::string& name = "c.ini") {
  // The whole text is parsed before the state is touched, so a Failure from the parser leaves the
  // state as it was.
  const Definition definition = parseDefinition(name, text + afterSpectrumSection(), false);
  // The head comes first because the echo is checked in this order: counts and names, then
  // channels and calibration.
  applySpectrumHead(state, state.out, definition);
  applySpectrumGeometry(state, state, state.out, definition);
}

TEST(ControlHead, CommentsNamesOverLinesAndChannelCountOnTheNamesLine) {
  FitState state;
  test::CapturedReport report(state.out);
  readSpectrumSection(state,
                      "any header\n"
                      "2,1   ! two spectra, xy\n"
                      "a.dat\n"
                      "  b.dat 512 ! channels after the last name\n"
                      "100,400 first spectrum\n"
                      "110,410\n"
                      "#calibration\n"
                      "0.0125 ns per channel\n");
  // The names may stand on separate lines because as many are read as the count asks for; the next
  // field, 512, is then the channel count even on the line of the last name.
  EXPECT_EQ(state.spectrumCount, 2);
  EXPECT_EQ(state.spectrumLayout, 1);
  EXPECT_EQ(state.spectrumNames, (std::vector<std::string>{"a.dat", "b.dat"}));
  EXPECT_EQ(state.channelCount, 512);
  // Spectra are numbered from 1 in files and messages but from 0 in the state, so the first range
  // belongs to spectra[0].
  EXPECT_EQ(state.spectra[0].fitFirst, 100);
  EXPECT_EQ(state.spectra[0].fitLast, 400);
  EXPECT_EQ(state.spectra[1].fitFirst, 110);
  EXPECT_EQ(state.spectra[1].fitLast, 410);
  EXPECT_DOUBLE_EQ(state.calibration, 0.0125);
}

TEST(ControlHead, OneSpectrumAllOnOneLineAndCrlf) {
  FitState state;
  test::CapturedReport report(state.out);
  // Carriage returns must not end up in the name or spoil the numbers in front of them.
  readSpectrumSection(state, "h\r\n1,0\r\nonly.dat 64\r\n1,62\r\nh\r\n0.05\r\n");
  EXPECT_EQ(state.spectrumNames, std::vector<std::string>{"only.dat"});
  EXPECT_EQ(state.channelCount, 64);
  EXPECT_EQ(state.spectra[0].fitLast, 62);
  EXPECT_DOUBLE_EQ(state.calibration, 0.05);
}

TEST(ControlHead, LayoutLines) {
  // Any layout other than 1 and 2 in this table falls back to one column, yet the number is echoed
  // as written: 7 is still shown as 7.
  const std::vector<std::pair<int, std::string>> layouts = {
      {1, "type of spectra: 1 > xy format\n"},
      {2, "type of spectra: 2 > 3-column format\n"},
      {0, "type of spectra: 0 > 1 column format\n"},
      {7, "type of spectra: 7 > 1 column format\n"},
  };
  for (const auto& [layout, line] : layouts) {
    FitState state;
    test::CapturedReport report(state.out);
    // Only the head is applied, so the echo ends with the names; the channel and calibration lines
    // come from the geometry step.
    applySpectrumHead(state, state.out, parseDefinition("c.ini", "h\n1," + std::to_string(layout) + "\ns.dat\n16\n1,14\nh\n0.1\n" +
                                                             afterSpectrumSection(),
                                             false));
    EXPECT_EQ(report.console(), "number of spectra: 1\n" + line + "PL spectrum 1: s.dat\n");
  }
}

TEST(ControlHead, EchoOnConsoleResultsAndContinuation) {
  FitState state;
  test::CapturedReport report(state.out);
  readSpectrumSection(state, "h\n2,2 !c\na.dat b.dat\n1024\n100,900\n110,910\nh\n0.025\n");
  // Console and results share these lines. The console adds the allocation line before the
  // calibration, and the results put a title in front.
  const std::string common =
      "number of spectra: 2\n"
      "type of spectra: 2 > 3-column format\n"
      "PL spectrum 1: a.dat\n"
      "PL spectrum 2: b.dat\n"
      "\n"
      "total number of channels: 1024\n";
  EXPECT_EQ(report.console(), common +
                                  "Allocation of arrays ......... OK\n"
                                  "calibration: 0.02500000 ns per channel\n");
  EXPECT_EQ(report.results(), "****************** kestor initial ******************\n\n" + common +
                                  "calibration: 0.02500000 ns per channel\n");
  // The continuation is written in a fixed form and not copied from the input: one name per line,
  // its own comment instead of "!c", and the calibration with eight decimals.
  EXPECT_EQ(report.continuation(),
            "#spectrum\n"
            "2,2 !number of spectra, type of spectra\n"
            "a.dat\n"
            "b.dat\n"
            "1024\n"
            "100,900\n"
            "110,910\n"
            "#calibration (ns)\n"
            "0.02500000\n");
}

TEST(ControlHead, ContinuationSectionReadBackReproducesItself) {
  FitState first;
  // Declared outside the block so that the text outlives the capture it is taken from.
  std::string written;
  {
    test::CapturedReport report(first.out);
    // The calibration has more digits than the eight decimals written, so the first pass rounds it
    // to 0.12345679. That is why the second text is compared with the first one written and not
    // with this input.
    readSpectrumSection(first, "x\n3,1 ! c\na b\nc 256 c\n1,200 x\n2,201\n3,202\nh\n0.1234567891\n");
    written = report.continuation();
  }
  FitState second;
  test::CapturedReport report(second.out);
  // The continuation captured here holds only the spectrum section, so the helper's minimal
  // sections complete it again.
  readSpectrumSection(second, written, "kestor.cnt");
  EXPECT_EQ(report.continuation(), written);
  EXPECT_EQ(second.spectrumNames, first.spectrumNames);
}

TEST(ControlHead, AllocatesEveryPerSpectrumArray) {
  FitState state;
  test::CapturedReport report(state.out);
  readSpectrumSection(state, "h\n3,0\na b c\n100\n1,90\n1,90\n1,90\nh\n0.02\n");
  ASSERT_EQ(state.spectra.size(), 3u);
  for (const SpectrumData& s : state.spectra) {
    for (const std::vector<double>* array : {&s.channelIndex, &s.channelTime, &s.counts, &s.logCounts,
                                             &s.fitCurve, &s.logFitCurve, &s.residuals, &s.fitChannels}) {
      // The arrays are sized by the 100 channels of the file, not by the fitted range, which ends
      // at 90.
      EXPECT_EQ(array->size(), 100u);
    }
  }
  for (const std::vector<double>* v : {&state.bcg, &state.t0, &state.invFraction, &state.netArea,
                                       &state.modelValue, &state.partialValue}) {
    // One value per spectrum, starting at zero.
    EXPECT_EQ(*v, std::vector<double>(3, 0.0));
  }
}

// A faulty section and the complete message expected for it, including the file name and the line
// counted from 1.
struct MalformedHead {
  const char* text;
  const char* message;
};

// The channels of a member are bounded by memory alone: ten thousand spectra of 1024 channels are
// read; what memory cannot hold is refused with the bound for that many spectra.
TEST(ControlHead, ChannelCountsAreBoundByMemoryAlone) {
  // The bound is a total over all spectra; each spectrum may have this number divided by the
  // spectrum count.
  const std::size_t capacity = channelValueCapacity();
  // 10000 x 1024 is 10,240,000 values. Where memory allows fewer, the section below would be
  // refused, so the test ends here.
  ASSERT_GE(capacity, std::size_t{10000} * 1024);
  std::string names, ranges;
  for (int s = 0; s < 10000; ++s) {
    names += formatText("s%d.dat\n", s);
    ranges += "30,950\n";
  }
  FitState state;
  test::CapturedReport report(state.out);
  std::string section = "h\n10000,0\n";
  section += names;
  section += "1024\n";
  section += ranges;
  section += "h\n0.025\n";
  readSpectrumSection(state, section);
  EXPECT_EQ(state.spectrumCount, 10000);
  EXPECT_EQ(state.channelCount, 1024);

  struct TooMany {
    int spectra;
    long channels;
  };
  // The first case lies under the lower bound of 2, the second is exactly one above the upper
  // bound for two spectra, and the third is far beyond it.
  for (const TooMany& c : {TooMany{1, 1}, TooMany{2, static_cast<long>(capacity / 2 + 1)}, TooMany{3, 2000000000}}) {
    std::string text = formatText("h\n%d,1\n", c.spectra);
    for (int s = 0; s < c.spectra; ++s) text += formatText("a%d ", s);
    text += formatText("\n%ld\n", c.channels);
    try {
      // The text stops after the channel count: the refusal must come there, before any fitted
      // range is asked for.
      parseDefinition("c.ini", text, false);
      ADD_FAILURE() << c.spectra << " spectra of " << c.channels << " channels were read";
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "c.ini:4: the number of channels must lie between 2 and " + std::to_string(capacity / c.spectra) +
                    " for " + std::to_string(c.spectra) + " spectra, found " + std::to_string(c.channels));
    }
  }
}

class MalformedHeadTable : public ::testing::TestWithParam<MalformedHead> {};

TEST_P(MalformedHeadTable, FailsWithFileLineAndWhat) {
  FitState state;
  test::CapturedReport report(state.out);
  try {
    // Each fault lies in the spectrum section: what follows it does not matter.
    parseDefinition("c.ini", GetParam().text, false);
    // FAIL records the failure and returns without throwing, so the handler below sees only what
    // the parser threw.
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), GetParam().message);
    EXPECT_EQ(failure.exitStatus(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedHeadTable,
    ::testing::Values(
        MalformedHead{"", "c.ini:1: expected the header line of the spectrum section, found end of file"},
        MalformedHead{"h\ntwo,1\n",
                      "c.ini:2: expected number of spectra, type of spectra (\"N,layout\"), "
                      "found 'two,1'"},
        MalformedHead{"h\n2 1\n",
                      "c.ini:2: expected number of spectra, type of spectra (\"N,layout\"), "
                      "found '1'"},
        MalformedHead{"h\n0,1\n", "c.ini:2: the number of spectra must be at least 1, found 0"},
        MalformedHead{"h\n2,1\na.dat\n", "c.ini:4: expected name of spectrum 2, found end of file"},
        MalformedHead{"h\n1,1\na.dat\nmany\n",
                      "c.ini:4: expected total number of channels, found 'many'"},
        MalformedHead{"h\n1,1\na.dat\n1024\n0,900\n",
                      "c.ini:5: fitted range 0,900 of spectrum 1 must lie within channels 1 .. 1023"},
        MalformedHead{"h\n1,1\na.dat\n1024\n100,1024\n",
                      "c.ini:5: fitted range 100,1024 of spectrum 1 must lie within channels 1 .. "
                      "1023"},
        MalformedHead{"h\n1,1\na.dat\n1024\n300,100\n",
                      "c.ini:5: fitted range 300,100 of spectrum 1 ends before it begins"},
        MalformedHead{"h\n2,1\na b\n1024\n100,900\n",
                      "c.ini:6: expected fitted range of spectrum 2 (\"first,last\"), found end "
                      "of file"},
        MalformedHead{"h\n1,1\na.dat\n1024\n100;900\n",
                      "c.ini:5: expected fitted range of spectrum 1 (\"first,last\"), found "
                      "';900'"},
        MalformedHead{"h\n1,1\na.dat\n1024\n100,900\n",
                      "c.ini:6: expected the header line before the calibration, found end of "
                      "file"},
        MalformedHead{"h\n1,1\na.dat\n1024\n100,900\nh\nfast\n",
                      "c.ini:7: expected calibration in ns per channel, found 'fast'"},
        MalformedHead{"h\n1,1\na.dat\n1024\n100,900\nh\nnan\n",
                      "c.ini:7: expected calibration in ns per channel, found 'nan'"},
        MalformedHead{"h\n1,1\na.dat\n1024\n100,900\nh\n1e999\n",
                      "c.ini:7: expected calibration in ns per channel, found '1e999'"},
        MalformedHead{"h\n1,1\na.dat\n1024\n100,900\nh\n-0.025\n",
                      "c.ini:7: the calibration must be a positive number of ns per channel, "
                      "found -0.025"}));

}  // namespace
}  // namespace kestor
