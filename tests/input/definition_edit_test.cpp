// Editing a definition through its text: parameters found by report and written name, values that
// read back exactly, a shared group split per spectrum, commands judged as the file's are.
#include "input/definition_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "state/failure.h"
#include "test_support.h"

namespace kestor {
namespace {

// Two spectra: bcg per spectrum from one line (mode 0), T0 a line per spectrum (mode -1) written
// as "t0a" and "t0b", the rest common; tau1 is written "life".
const char* const control =
    "#spectra\n2,0\na.dat b.dat\n400\n1,399\n1,399\n#calibration\n0.025\n#parameters\n#bcg\n"
    "1 bcg -100 1.0 0 0 0  comment\n"
    "3 t0a -1 0.1 0 0 -1\n4 t0b 50 0.1 0 0\n"
    "#RF\n3\n1\n5 RFmu1 0.0 0.0 0 0 1\n6 RFw1 0.25 0.005 0.1 0.5 1\n#inverse\n7 I_inv 0 0 0 0 1\n"
    "#source\n0,0\n#sample\n0\n1,0\n10 life 0.150 0.005 0.05 0.5 1\n#commands\nMIGRAD\nHESSE\n";

Definition parsed() { return parseDefinition("k.ini", control); }

std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

TEST(DefinitionEdit, ParametersAreFoundByReportAndWrittenName) {
  const Definition d = parsed();
  std::vector<std::string> names;
  for (const ParameterEntry& entry : parameterEntries(d)) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"bcg", "bcg(1)", "bcg(2)", "T0(1)", "T0(2)", "RFmu1", "RFw1", "I_inv",
                                             "tau1"}));
  struct Case {
    const char* name;
    int spectrum;
    double value;
  };
  for (const Case& c : {Case{"bcg", -1, -100}, Case{"bcg(2)", 1, -100}, Case{"T0(2)", 1, 50}, Case{"t0a", 0, -1},
                        Case{"t0b(2)", 1, 50}, Case{"tau1", -1, 0.15}, Case{"life", -1, 0.15}, Case{"RFw1", -1, 0.25}}) {
    const ParameterAddress a = findParameter(d, c.name);
    EXPECT_EQ(a.spectrum, c.spectrum) << c.name;
    EXPECT_EQ(parameterLineAt(d, a).value, c.value) << c.name;
  }
  EXPECT_EQ(failureOf([&] { findParameter(d, "tau9"); }).rfind("no parameter 'tau9' (the parameters: bcg, bcg(1)", 0), 0u);
  EXPECT_EQ(failureOf([&] { parameterLineAt(d, {findParameter(d, "bcg").group, 2}); }),
            "no spectrum 3: the control file names 2");
}

TEST(DefinitionEdit, EditedValuesReadBackExactlyAndLinesKeepTheirPlace) {
  const Definition d = parsed();
  ParameterLine values = parameterLineAt(d, findParameter(d, "tau1"));
  values.value = 0.1 + 0.2;  // no short decimal
  values.step = 0.0;
  values.lower = 1e-300;
  values.upper = 0.7;
  const Definition edited = withParameterValues(d, findParameter(d, "tau1"), values);
  const ParameterLine& back = parameterLineAt(edited, findParameter(edited, "life"));
  EXPECT_EQ(back.value, 0.1 + 0.2);
  EXPECT_EQ(back.step, 0.0);
  EXPECT_EQ(back.lower, 1e-300);
  EXPECT_EQ(back.line, parameterLineAt(d, findParameter(d, "tau1")).line);
  EXPECT_EQ(edited.commands.size(), 2u);
}

// A spectrum's parameter of a group written once for all spectra: the group gets a line per
// spectrum, the other spectrum's a copy of the shared line; the lines after it move down.
TEST(DefinitionEdit, ASpectrumOfASharedGroupGetsItsOwnLine) {
  const Definition d = parsed();
  ParameterLine values = parameterLineAt(d, findParameter(d, "bcg(2)"));
  values.value = 12.5;
  const Definition edited = withParameterValues(d, findParameter(d, "bcg(2)"), values);
  const GroupDefinition& bcg = edited.background;
  ASSERT_EQ(bcg.lines.size(), 2u);
  EXPECT_EQ(bcg.mode(), -1);
  EXPECT_EQ(bcg.lines[0].value, -100);
  EXPECT_EQ(bcg.lines[0].step, 1.0);
  EXPECT_EQ(bcg.lines[1].value, 12.5);
  EXPECT_EQ(edited.t0.lines[0].line, d.t0.lines[0].line + 1);
  EXPECT_EQ(failureOf([&] { findParameter(edited, "bcg"); }),
            "the name 'bcg' is written on more than one line: bcg(1), bcg(2)");
}

TEST(DefinitionEdit, CommandsAreJudgedAsTheFilesAre) {
  const Definition d = parsed();
  const Definition edited = withCommands(d, {"MULTISTART 8", "mig", "HESSE", "MINOS"});
  ASSERT_EQ(edited.commands.size(), 4u);
  EXPECT_EQ(edited.commands[0].command, "MULTISTART 8");
  EXPECT_EQ(edited.commands[1].command, "mig");
  EXPECT_EQ(withCommands(d, {}).commands.size(), 0u);
  const int first = d.commandsHeaderLine + 1;
  EXPECT_EQ(failureOf([&] { withCommands(d, {"MIGRAD", "MINSO"}); }),
            "k.ini:" + std::to_string(first + 1) + ": unknown command 'MINSO' (did you mean MINOS?)");
  EXPECT_EQ(failureOf([&] { withCommands(d, {"MIN"}); }),
            "k.ini:" + std::to_string(first) + ": ambiguous command 'MIN' (MINIMIZE or MINOS)");
  EXPECT_FALSE(failureOf([&] { withCommands(d, {"MIGRAD\nHESSE"}); }).empty());
  EXPECT_FALSE(failureOf([&] { withCommands(d, {" "}); }).empty());
  // A file that ends before its commands' header gets one.
  std::string text = control;
  text.resize(text.find("#commands"));
  const Definition bare = parseDefinition("k.ini", text);
  EXPECT_EQ(withCommands(bare, {"MIGRAD"}).commands.size(), 1u);
}

}  // namespace
}  // namespace kestor
