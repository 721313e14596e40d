#include "fit/minimiser_driver.h"

#include <cctype>
#include <cstdlib>
#include <utility>


namespace kestor {

void installObjective(TMinuit& minuit, TMinuit::FcnFunction objective) {
  minuit.SetFCN(std::move(objective));
  setChiSquareErrorDefinition(minuit);
}

void setChiSquareErrorDefinition(TMinuit& minuit) {
  double up = 1.0;
  int ierflg = 0;
  minuit.mnexcm("SET ERR", &up, 1, ierflg);
}

void printParameterCounts(const ParameterTable& table, int minuitParameterCount, ReportSink& out) {
  out.both("\nnumber of parameters: %d\n\n", minuitParameterCount);
  out.both("number of all parameters: %d\n\n", table.parameterCount);
  out.both("common parameters: ");
  int common = 0;
  for (int k = 0; k < table.parameterCount; ++k) {
    if (table.mode[k] == 1) {
      out.both("%d,", k + 1);
      ++common;
    }
  }
  out.both("\n");
  out.both("number of common parameters: %d\n\n", common);
}

namespace {

std::string upperCase(const std::string& word) {
  std::string upper;
  for (char c : word) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The kind of command whose later success clears an earlier failure.
enum class CommandKind { Minimisation, Hesse, Minos, Other };

// Only the first three letters name a command, except MINO (MINOS) against MIN (MINIMIZE).
CommandKind kindOf(const std::string& command) {
  if (multistartCount(command) > 0) return CommandKind::Minimisation;
  const std::string key = upperCase(command.substr(0, 4));
  if (key == "MINO") return CommandKind::Minos;
  const std::string head = key.substr(0, 3);
  if (head == "MIG" || head == "MIN" || head == "SIM") return CommandKind::Minimisation;
  if (head == "HES") return CommandKind::Hesse;
  return CommandKind::Other;
}

}  // namespace

bool isObjectiveWord(const std::string& command, ObjectiveKind& kind) {
  const std::string word = upperCase(command);
  if (word == "POISSON") kind = ObjectiveKind::Poisson;
  else if (word == "PEARSON") kind = ObjectiveKind::Pearson;
  else return false;
  return true;
}

bool isChannelWord(const std::string& command, bool& integrated) {
  const std::string word = upperCase(command);
  if (word == "INTEGRATE") integrated = true;
  else if (word == "CENTRE") integrated = false;
  else return false;
  return true;
}

const char* channelLine(bool integrated) {
  return integrated ? "model: mean over each channel" : "model: value at each channel centre";
}

const char* objectiveLine(ObjectiveKind kind) {
  return kind == ObjectiveKind::Poisson ? "objective: Poisson likelihood ratio"
                                        : "objective: Pearson chi-square";
}

const char* objectiveName(ObjectiveKind kind) {
  return kind == ObjectiveKind::Poisson ? "poisson" : "pearson";
}

bool minimises(const std::string& command) {
  if (multistartCount(command) > 0) return true;
  const std::string head = upperCase(command.substr(0, 3));
  for (const char* name : {"MIG", "MIN", "SIM", "SEE", "IMP"}) {
    if (head == name && upperCase(command.substr(0, 4)) != "MINO") return true;
  }
  return false;
}

std::string commandFailure(const std::string& command, int status, int covarianceStatus) {
  if (multistartCount(command) > 0) return status == 4 ? "MULTISTART found no converged minimum" : "";
  switch (kindOf(command)) {
    case CommandKind::Minos:
      return status == 4 ? "MINOS gave up" : "";
    case CommandKind::Minimisation: {
      const std::string head = upperCase(command.substr(0, 3));
      const char* name = head == "MIG" ? "MIGRAD" : head == "MIN" ? "MINIMIZE" : "SIMPLEX";
      return status == 4 ? std::string(name) + " did not converge" : "";
    }
    case CommandKind::Hesse:
      return covarianceStatus < 3 ? "HESSE failed to compute an accurate error matrix" : "";
    case CommandKind::Other:
      break;
  }
  return "";
}

namespace {

// The commands that evaluate the objective (by their first three letters).
bool evaluatesObjective(const std::string& command) {
  if (multistartCount(command) > 0 || mcmcRequest(command)) return true;
  const std::string head = upperCase(command.substr(0, 3));
  for (const char* name : {"MIG", "MIN", "SIM", "HES", "IMP", "SEE", "SCA", "CON", "CAL"}) {
    if (head == name) return true;
  }
  return false;
}

// Echoes and executes one command, after it the objective's name when `announce` is given; returns
// its failure, empty if none.
std::string execute(MemberData& state, const StartDesign& startDesign, TMinuit& minuit, const std::string& command,
                    const ObjectiveKind* announce, const char* channelAnnounce,
                    const std::function<void()>& afterCommand, CommandOutcome& outcome) {
  ReportSink& out = state.out;
  out.resultsOnly("%s\n", command.c_str());
  if (announce != nullptr) out.both("%s\n", objectiveLine(*announce));
  if (channelAnnounce != nullptr) out.both("%s\n", channelAnnounce);
  std::fflush(out.console);
  int status = 0;
  if (const int starts = multistartCount(command); starts > 0) {
    outcome.multistarts.push_back(runMultistart(minuit, state.parameters, state.spectrumCount, startDesign, starts));
    if (outcome.multistarts.back().converged == 0) status = 4;
    if (afterCommand) afterCommand();
    printMultistart(outcome.multistarts.back(), out);
  } else if (const std::optional<McmcRequest> request = mcmcRequest(command)) {
    // Reported with the summary, where the derived quantities are known.
    outcome.posteriors.push_back(samplePosterior(minuit, state.parameters.parameterCount, *request));
    if (afterCommand) afterCommand();
  } else {
    minuit.mncomd(command.c_str(), status);
    if (afterCommand) afterCommand();
  }
  double fmin = 0, fedm = 0, errdef = 0;
  int npari = 0, nparx = 0, istat = 0;
  minuit.mnstat(fmin, fedm, errdef, npari, nparx, istat);
  return commandFailure(command, status, istat);
}

}  // namespace

CommandOutcome judgeCommands(const std::vector<std::pair<std::string, std::string>>& executed) {
  // The state the fit ends in counts: a failure stands only if no later command of its kind
  // succeeded; of those that stand, the earliest is named.
  std::size_t standing = executed.size();
  for (std::size_t i = 0; i < executed.size(); ++i) {
    if (executed[i].second.empty() || standing < i) continue;
    const CommandKind kind = kindOf(executed[i].first);
    bool clearedLater = false;
    for (std::size_t j = i + 1; j < executed.size(); ++j) {
      clearedLater |= kindOf(executed[j].first) == kind && executed[j].second.empty();
    }
    if (!clearedLater) standing = i;
  }
  CommandOutcome outcome;
  if (standing < executed.size()) outcome.failure = executed[standing].second;
  return outcome;
}

CommandOutcome runCommands(MemberData& state, const CommandContext& context, TMinuit& minuit,
                           const std::function<void()>& afterCommand) {
  std::vector<std::pair<std::string, std::string>> executed;
  CommandOutcome outcome;
  bool evaluated = false;  // whether the minimiser holds a value of the objective
  // Every member starts with Pearson's chi-square; a run without the switching words prints what
  // it always printed.
  context.objective = ObjectiveKind::Pearson;
  context.fittedObjective = ObjectiveKind::Pearson;
  bool switching = false;
  // Likewise every member starts with the values at the channel centres.
  state.channelIntegrated = false;
  bool fittedIntegrated = false;
  bool channelSwitching = false;
  for (const std::string& command : context.commands.commands) {
    ObjectiveKind kind{};
    bool integrated = false;
    switching = switching || isObjectiveWord(command, kind);
    channelSwitching = channelSwitching || isChannelWord(command, integrated);
  }
  for (const std::string& command : context.commands.commands) {
    ObjectiveKind kind{};
    bool integrated = false;
    if (isChannelWord(command, integrated)) {
      // Executed here like the objective words: the objective reads the records at every call.
      state.out.resultsOnly("%s\n", command.c_str());
      const bool changed = integrated != state.channelIntegrated;
      state.channelIntegrated = integrated;
      if (changed && evaluated) minuit.RefreshMinimum();
      continue;
    }
    if (isObjectiveWord(command, kind)) {
      // Executed here: the minimiser never sees the word. The minimum it holds was of the other
      // objective: MIGRAD and HESSE must compare with the new one.
      state.out.resultsOnly("%s\n", command.c_str());
      const bool changed = kind != context.objective;
      context.objective = kind;
      if (changed && evaluated) minuit.RefreshMinimum();
      continue;
    }
    const bool evaluates = evaluatesObjective(command);
    if (evaluates) context.fittedObjective = context.objective;
    if (evaluates) fittedIntegrated = state.channelIntegrated;
    evaluated = evaluated || evaluates;
    outcome.minimised = outcome.minimised || minimises(command);
    const ObjectiveKind* announce = evaluates && switching ? &context.objective : nullptr;
    const char* channelAnnounce = evaluates && channelSwitching ? channelLine(state.channelIntegrated) : nullptr;
    executed.emplace_back(command, execute(state, context.startDesign, minuit, command, announce, channelAnnounce,
                                           afterCommand, outcome));
  }
  // The minimum reported for a member that was not fitted is the objective at its start values,
  // never the minimiser's placeholder.
  if (!outcome.minimised) {
    context.fittedObjective = context.objective;
    fittedIntegrated = state.channelIntegrated;
    minuit.RefreshMinimum();
  }
  // The curves and reports after the commands show the model the last evaluating command used.
  state.channelIntegrated = fittedIntegrated;
  outcome.failure = judgeCommands(executed).failure;
  return outcome;
}

void writeCommandsSection(const CommandList& commands, ReportSink& out) {
  out.cont("#commands\n");
  for (const std::string& command : commands.commands) out.cont("%s\n", command.c_str());
}

}  // namespace kestor
