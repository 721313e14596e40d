// Everything the run does with the minimiser apart from defining parameters: the objective and the
// error definition, the counts before and after the fit, and the commands of the control file.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fit/multistart.h"
#include "fit/posterior_sampling.h"
#include "input/command_words.h"
#include "minuit/TMinuit.h"
#include "state/fit_state.h"

namespace kestor {

// Installs the objective function and sets the error definition for a chi-square (UP = 1).
void installObjective(TMinuit& minuit, TMinuit::FcnFunction objective);
// UP = 1, the error definition of a chi-square.
void setChiSquareErrorDefinition(TMinuit& minuit);

// The parameter counts and the list of common parameters, before the fit.
void printParameterCounts(const ParameterTable& table, int minuitParameterCount, ReportSink& out);

// What the commands left behind: empty when the fit ends in a sound state, else a failure.
struct CommandOutcome {
  std::string failure;  // for example "MIGRAD did not converge"
  bool failed() const { return !failure.empty(); }
  // Whether any command minimised the objective; without one the member is not fitted, and the
  // minimiser's minimum is the objective at the start values.
  bool minimised = false;
  std::vector<MultistartReport> multistarts;  // one per MULTISTART executed
  std::vector<PosteriorChain> posteriors;     // one per MCMC executed
};

// Whether the command moves the parameters towards a minimum (MIGRAD, MINIMIZE, SIMPLEX, SEEK,
// IMPROVE, MULTISTART).
bool minimises(const std::string& command);

// Every member echoes each stored command to the results file and executes it; afterCommand, if
// given, runs after each command the minimiser executed.
// POISSON and PEARSON set context.objective for the commands after them (Pearson at the start) and,
// once a command has evaluated the objective, make its value at the current point the minimiser's
// reference; where the list holds one of them, each command that evaluates the objective is
// followed by the line naming it. context.fittedObjective: the objective of the last such command.
// "MULTISTART n" runs the global stage; "MCMC n seed" samples the posterior. Without any minimisation the minimiser's minimum is set to
// the objective at the current point.
// What the commands work with besides the member's data: the run's stored commands, the objective in
// force for the next command and the one the last command that evaluated it used, and how the global
// stage spreads its starts.
struct CommandContext {
  const CommandList& commands;
  ObjectiveKind& objective;
  ObjectiveKind& fittedObjective;
  const StartDesign& startDesign;
};
inline CommandContext commandContext(RunControl& run) {
  return {run.commands, run.objective, run.fittedObjective, run.startDesign};
}

CommandOutcome runCommands(MemberData& member, const CommandContext& context, TMinuit& minuit,
                           const std::function<void()>& afterCommand = {});

// Whether the command is POISSON or PEARSON (in any case), which switch the objective of the
// commands after it; sets `kind` if so.
bool isObjectiveWord(const std::string& command, ObjectiveKind& kind);
// Whether the command is INTEGRATE or CENTRE (in any case), which make every term of the commands
// after it the mean over each channel, or its value at the channel's centre (at the start); sets
// `integrated` if so. Where the list holds one, each command that evaluates the objective is
// followed by channelLine(integrated): "model: mean over each channel" or "model: value at each
// channel centre". After the commands the member's records hold the choice of the last command that
// evaluated the objective.
bool isChannelWord(const std::string& command, bool& integrated);
const char* channelLine(bool integrated);
// The line after the echo of a command that evaluates the objective, e.g. "objective: Poisson
// likelihood ratio", and the objective's short name, "poisson" or "pearson".
const char* objectiveLine(ObjectiveKind kind);
const char* objectiveName(ObjectiveKind kind);

// The failure of one command judged from its status and the covariance state after it; empty if none.
std::string commandFailure(const std::string& command, int status, int covarianceStatus);

// The outcome of the commands executed, each with its failure (empty if none): a minimisation
// failure counts only if no later minimisation converged, a HESSE or MINOS failure only if no
// later command of the same kind succeeded. The earliest failure that counts is named.
CommandOutcome judgeCommands(const std::vector<std::pair<std::string, std::string>>& executed);

// "#commands" and the stored commands, to the continuation file.
void writeCommandsSection(const CommandList& commands, ReportSink& out);

}  // namespace kestor
