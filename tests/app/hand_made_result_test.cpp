// The reports after a fit read the fit result alone: written from a result made by hand, with no
// minimiser anywhere, they give the lines a fit ending in those values gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sequence.h"
#include "fit/background_t0.h"
#include "fit/fit_result.h"
#include "fit/group_lines.h"
#include "input/captured_report.h"
#include "model/inverse_spectrum.h"
#include "output/results_report.h"
#include "test_support.h"

namespace kestor {
namespace {

// Builds a parameter table and a fit result from the same hand-written rows and passes them to the
// report functions, whose text is captured and compared. The table receives the start values,
// steps and limits, the result receives the fitted values and errors, so the expected text shows
// which source each number came from. The group reports run in parameter order, each starting at
// the index the one before it ended at.
struct Line {
  const char* name;
  int mode;
  double start, step, lower, upper;
  double value, error;
  bool fixed;
};

// Two spectra: bcg per spectrum, T0 common and fixed, I_inv one line for both. The start values
// differ from the results, so a line that printed the table would show.
const Line lines[] = {
    {"bcg(1)", -1, 10.0, 1.0, 0.0, 100.0, 12.25, 0.5, false},
    {"bcg(2)", -1, 10.0, 1.0, 0.0, 100.0, 13.75, 0.25, false},
    {"T0", 1, 300.0, 0.0, 300.0, 310.0, 305.125, 0.0125, true},
    {"I_inv(1)", 0, 0.01, 0.001, 0.0, 0.1, 0.0325, 0.002, false},
    {"I_inv(2)", 0, 0.01, 0.001, 0.0, 0.1, 0.0275, 0.0015, false},
};

// Fills the two sides from the rows above: state as it stands before a fit, result as a fit would
// leave it.
struct HandMade {
  FitState state;
  FitResult result;
  HandMade() {
    state.spectrumCount = 2;
    ParameterTable& table = state.parameters;
    // Makes room before the loop writes to the columns by index.
    table.reserveParameters(std::size(lines));
    table.parameterCount = std::size(lines);
    int free = 0;
    for (std::size_t k = 0; k < std::size(lines); ++k) {
      const Line& l = lines[k];
      table.name[k] = l.name;
      table.mode[k] = l.mode;
      table.value[k] = l.start;
      table.step[k] = l.step;
      table.lower[k] = l.lower;
      table.upper[k] = l.upper;
      ParameterResult p;
      p.number = static_cast<int>(k) + 1;
      p.name = l.name;
      p.value = l.value;
      p.error = l.error;
      p.fixed = l.fixed;
      // Counts free parameters only: the five rows get 0, 1, -1, 2 and 3.
      p.freeIndex = l.fixed ? -1 : free++;
      result.minimiser.parameters.push_back(p);
    }
    // Total, free and fixed; must agree with the rows above if one is added or its fixed flag
    // changes.
    result.counts = {5, 4, 1};
  }
};

TEST(HandMadeResult, GroupReportsPrintItsValuesAndErrors) {
  HandMade h;
  test::CapturedReport report(h.state.out);
  reportBackgroundAndT0(h.state, h.result);
  // Starts after the three parameters already reported and returns the index after its own two, 3
  // + 2 = 5.
  EXPECT_EQ(reportInverseSpectrum(h.state, h.result, 3), 5);
  const std::string lines =
      "Background and T0\n\n"
      "    1 bcg(1)       12.25000 +/-  0.50000\n"
      "    2 bcg(2)       13.75000 +/-  0.25000\n"
      "    3 T0(1)        305.1250 +/-  0.01250\n"
      "\ninverse spectrum\n\n"
      "    4 I_inv(1)       0.03250 +/-  0.00200\n"
      "    5 I_inv(2)       0.02750 +/-  0.00150\n";
  EXPECT_EQ(report.console(), lines);
  EXPECT_EQ(report.results(), lines);
  // The restart lines mix both sources: 12.25 is the fitted value, while step and limits come from
  // the table. The common mode 0 of I_inv is written as -1, one line per spectrum, so that the two
  // different values are both kept.
  EXPECT_EQ(report.continuation(),
            "#parameters\n#bcg\n"
            "1 bcg  12.25000  1.00000  0.00000 100.00000  -1\n"
            "2 bcg  13.75000  1.00000  0.00000 100.00000  -1\n"
            "3 T0  305.12500  0.00000 300.00000 310.00000   1\n"
            "#inverse spectrum\n"
            "4 I_inv   0.03250  0.00100  0.00000  0.10000  -1\n"
            "5 I_inv   0.02750  0.00100  0.00000  0.10000  -1\n");
}

TEST(HandMadeResult, KeptValuesAreTheResultsPerSpectrum) {
  HandMade h;
  test::CapturedReport report(h.state.out);
  const GroupLineFormats formats{"%5d x(%d) %8.5lf %8.5lf\n", "%5d x(%d) %8.5lf %8.5lf\n", "%d x %8.5lf\n"};
  std::vector<double> kept(2, 0.0);
  // One parameter is consumed, index 2 to 3, yet the callback runs for both spectra.
  EXPECT_EQ(reportGroupKeeping(h.state, h.result, 2, formats, 0, [&](int s, double v) { kept[s] = v; }), 3);
  EXPECT_EQ(kept, (std::vector<double>{305.125, 305.125}));  // common: every spectrum
  EXPECT_EQ(reportGroupKeeping(h.state, h.result, 3, formats, 0, [&](int s, double v) { kept[s] = v; }), 5);
  EXPECT_EQ(kept, (std::vector<double>{0.0325, 0.0275}));
}

TEST(HandMadeResult, CountsAndSequenceLineComeFromIt) {
  HandMade h;
  {
    test::CapturedReport report(h.state.out);
    writeMinimiserCounts(h.result.counts, h.state.out);
    EXPECT_EQ(report.results(),
              "number of parameters: 5\nnumber of free parameters : 4\nnumber of fixed parameters: 1\n\n");
  }
  h.state.sequenceMode = SequenceMode::Sessions;
  // Members count from 0 here and from 1 in the table, so 2 is printed as 3.
  h.state.sequenceMember = 2;
  test::CapturedStream table;
  writeSequenceTableLine(h.state, h.result, table.file());
  // After the member number come pairs of value and error in parameter order, the fixed T0
  // included.
  EXPECT_EQ(table.text(),
            "    3   12.2500     0.5000   13.7500     0.2500  305.1250     0.0125    0.0325     0.0020"
            "    0.0275     0.0015\n");
}

}  // namespace
}  // namespace kestor
