/*
 * Checks how start values for background and T0 become fit parameters, and how fitted values are
 * written back. A synthetic state and a small control text go through the parser into
 * defineBackgroundAndT0, which fills both the state's parameter table and a TMinuit. Most tests
 * read the table or the estimate fields left in the spectra; the last two read the TMinuit back
 * through readStartResult and check the report and continuation text. Captures of the report must
 * be open before the call whose output they collect. Counts rise by one per channel, so an
 * expected mean can be worked out by hand.
 */
#include "fit/background_t0.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/captured_report.h"
#include "input/control_head.h"
#include "input/definition.h"
#include "minuit/TMinuit.h"
#include "state/failure.h"
#include "state/fit_state.h"
#include "test_support.h"

namespace kestor {
namespace {

// Spectra of 400 channels: spectrum s holds count j + 1000 s in channel j, with a peak of 5000 in
// channel peak[s]. The fitted ranges start at 100 and 200.
FitState twoSpectra(std::vector<int> peaks = {310, 320}) {
  FitState state;
  state.spectrumCount = static_cast<int>(peaks.size());
  state.channelCount = 400;
  state.calibration = 0.025;
  for (std::size_t s = 0; s < peaks.size(); ++s) state.spectrumNames.push_back(formatText("s%zu", s + 1));
  // Has to come after the counts and names are set and before the loop below, which writes into
  // the spectra by index.
  allocateSpectrumArrays(state, state);
  for (std::size_t s = 0; s < peaks.size(); ++s) {
    SpectrumData& spectrum = state.spectra[s];
    // The two ranges start apart, at 100 and 200, so an estimate taken from the wrong spectrum's
    // range gives a different mean.
    spectrum.fitFirst = 100 + 100 * static_cast<int>(s);
    spectrum.fitLast = 390;
    for (int j = 0; j < 400; ++j) spectrum.counts[static_cast<std::size_t>(j)] = j + 1000.0 * s;
    // Stands above the ramp, whose highest value is 399 for the first spectrum and 1399 for the
    // second. The maximum is entered by hand below and must agree with this channel, as nothing
    // here searches for it.
    spectrum.counts[static_cast<std::size_t>(peaks[s])] = 5000;
    spectrum.maxCount = 5000;
    spectrum.maxChannel = peaks[s];
  }
  return state;
}

// A copy of the parameter table in parameter order, one entry per parameter in each vector, with
// the echoed results text beside it.
struct Defined {
  std::vector<int> modes;
  std::vector<double> values;
  std::vector<std::string> names;
  std::string results;
};

// A control file whose background and T0 section holds `groups`, the sections after it minimal.
Definition definitionOf(const FitState& state, const std::string& groups) {
  // The name c.ini reappears at the front of the parser's messages, which the failure cases
  // compare in full.
  return parseDefinition("c.ini", test::controlFileAround(state.spectrumCount, groups + test::afterBackgroundAndT0),
                         false);
}

// Line n of `groups` (after the section's two header lines, so from line 3) in definitionOf's file.
int linesBeforeGroups(const FitState& state) { return test::linesBeforeSections(state.spectrumCount) - 2; }

// Runs one definition and returns copies of what it produced. The minimiser is local and ends with
// the call, while `state` keeps the table and the spectra's estimate fields for tests that look at
// them afterwards.
Defined define(FitState& state, const std::string& groups) {
  test::CapturedReport report(state.out);
  TMinuit minuit;
  defineBackgroundAndT0(state, minuit, definitionOf(state, groups));
  Defined d;
  const ParameterTable& table = state.parameters;
  for (int k = 0; k < table.parameterCount; ++k) {
    d.modes.push_back(table.mode[k]);
    d.values.push_back(table.value[k]);
    d.names.push_back(table.name[k]);
  }
  d.results = report.results();
  return d;
}

// Mean of j over channels first .. first+n-1 plus the spectrum's offset.
double meanOfChannels(int first, int n, double offset) { return first + (n - 1) / 2.0 + offset; }

TEST(BackgroundAndT0, NegativeBackgroundIsTheMeanOfTheFirstChannelsOfTheRange) {
  FitState state = twoSpectra();
  const Defined d = define(state, "1 bcg -10 0.1 0 100 0\n2 T0 -1 0.01 0 400 0\n");
  EXPECT_EQ(d.modes, (std::vector<int>{0, 0, 0, 0}));
  // The mean of 100 .. 109 is 100 + 9 / 2 = 104.5; for the second spectrum it is 200 + 4.5 + 1000
  // = 1204.5.
  EXPECT_DOUBLE_EQ(d.values[0], meanOfChannels(100, 10, 0));     // channels 100 .. 109
  EXPECT_DOUBLE_EQ(d.values[1], meanOfChannels(200, 10, 1000));  // channels 200 .. 209
  EXPECT_DOUBLE_EQ(d.values[2], 310);  // T0 -1: the channel of the maximum
  EXPECT_DOUBLE_EQ(d.values[3], 320);
  EXPECT_EQ(d.names, (std::vector<std::string>{"bcg(1)", "bcg(2)", "T0(1)", "T0(2)"}));
  // Mode 0 turns one line into a parameter per spectrum, each with the same step and limits, and
  // T0 continues the numbering at 3.
  EXPECT_EQ(d.results,
            "\nBackground and T0\n\n"
            "   1     bcg(1)   104.5000     0.1000     0.0000   100.0000\n"
            "   2     bcg(2)  1204.5000     0.1000     0.0000   100.0000\n"
            "   3      T0(1)   310.0000     0.0100     0.0000   400.0000\n"
            "   4      T0(2)   320.0000     0.0100     0.0000   400.0000\n");
}

TEST(BackgroundAndT0, FractionalWindowIsTruncatedAndZeroIsTakenAsWritten) {
  FitState state = twoSpectra();
  // Ten channels give 104.5; rounding to eleven would give 105.
  EXPECT_DOUBLE_EQ(define(state, "1 bcg -10.7 0.1 0 0 0\n2 T0 300 0.01 0 0 0\n").values[0],
                   meanOfChannels(100, 10, 0));
  FitState zero = twoSpectra();
  const Defined d = define(zero, "1 bcg 0 0.1 0 0 0\n2 T0 0 0.01 0 0 0\n");
  EXPECT_EQ(d.values, (std::vector<double>{0, 0, 0, 0}));
}

TEST(BackgroundAndT0, CommonGroupsTakeTheMeanOverTheSpectra) {
  FitState state = twoSpectra();
  const Defined d = define(state, "1 bcg -5 0.1 0 0 1\n2 T0 -1 0.01 0 0 1\n");
  EXPECT_EQ(d.modes, (std::vector<int>{1, 1}));  // T0 is parameter 2
  // The two windows average 102 and 1202, so the common start value is 652.
  EXPECT_DOUBLE_EQ(d.values[0], (meanOfChannels(100, 5, 0) + meanOfChannels(200, 5, 1000)) / 2);
  EXPECT_DOUBLE_EQ(d.values[1], 315.0);
  EXPECT_EQ(d.names, (std::vector<std::string>{"bcg", "T0"}));
}

TEST(BackgroundAndT0, OwnLinesPerSpectrum) {
  // The first line's estimate window serves every spectrum; the background echo keeps the names as
  // written; the mode field of a later line may hold anything or nothing.
  FitState state = twoSpectra();
  const Defined d = define(state,
                           "1 bcgA -4 0.1 0 0 -1\n"
                           "2 bcgB -20 0.1 0 0 whatever\n"
                           "3 T0 -1 0.01 0 0 -1\n"
                           "4 T0 250 0.01 0 0\n");
  EXPECT_EQ(d.modes, (std::vector<int>{-1, -1, -1, -1}));
  // Four channels give 101.5 here and 1201.5 for the second spectrum. Had the -20 of the second
  // line counted, the latter would be 1209.5.
  EXPECT_DOUBLE_EQ(d.values[0], meanOfChannels(100, 4, 0));
  EXPECT_DOUBLE_EQ(d.values[1], meanOfChannels(200, 4, 1000));
  EXPECT_EQ(d.values[2], 310);
  EXPECT_EQ(d.values[3], 250);
  EXPECT_EQ(d.names, (std::vector<std::string>{"bcgA(1)", "bcgB(2)", "T0(1)", "T0(2)"}));
  // The blank after the name tells the name as written from the table's bcgA(1).
  EXPECT_NE(d.results.find("   1       bcgA "), std::string::npos);
  EXPECT_NE(d.results.find("   2       bcgB "), std::string::npos);

  // A later line asks for an estimate the first did not ask for: its own window.
  FitState later = twoSpectra();
  const Defined own = define(later,
                             "1 bcg 3 0.1 0 0 -1\n"
                             "2 bcg -6 0.1 0 0 -1\n"
                             "3 T0 1 0.01 0 0 1\n");
  EXPECT_DOUBLE_EQ(own.values[0], 3);
  // Six channels from 200 on give 200 + 2.5 + 1000 = 1202.5.
  EXPECT_DOUBLE_EQ(own.values[1], meanOfChannels(200, 6, 1000));
}

// The warnings after the fit judge the estimate by what it averaged: the highest count of those
// channels against the spectrum's maximum, and the file it was taken from.
TEST(BackgroundAndT0, TheEstimateRecordsWhatItAveraged) {
  // The first peak is moved to channel 105, inside the averaged channels 100 .. 109; the second
  // stays outside its window.
  FitState state = twoSpectra({105, 320});
  define(state, "1 bcg -10 0.1 0 0 0\n2 T0 -1 0.01 0 0 0\n");
  EXPECT_EQ(state.spectra[0].bcgEstimateSpectrum, "s1");
  EXPECT_DOUBLE_EQ(state.spectra[0].bcgEstimatePeakShare, 1.0);  // the peak in channel 105
  EXPECT_EQ(state.spectra[1].bcgEstimateSpectrum, "s2");
  EXPECT_DOUBLE_EQ(state.spectra[1].bcgEstimatePeakShare, 1209.0 / 5000);  // channels 200 .. 209

  FitState later = twoSpectra();
  define(later, "1 bcg 3 0.1 0 0 -1\n2 bcg -6 0.1 0 0 -1\n3 T0 1 0.01 0 0 1\n");
  // A start value taken as written averages nothing, which the state records as 0 channels.
  EXPECT_EQ(later.spectra[0].bcgEstimateChannels, 0);
  EXPECT_EQ(later.spectra[1].bcgEstimateChannels, 6);
  EXPECT_DOUBLE_EQ(later.spectra[1].bcgEstimatePeakShare, 1205.0 / 5000);
}

struct BadBackground {
  const char* groups;
  const char* message;
};

class BadBackgroundTable : public ::testing::TestWithParam<BadBackground> {};

TEST_P(BadBackgroundTable, Fails) {
  FitState state = twoSpectra();
  try {
    define(state, GetParam().groups);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    // Shifts the expected line numbers to where the groups really stand, behind a head whose
    // length depends on the number of spectra. The state is declared outside the try block so that
    // it can still be read here.
    EXPECT_EQ(std::string(failure.what()), test::movedLines(GetParam().message, linesBeforeGroups(state)));
  }
}

// The count is the start value cut to a whole number: -0.5 leaves 0 channels, and -1e30 is held at
// 2147483647, making the last channel 100 + 2147483647 - 1 = 2147483746, beyond a 32-bit int. With
// -201 the first spectrum still fits, 100 .. 300, so the second is the one named. Without a T0
// line the parser meets the next section's heading instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadBackgroundTable,
    ::testing::Values(
        // Spectrum 2's range starts at 200: channels 200 .. 400 do not exist past 399.
        BadBackground{"1 bcg -201 0.1 0 0 0\n2 T0 -1 0.01 0 0 0\n",
                      "background estimate of spectrum 2 ('s2'): channels 200 .. 400 reach past the "
                      "last channel 399"},
        BadBackground{"1 bcg -0.5 0.1 0 0 1\n2 T0 -1 0.01 0 0 0\n",
                      "background estimate of spectrum 1 ('s1'): a negative start value above -1 "
                      "asks for the mean of 0 channels"},
        BadBackground{"1 bcg -1e30 0.1 0 0 1\n2 T0 -1 0.01 0 0 0\n",
                      "background estimate of spectrum 1 ('s1'): channels 100 .. 2147483746 reach "
                      "past the last channel 399"},
        BadBackground{"1 bcg 10 0.1 0 0 0\n",
                      "c.ini:4: expected parameter line of T0 (number), found '#RF'"},
        BadBackground{"1 bcg -nan 0.1 0 0 0\n2 T0 -1 0.01 0 0 0\n",
                      "c.ini:3: expected parameter line of background (start value), found '-nan'"},
        BadBackground{"1 bcg ten 0.1 0 0 0\n2 T0 -1 0.01 0 0 0\n",
                      "c.ini:3: expected parameter line of background (start value), found 'ten'"}));

// Mode 0 comes back as one line per spectrum with mode -1, so each spectrum can carry its own
// fitted value into the next run; mode 1 stays a single line.
TEST(BackgroundAndT0, ReportAndContinuationLines) {
  struct Case {
    const char* groups;
    const char* report;
    const char* continuation;
  };
  // Step 0 keeps each parameter constant, so every minimiser reports it with error 0.
  const Case cases[] = {
      {"1 bcg 12.5 0 1 100 1\n2 T0 310.25 0 300 320 1\n",
       "Background and T0\n\n"
       "    1 bcg(1)       12.50000 +/-  0.00000\n"
       "    2 T0(1)        310.2500 +/-  0.00000\n",
       "#parameters\n#bcg\n"
       "1 bcg  12.50000  0.00000  1.00000 100.00000   1\n"
       "2 T0  310.25000  0.00000 300.00000 320.00000   1\n"},
      {"1 bcg 12.5 0 1 100 0\n2 T0 310.25 0 300 320 -1\n3 T0 311 0 301 321 -1\n",
       "Background and T0\n\n"
       "    1 bcg(1)       12.50000 +/-  0.00000\n"
       "    2 bcg(2)       12.50000 +/-  0.00000\n"
       "    3 T0(1)        310.2500 +/-  0.00000\n"
       "    4 T0(2)        311.0000 +/-  0.00000\n",
       "#parameters\n#bcg\n"
       "1 bcg  12.50000  0.00000  1.00000 100.00000  -1\n"
       "2 bcg  12.50000  0.00000  1.00000 100.00000  -1\n"
       "3 T0  310.25000  0.00000 300.00000 320.00000  -1\n"
       "4 T0  311.00000  0.00000 301.00000 321.00000  -1\n"},
  };
  for (const Case& c : cases) {
    FitState state = twoSpectra();
    TMinuit minuit;
    {
      // Takes the echo of the definition and closes before the next capture opens, so that one
      // holds nothing but the report.
      test::CapturedReport quiet(state.out);
      defineBackgroundAndT0(state, minuit, definitionOf(state, c.groups));
    }
    test::CapturedReport report(state.out);
    // No minimiser runs: the values are read back from the TMinuit that the definition filled.
    reportBackgroundAndT0(state, readStartResult(minuit, state.parameters.parameterCount));
    EXPECT_EQ(report.console(), c.report);
    EXPECT_EQ(report.results(), c.report);
    EXPECT_EQ(report.continuation(), c.continuation);
  }
}

TEST(BackgroundAndT0, FittedValuesBelowZeroAreContinuedFromZeroWithAWarning) {
  FitState state = twoSpectra();
  TMinuit minuit;
  {
    test::CapturedReport quiet(state.out);
    defineBackgroundAndT0(state, minuit, definitionOf(state, "1 bcg 12.5 0 0 0 1\n2 T0 310.25 0 0 0 1\n"));
  }
  // The fit ended below 0 on both (a free parameter without limits may).
  int flag = 0;
  // Redefines the parameters after the definition has set them, standing in for a fit's result.
  // TMinuit numbers them from 0 here, whereas the report starts at 1.
  minuit.mnparm(0, "bcg", -0.75, 0, 0, 0, flag);
  minuit.mnparm(1, "T0", -0.25, 0, 0, 0, flag);
  test::CapturedReport report(state.out);
  reportBackgroundAndT0(state, readStartResult(minuit, state.parameters.parameterCount));
  // The report keeps the fitted negative values; the change to 0 concerns the continuation alone.
  EXPECT_EQ(report.results(),
            "Background and T0\n\n    1 bcg(1)       -0.75000 +/-  0.00000\n"
            "warning: fitted bcg(1) -0.75000 is below 0; the continuation file starts it at 0, as a "
            "negative start value asks for an estimate\n"
            "    2 T0(1)         -0.2500 +/-  0.00000\n"
            "warning: fitted T0(1) -0.25000 is below 0; the continuation file starts it at 0, as a "
            "negative start value asks for an estimate\n");
  EXPECT_EQ(report.console(), report.results());
  // Written as -0.75, the background would be read next time as a request for the mean of 0
  // channels and be refused.
  EXPECT_EQ(report.continuation(),
            "#parameters\n#bcg\n1 bcg   0.00000  0.00000  0.00000  0.00000   1\n"
            "2 T0   0.00000  0.00000  0.00000  0.00000   1\n");
}

}  // namespace
}  // namespace kestor
