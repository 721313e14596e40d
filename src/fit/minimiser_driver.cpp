#include "fit/minimiser_driver.h"

#include <cctype>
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

std::string commandFailure(const std::string& command, int status, int covarianceStatus) {
  std::string key;
  for (char c : command.substr(0, 4)) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string head = key.substr(0, 3);
  // Only the first three letters name a command, except MINO (MINOS) against MIN (MINIMIZE).
  if (key == "MINO") return status == 4 ? "MINOS gave up" : "";
  if (head == "MIG" || head == "MIN" || head == "SIM") {
    const char* name = head == "MIG" ? "MIGRAD" : head == "MIN" ? "MINIMIZE" : "SIMPLEX";
    return status == 4 ? std::string(name) + " did not converge" : "";
  }
  if (head == "HES") return covarianceStatus < 3 ? "HESSE failed to compute an accurate error matrix" : "";
  return "";
}

namespace {

// Echoes and executes one command; the first failure of the member is kept.
void execute(ReportSink& out, TMinuit& minuit, const std::string& command, CommandOutcome& outcome,
             const std::function<void()>& afterCommand) {
  out.resultsOnly("%s\n", command.c_str());
  std::fflush(out.console);
  int status = 0;
  minuit.mncomd(command.c_str(), status);
  if (afterCommand) afterCommand();
  double fmin = 0, fedm = 0, errdef = 0;
  int npari = 0, nparx = 0, istat = 0;
  minuit.mnstat(fmin, fedm, errdef, npari, nparx, istat);
  const std::string failure = commandFailure(command, status, istat);
  if (!failure.empty() && !outcome.failed()) outcome.failure = failure;
}

}  // namespace

CommandOutcome runCommands(FitState& state, TMinuit& minuit, ControlReader* reader,
                           const std::function<void()>& afterCommand) {
  if (reader != nullptr) {
    // The whole section is read before the first command runs, so that a fault in it stops the
    // run before a long fit rather than after it.
    reader->skipLine();
    while (!reader->onlyBlanksLeft()) {
      if (static_cast<int>(state.commands.commands.size()) == CommandList::capacity) {
        reader->fail("more than " + std::to_string(CommandList::capacity) + " commands");
      }
      const std::string command = reader->readWord("command");
      if (command.size() > 71) reader->fail("command longer than 71 characters: '" + command + "'");
      state.commands.commands.push_back(command);
      reader->skipLine();
    }
  }
  CommandOutcome outcome;
  for (const std::string& command : state.commands.commands) {
    execute(state.out, minuit, command, outcome, afterCommand);
  }
  return outcome;
}

void queryCountsAfterFit(RunControl& run, const TMinuit& minuit) {
  run.minuitParameterCount = minuit.GetNumPars();
  run.freeParameterCount = minuit.GetNumFreePars();
  run.fixedParameterCount = minuit.GetNumFixedPars();
}

void writeCommandsSection(const CommandList& commands, ReportSink& out) {
  out.cont("#commands\n");
  for (const std::string& command : commands.commands) out.cont("%s\n", command.c_str());
}

}  // namespace kestor
