/*
 * Defines parameter groups from a parsed control file and checks that the parameter table and the
 * minimiser agree on them. A group's mode decides whether its line becomes one shared parameter, a
 * copy for each spectrum, or the first of one line per spectrum. Groups take consecutive indices
 * in the order of the defineGroup calls, each starting where the last one ended. The table keeps
 * the start values, from which redefineAll can set the minimiser up again.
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

// names, modes and values list the expected parameters of the first group in index order; their
// number is also the index at which "z" must start.
struct SharingCase {
  const char* title;
  int spectra;
  std::string lines;  // the group, then a group "z" that must start at the next index
  std::vector<std::string> names;
  std::vector<int> modes;
  std::vector<double> values;
  std::string echo;
};

// With two spectra, mode 1 gives one parameter w, modes 0 and 2 give w(1) and w(2) from the same
// line, and mode -1 reads a line for each spectrum. The table stores mode 2 as 0, and the mode of
// the first line holds for the lines after it, whatever they have in that field.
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

// The first two groups of a control file for `spectra` spectra, read into its definition: `lines`
// stand where the background and T0 groups do.
Definition firstGroups(int spectra, const std::string& lines) {
  return parseDefinition("c.ini", test::controlFileAround(spectra, lines + test::afterBackgroundAndT0), false);
}

class SharingModes : public ::testing::TestWithParam<SharingCase> {};

TEST_P(SharingModes, DefineNamedParametersAtTheNextIndex) {
  const SharingCase& c = GetParam();
  FitState state;
  state.spectrumCount = c.spectra;
  TMinuit minuit;
  test::CapturedStream printout;
  minuit.SetPrintStream(printout.file());
  test::CapturedReport report(state.out);
  // The 9 in front of z does not decide its place: z is expected at the next free index.
  const Definition definition = firstGroups(c.spectra, c.lines + "9 z 5 0 0 0 1\n");
  // defineGroup returns the index of the group's first parameter: 0 here, and the size of this
  // group for the next.
  EXPECT_EQ(defineGroup(state, minuit, definition.background), 0);
  // The echo is taken before z is defined, or z's line would be in it too.
  const std::string echo = report.results();
  const int after = static_cast<int>(c.names.size());
  EXPECT_EQ(defineGroup(state, minuit, definition.t0), after);

  const ParameterTable& table = state.parameters;
  EXPECT_EQ(table.nextParam, after + 1);
  EXPECT_EQ(table.parameterCount, after + 1);
  // The table counts z and the minimiser does not, so the two counts differ by one.
  EXPECT_EQ(minuit.GetNumPars(), after);  // z has step 0: a constant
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

// Cases are named by index because the titles contain spaces and commas, which test names may not.
INSTANTIATE_TEST_SUITE_P(Cases, SharingModes, ::testing::ValuesIn(sharingCases),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(ParameterTable, RedefinitionRestoresTheStartValuesOfTheFirstMember) {
  FitState state;
  state.spectrumCount = 2;
  TMinuit minuit;
  test::CapturedStream printout;
  minuit.SetPrintStream(printout.file());
  test::CapturedReport report(state.out);
  const Definition definition = firstGroups(2, "1 w 0.2 0.01 0 1 0\n2 t 3.5 0.1 0 0 1\n");
  defineGroup(state, minuit, definition.background);
  defineGroup(state, minuit, definition.t0);
  int flag = 0;
  // Overwrites name, value, step and limits of w(1), w(2) and t in the minimiser only; the table
  // still has what the file said.
  for (int k = 0; k < 3; ++k) minuit.mnparm(k, "moved", 0.7, 0.01, 0, 1, flag);

  redefineAll(state, minuit);
  const double expected[] = {0.2, 0.2, 3.5};
  for (int k = 0; k < 3; ++k) {
    double value = 0, error = 0;
    minuit.GetParameter(k, value, error);
    EXPECT_DOUBLE_EQ(value, expected[k]) << k;
  }
  // Redefining replaces the parameters at their indices and adds none.
  EXPECT_EQ(minuit.GetNumPars(), 3);
}

TEST(ParameterTable, GrowsPastFiftyParameters) {
  FitState state;
  state.spectrumCount = 30;
  TMinuit minuit;
  test::CapturedStream printout;
  minuit.SetPrintStream(printout.file());
  test::CapturedReport report(state.out);
  // a and b as the background and T0 groups, c as the RF's only position.
  const Definition definition = parseDefinition(
      "c.ini", test::controlFileAround(30, "1 a 1 0.1 0 0 0\n2 b 2 0.1 0 0 0\n#RF\n3 1\n3 c 3 0.1 0 0 1\n"
                                           "4 w 0.25 0 0 0 1\n#inverse spectrum\n5 I 0 0 0 0 1\n#source\n0,0\n"
                                           "#sample\n0\n0,0\n"),
      false);
  // The order sets the indices: a takes 0 to 29, b 30 to 59, each with one parameter per spectrum,
  // and the common c takes 60, so 2 * 30 + 1 = 61 in all. The other groups are parsed but not
  // defined, so they do not count.
  for (const GroupDefinition* group : {&definition.background, &definition.t0, &definition.rf.groups[0]}) {
    defineGroup(state, minuit, *group);
  }
  EXPECT_EQ(state.parameters.parameterCount, 61);
  EXPECT_EQ(minuit.GetNumPars(), 61);
  EXPECT_EQ(state.parameters.name[59], "b(30)");
  EXPECT_EQ(state.parameters.name[60], "c");
  double value = 0, error = 0;
  minuit.GetParameter(60, value, error);
  EXPECT_EQ(value, 3.0);
}

}  // namespace
}  // namespace kestor
