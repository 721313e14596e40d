/*
 * Runs the commands of a control file against a real minimiser with a simple quadratic objective,
 * and checks what is echoed, stored and judged. Commands are first parsed from a '#commands'
 * section, then kept in the fit state, run by runCommands and written back by writeCommandsSection
 * for a continuation. The objective words change the state between commands, so their order
 * matters. The judging functions are tested apart from the minimiser, on tables of made-up
 * statuses and command sequences.
 */
#include "fit/minimiser_driver.h"

#include <gtest/gtest.h>

#include "input/definition.h"
#include "minuit/TMinuit.h"
#include "state/failure.h"
#include "test_support.h"

namespace kestor {
namespace {

// The minimum lies at a = 1, b = 0, away from the start values 0 and 0.5, so finding a near 1
// shows that a minimisation really ran.
void bowl(int&, double*, double& f, double* p, int) { f = (p[0] - 1.0) * (p[0] - 1.0) + 0.5 * p[1] * p[1]; }

// The commands of a control file whose '#commands' section is `section`, as the program reads them.
std::vector<std::string> commandsOf(const std::string& section) {
  // The text goes through the real parser, so a faulty section throws Failure here, before a
  // minimiser is involved.
  std::vector<std::string> commands;
  for (const CommandDefinition& c : parseDefinition("c.ini", test::controlFileWithCommands(section)).commands) {
    commands.push_back(c.command);
  }
  return commands;
}

// The state holds plain file pointers into the captured streams, so both live together in the
// fixture. Console, results and continuation are captured apart to tell which text goes where;
// printout takes what the minimiser itself prints.
struct DriverFixture {
  FitState state;
  TMinuit minuit;
  test::CapturedStream console, results, continuation, printout;
  DriverFixture() {
    state.out.console = console.file();
    state.out.results = results.file();
    state.out.continuation = continuation.file();
    minuit.SetPrintStream(printout.file());
    minuit.SetFCN(bowl);
    int flag = 0;
    minuit.mnparm(0, "a", 0.0, 0.1, 0, 0, flag);
    minuit.mnparm(1, "b", 0.5, 0.1, 0, 0, flag);
  }
};

TEST(MinimiserDriver, CommandsAreOneWordPerLineEchoedAndRepeated) {
  DriverFixture fx;
  // Only the first word of a line survives: "MIGRAD 5000" becomes MIGRAD and "   HESSE now"
  // becomes HESSE. Empty and blank lines give no command.
  fx.state.commands.commands = commandsOf("#commands\nMIGRAD 5000\n\n   HESSE now\n  \n");
  const CommandOutcome outcome = runCommands(fx.state, commandContext(fx.state), fx.minuit);
  EXPECT_FALSE(outcome.failed()) << outcome.failure;
  EXPECT_EQ(fx.state.commands.commands, (std::vector<std::string>{"MIGRAD", "HESSE"}));
  EXPECT_EQ(fx.results.text(), "MIGRAD\nHESSE\n");
  double value = 0, error = 0;
  fx.minuit.GetParameter(0, value, error);
  EXPECT_NEAR(value, 1.0, 1e-4);
  EXPECT_NEAR(error, 1.0, 1e-3);  // F rises by 1 one unit away

  // The section is rebuilt from the stored words, not from the original text, so the argument 5000
  // and the blank lines are gone.
  writeCommandsSection(fx.state.commands, fx.state.out);
  EXPECT_EQ(fx.continuation.text(), "#commands\nMIGRAD\nHESSE\n");
  // A later member replays the stored words.
  fx.results.clear();
  // The results were cleared first, so the text compared next is the echo of this second run
  // alone.
  runCommands(fx.state, commandContext(fx.state), fx.minuit);
  EXPECT_EQ(fx.results.text(), "MIGRAD\nHESSE\n");
}

TEST(MinimiserDriver, ObjectiveWordsAreExecutedHereAndNamedAfterEveryMinimisation) {
  DriverFixture fx;
  // The lower-case "poisson" checks that the word is recognised in either case yet echoed and
  // stored as it was typed.
  fx.state.commands.commands = commandsOf("#commands\nMIGRAD\npoisson\nMIGRAD\nHESSE\nPEARSON\nSAVE\n");
  const CommandOutcome outcome = runCommands(fx.state, commandContext(fx.state), fx.minuit);
  EXPECT_FALSE(outcome.failed()) << outcome.failure;
  // The minimiser never sees the words: it would have reported an unknown command.
  EXPECT_EQ(fx.printout.text().find("UNKNOWN COMMAND"), std::string::npos) << fx.printout.text();
  // The objective line follows each MIGRAD and the HESSE, but not the objective words or SAVE. The
  // first MIGRAD names Pearson, which is in effect before a word has changed it.
  EXPECT_EQ(fx.results.text(),
            "MIGRAD\nobjective: Pearson chi-square\npoisson\nMIGRAD\nobjective: Poisson likelihood ratio\n"
            "HESSE\nobjective: Poisson likelihood ratio\nPEARSON\nSAVE\n");
  EXPECT_NE(fx.console.text().find("objective: Poisson likelihood ratio\n"), std::string::npos);
  // The last command that evaluated the objective was a Poisson one; PEARSON is in effect after it.
  EXPECT_EQ(fx.state.fittedObjective, ObjectiveKind::Poisson);
  EXPECT_EQ(fx.state.objective, ObjectiveKind::Pearson);
  // The continuation repeats the words, so that a restart fits the same way.
  writeCommandsSection(fx.state.commands, fx.state.out);
  EXPECT_EQ(fx.continuation.text(), "#commands\nMIGRAD\npoisson\nMIGRAD\nHESSE\nPEARSON\nSAVE\n");
  // A later member starts again from Pearson's.
  fx.state.commands.commands = {"MIGRAD", "POISSON"};
  runCommands(fx.state, commandContext(fx.state), fx.minuit);
  // POISSON comes after the only MIGRAD, so it changes the objective in effect but not the one
  // recorded for the fit.
  EXPECT_EQ(fx.state.fittedObjective, ObjectiveKind::Pearson);
  EXPECT_EQ(fx.state.objective, ObjectiveKind::Poisson);
}

TEST(MinimiserDriver, ObjectiveWordsAreWholeWords) {
  const struct {
    const char* command;
    bool word;
    ObjectiveKind kind;
  } cases[] = {{"POISSON", true, ObjectiveKind::Poisson}, {"Pearson", true, ObjectiveKind::Pearson},
               {"POISSONS", false, ObjectiveKind::Pearson}, {"POIS", false, ObjectiveKind::Pearson},
               {"PEARSON 1", false, ObjectiveKind::Pearson}, {"MIGRAD", false, ObjectiveKind::Pearson}};
  for (const auto& c : cases) {
    // Starting from Pearson, the rejected commands also show that kind is left alone when the
    // function returns false; the POISSON case is the one that shows it being written.
    ObjectiveKind kind = ObjectiveKind::Pearson;
    EXPECT_EQ(isObjectiveWord(c.command, kind), c.word) << c.command;
    EXPECT_EQ(kind, c.kind) << c.command;
  }
}

TEST(MinimiserDriver, MissingOrEmptyCommandSectionRunsNothing) {
  // A missing section, an empty one and one of blank lines all give an empty list, which counts as
  // success and not as a failure.
  for (const char* text : {"", "#commands\n", "#commands\n\n  \n"}) {
    DriverFixture fx;
    fx.state.commands.commands = commandsOf(text);
    EXPECT_FALSE(runCommands(fx.state, commandContext(fx.state), fx.minuit).failed());
    EXPECT_TRUE(fx.state.commands.commands.empty()) << text;
  }
}

TEST(MinimiserDriver, AFaultInTheSectionIsFoundWhileReadingBeforeAnyCommand) {
  std::string tooMany = "#commands\n";
  for (int i = 0; i < 51; ++i) tooMany += "MIGRAD\n";
  // The 72 X's are one character over the limit and no known command either; the message expected
  // shows that the length is judged first. MIN is refused because it begins both MINIMIZE and
  // MINOS.
  const std::pair<std::string, std::string> cases[] = {
      {tooMany, "c.ini:52: more than 50 commands"},
      {"#commands\nMIGRAD\n" + std::string(72, 'X') + "\n",
       "c.ini:3: command longer than 71 characters: '" + std::string(72, 'X') + "'"},
      {"#commands\nMIGRAD\nhese\nMINOS\n", "c.ini:3: unknown command 'hese' (did you mean HESSE?)"},
      {"#commands\nMIGRAD 100\n  MIN 2\n", "c.ini:3: ambiguous command 'MIN' (MINIMIZE or MINOS)"},
  };
  for (const auto& [text, message] : cases) {
    try {
      commandsOf(text);
      FAIL() << "no failure";
    } catch (const Failure& failure) {
      // The messages above count lines from the section's heading; they are shifted by the lines
      // the test's control file has before it.
      EXPECT_EQ(failure.what(), test::movedLines(message, test::linesBeforeCommands()));
    }
  }
}

TEST(MinimiserDriver, FailureJudgedFromStatusAndMatrix) {
  struct Case {
    const char* command;
    int status;
    int covariance;
    const char* failure;
  };
  // A minimisation or MINOS is judged by its status, HESSE by the covariance status, where only
  // MINUIT's 3, a full accurate matrix, passes. Status 4 after IMPROVE is not held against the
  // fit. The message names the command in capitals even for "migrad".
  const Case cases[] = {
      {"MIGRAD", 0, 3, ""},
      {"MIGRAD", 4, 1, "MIGRAD did not converge"},
      {"migrad", 4, 1, "MIGRAD did not converge"},
      {"MINIMIZE", 4, 1, "MINIMIZE did not converge"},
      {"SIMPLEX", 4, 0, "SIMPLEX did not converge"},
      {"MINOS", 4, 3, "MINOS gave up"},
      {"MINOS", 0, 3, ""},
      {"HESSE", 0, 3, ""},
      {"HESSE", 0, 2, "HESSE failed to compute an accurate error matrix"},
      {"IMPROVE", 4, 3, ""},
      {"SHOW", 0, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commandFailure(c.command, c.status, c.covariance), c.failure) << c.command;
  }
}

TEST(MinimiserDriver, TheFinalStateDecidesWhetherTheFitFailed) {
  const std::string noConvergence = "MIGRAD did not converge";
  const std::string badMatrix = "HESSE failed to compute an accurate error matrix";
  struct Case {
    const char* title;
    // Each pair is a command and its failure text, empty when it succeeded.
    std::vector<std::pair<std::string, std::string>> executed;
    std::string failure;
  };
  // A success clears earlier failures of its own kind: MIGRAD clears MIGRAD and SIMPLEX, HESSE
  // clears HESSE, and neither clears the other. Of the failures still standing the first is
  // reported, so in the last case MIGRAD's hides those of HESSE and MINOS.
  const std::vector<Case> cases = {
      {"a repeated MIGRAD converged", {{"MIGRAD", noConvergence}, {"MIGRAD", ""}, {"HESSE", ""}}, ""},
      {"SIMPLEX then MIGRAD converged", {{"SIMPLEX", "SIMPLEX did not converge"}, {"MIGRAD", ""}}, ""},
      {"the last MIGRAD failed", {{"MIGRAD", ""}, {"MIGRAD", noConvergence}}, noConvergence},
      {"HESSE does not clear a minimisation", {{"MIGRAD", noConvergence}, {"HESSE", ""}}, noConvergence},
      {"a later HESSE succeeded", {{"MIGRAD", ""}, {"HESSE", badMatrix}, {"HESSE", ""}}, ""},
      {"MIGRAD does not clear HESSE", {{"HESSE", badMatrix}, {"MIGRAD", ""}}, badMatrix},
      {"MINOS gave up for good", {{"MIGRAD", ""}, {"MINOS", "MINOS gave up"}}, "MINOS gave up"},
      {"the earliest standing failure is named",
       {{"MIGRAD", noConvergence}, {"HESSE", badMatrix}, {"MINOS", "MINOS gave up"}}, noConvergence},
  };
  for (const Case& c : cases) EXPECT_EQ(judgeCommands(c.executed).failure, c.failure) << c.title;
}

TEST(MinimiserDriver, ParameterCountsListTheCommonParameters) {
  DriverFixture fx;
  fx.state.parameters.reserveParameters(7);
  fx.state.parameters.parameterCount = 7;
  // This gives the modes 1, 0, -1, 0, -1, 1, -1. Only mode 1 counts as common, so indices 0 and 5
  // are listed as parameters 1 and 6.
  for (int k = 0; k < 7; ++k) fx.state.parameters.mode[k] = (k == 0 || k == 5) ? 1 : (k % 2 ? 0 : -1);
  // One less than the table's count, so that swapping the two numbers in the output would be
  // noticed.
  fx.state.minuitParameterCount = 6;
  printParameterCounts(fx.state.parameters, fx.state.minuitParameterCount, fx.state.out);
  EXPECT_EQ(fx.console.text(),
            "\nnumber of parameters: 6\n\nnumber of all parameters: 7\n\ncommon parameters: 1,6,\n"
            "number of common parameters: 2\n\n");
  EXPECT_EQ(fx.results.text(), fx.console.text());
}

}  // namespace
}  // namespace kestor
