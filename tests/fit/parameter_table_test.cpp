/*
 * Checks how parameter lines of a control file become entries of the parameter table and
 * definitions in MINUIT. readGroup reads one group, places it at the next free index, echoes it
 * and returns its first index. The table keeps the start values, from which redefineAll can define
 * everything anew after a fit has moved the parameters, while readBack copies MINUIT's current
 * values into the table. The cases cover the sharing modes, that restoration and the upper bound
 * on the number of parameters.
 */
#include "fit/parameter_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/captured_report.h"
#include "minuit/TMinuit.h"
#include "state/failure.h"
#include "test_support.h"

namespace kestor {
namespace {

// One group of lines and what it must leave in the table, in MINUIT and in the results stream.
struct SharingCase {
  const char* title;
  int spectra;
  std::string lines;  // the group, then a group "z" that must start at the next index
  std::vector<std::string> names;
  // The modes as stored, which may differ from the file: a 2 is kept as 0.
  std::vector<int> modes;
  std::vector<double> values;
  std::string echo;
};

// A line holds a number, name, start value, step, two limits and the mode. Mode 1 gives one
// parameter for all spectra under its plain name; 0 gives one per spectrum from the same line,
// with the spectrum number appended; -1 reads a line for each spectrum, and only the first line's
// mode field matters.
const std::vector<SharingCase> sharingCases = {
    {"common", 2, "1 w 0.2 0.01 0 1 1\n", {"w"}, {1}, {0.2},
     "   1          w     0.2000     0.0100     0.0000     1.0000\n"},
    {"one line per spectrum", 2, "1 w 0.2 0.01 0 1 0\n", {"w(1)", "w(2)"}, {0, 0}, {0.2, 0.2},
     "   1       w(1)     0.2000     0.0100     0.0000     1.0000\n"
     "   2       w(2)     0.2000     0.0100     0.0000     1.0000\n"},
    {"mode 2 behaves like 0", 2, "1 w 0.2 0.01 0 1 2\n", {"w(1)", "w(2)"}, {0, 0}, {0.2, 0.2},
     "   1       w(1)     0.2000     0.0100     0.0000     1.0000\n"
     "   2       w(2)     0.2000     0.0100     0.0000     1.0000\n"},
    {"own lines, the later mode field holds anything", 2, "1 w 0.2 0.01 0 1 -1\n2 v 0.3 0.02 0.1 2 x\n",
     {"w(1)", "v(2)"}, {-1, -1}, {0.2, 0.3},
     "   1       w(1)     0.2000     0.0100     0.0000     1.0000\n"
     "   2       v(2)     0.3000     0.0200     0.1000     2.0000\n"},
    {"own lines, the later mode field missing", 2, "1 w 0.2 0.01 0 1 -1\n2 w 0.3 0.02 0.1 2\n",
     {"w(1)", "w(2)"}, {-1, -1}, {0.2, 0.3},
     "   1       w(1)     0.2000     0.0100     0.0000     1.0000\n"
     "   2       w(2)     0.3000     0.0200     0.1000     2.0000\n"},
    {"one spectrum, mode 0", 1, "1 w 0.2 0.01 0 1 0\n", {"w(1)"}, {0}, {0.2},
     "   1       w(1)     0.2000     0.0100     0.0000     1.0000\n"},
    {"one spectrum, mode -1", 1, "1 w 0.2 0.01 0 1 -1\n", {"w(1)"}, {-1}, {0.2},
     "   1       w(1)     0.2000     0.0100     0.0000     1.0000\n"},
};

class SharingModes : public ::testing::TestWithParam<SharingCase> {};

TEST_P(SharingModes, DefineNamedParametersAtTheNextIndex) {
  const SharingCase& c = GetParam();
  FitState state;
  state.spectrumCount = c.spectra;
  TMinuit minuit;
  test::CapturedStream printout;
  minuit.SetPrintStream(printout.file());
  test::CapturedReport report(state.out);
  // The 9 in front of z does not choose its index; z goes right behind the group before it.
  ControlReader reader("c.ini", c.lines + "9 z 5 0 0 0 1\n#next\n");
  EXPECT_EQ(readGroup(state, minuit, reader, "w"), 0);
  // Taken before z is read, so that it holds the echo of the tested group alone.
  const std::string echo = report.results();
  const int after = static_cast<int>(c.names.size());
  EXPECT_EQ(readGroup(state, minuit, reader, "z"), after);
  // Finding the next header here shows that both groups consumed exactly their own lines,
  // including an odd last field such as the x.
  EXPECT_EQ(reader.readWord("header"), "#next");

  const ParameterTable& table = state.parameters;
  EXPECT_EQ(table.nextParam, after + 1);
  EXPECT_EQ(table.parameterCount, after + 1);
  EXPECT_EQ(minuit.GetNumPars(), after);  // z has step 0: a constant
  // The table and MINUIT must agree on every value at the same index.
  for (int k = 0; k < after; ++k) {
    EXPECT_EQ(table.name[k], c.names[k]) << k;
    EXPECT_EQ(table.mode[k], c.modes[k]) << k;
    EXPECT_DOUBLE_EQ(table.value[k], c.values[k]) << k;
    double value = 0, error = 0;
    minuit.GetParameter(k, value, error);
    EXPECT_DOUBLE_EQ(value, c.values[k]) << k;
  }
  EXPECT_EQ(table.name[after], "z");
  EXPECT_EQ(echo, c.echo);
  EXPECT_EQ(report.console(), "");
}

// Cases are named by index because the titles contain blanks and commas, which test names may not.
INSTANTIATE_TEST_SUITE_P(Cases, SharingModes, ::testing::ValuesIn(sharingCases),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(ParameterTable, RedefinitionRestoresTheStartValuesOfTheFirstMember) {
  FitState state;
  state.spectrumCount = 2;
  TMinuit minuit;
  test::CapturedStream printout;
  minuit.SetPrintStream(printout.file());
  test::CapturedReport report(state.out);
  // With two spectra w takes indices 0 and 1, and the common t takes index 2.
  ControlReader reader("c.ini", "1 w 0.2 0.01 0 1 0\n2 t 3.5 0.1 0 0 1\n");
  readGroup(state, minuit, reader, "w");
  readGroup(state, minuit, reader, "t");
  int flag = 0;
  // Overwrites value, name, step and limits in MINUIT only, as if a fit had moved the parameters;
  // the table still holds the start values.
  for (int k = 0; k < 3; ++k) minuit.mnparm(k, "moved", 0.7, 0.01, 0, 1, flag);

  redefineAll(state, minuit);
  const double expected[] = {0.2, 0.2, 3.5};
  for (int k = 0; k < 3; ++k) {
    readBack(state.parameters, minuit, k);
    EXPECT_DOUBLE_EQ(state.parameters.fitted[k], expected[k]) << k;
  }
  // Defining an existing index again replaces it, so the count stays at three.
  EXPECT_EQ(minuit.GetNumPars(), 3);
}

TEST(ParameterTable, MoreThanTheTableHoldsNamesTheLineOfTheGroup) {
  FitState state;
  state.spectrumCount = 30;
  TMinuit minuit;
  test::CapturedStream printout;
  minuit.SetPrintStream(printout.file());
  test::CapturedReport report(state.out);
  ControlReader reader("c.ini", "h\n1 a 1 0.1 0 0 0\n2 b 1 0.1 0 0 0\n3 c 1 0.1 0 0 1\n");
  reader.skipLine();
  readGroup(state, minuit, reader, "a");
  try {
    readGroup(state, minuit, reader, "b");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(),
                 "c.ini:3: too many parameters: b needs parameter 60, at most 50 are possible");
  }
}

}  // namespace
}  // namespace kestor
