// The commands: the common prologue every command runs, the command table and what each entry does.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "minuit/command_names.h"
#include "minuit/command_tables.h"

namespace kestor::minuit {

namespace {

// The list is written out by hand and not built from kCommands, so a command added to the table
// needs its own line here. A topic is not checked against the table: any non-empty one gets the
// single line at the end.
void printHelp(Core& c, const std::string& topic) {
  if (topic.empty()) {
    c.out.line("   ==>List of MINUIT Interactive commands:");
    c.out.line(" CLEar     Reset all parameter names and values undefined");
    c.out.line(" CONtour   Make contour map of the user function");
    c.out.line(" EXIT      Exit from Interactive Minuit");
    c.out.line(" FIX       Cause parameter(s) to remain constant");
    c.out.line(" HESse     Calculate the Hessian or error matrix.");
    c.out.line(" IMPROVE   Search for a new minimum around current minimum");
    c.out.line(" MIGrad    Minimize by the method of Migrad");
    c.out.line(" MINImize  MIGRAD + SIMPLEX method if Migrad fails");
    c.out.line(" MINOs     Exact (non-linear) parameter error analysis");
    c.out.line(" MNContour Calculate one MINOS function contour");
    c.out.line(" PARameter Define or redefine new parameters and values");
    c.out.line(" RELease   Make previously FIXed parameters variable again");
    c.out.line(" REStore   Release last parameter fixed");
    c.out.line(" SAVe      Save current parameter values on a file");
    c.out.line(" SCAn      Scan the user function by varying parameters");
    c.out.line(" SEEk      Minimize by the method of Monte Carlo");
    c.out.line(" SET       Set various MINUIT constants or conditions");
    c.out.line(" SHOw      Show values of current constants or conditions");
    c.out.line(" SIMplex   Minimize by the method of Simplex");
    return;
  }
  c.out.line(" Detailed help for %s: see the MINUIT reference manual.", topic.c_str());
}

void echo(Core& c, const std::string& word, const double* args, int nargs) {
  if (c.settings.printLevel < 0) return;
  // The echo runs before the command takes effect, so printLevel is still the old one here;
  // without this test the command that turns printing off would itself be printed.
  if (word.compare(0, 7, "SET PRI") == 0 && nargs > 0 && args[0] < 0.0) return;
  c.out.line(" **********");
  std::string text;
  char item[32];
  std::snprintf(item, sizeof item, " **%5d **", c.counters.icomnd);
  text = item + word;
  // Up to four arguments share the line with the command word and the rest follow one per line:
  // six arguments give four beside the word and two below.
  for (int i = 0; i < std::min(nargs, 4); ++i) {
    std::snprintf(item, sizeof item, "%12.4g", args[i]);
    text += item;
  }
  c.out.line("%s", text.c_str());
  if (nargs > 4) {
    c.out.line(" ***********");
    for (int i = 4; i < nargs; ++i) c.out.line("%12.4g", args[i]);
  }
  c.out.line(" **********");
}

int endCommand(const CommandArgs& a, int code) {
  Core& c = a.c;
  // IFLAG = 3 is passed to the objective when the first argument is 0 or absent, and once only
  // while iflag3Done stays set: END after an earlier RETURN does not call it again. A non-zero
  // argument skips the call, but the command still returns its code.
  if (argumentAsInt(a.w[0]) == 0 && !c.counters.iflag3Done) {
    if (c.settings.printLevel >= 0) c.out.line(" CALL TO USER FUNCTION WITH IFLAG = 3");
    c.storeInternal(c.minimum.x);  // a start value outside its limits is brought inside first
    c.evaluator().atTableValues(3);
    c.counters.iflag3Done = true;
  }
  return code;
}

// Serves both SAVe and, through runObsolete, the old word PUNCH. Nothing is written, yet the
// status is 0.
int printSaveIsDummy(const CommandArgs& a) {
  a.c.out.line("mnsave is dummy in TMinuit");
  return 0;
}

int fixCommand(const CommandArgs& a) {
  Core& c = a.c;
  if (a.nargs == 0) {
    c.out.line("%s:  NO PARAMETERS REQUESTED ", a.word.c_str());
    return 0;
  }
  int result = 0;
  // Arguments are 1-based parameter numbers, the core's are 0-based. A parameter that cannot be
  // fixed does not stop the loop: the others are still fixed and the command ends with 4.
  for (int i = 0; i < a.nargs; ++i)
    if (!c.fixParameter(argumentAsInt(a.w[i]) - 1)) result = 4;
  c.lightReset();
  if (c.settings.printLevel > 1) printState(c, kTableByMatrix);
  return result;
}

int releaseCommand(const CommandArgs& a) {
  Core& c = a.c;
  if (a.nargs == 0) {
    c.out.line("%s:  NO PARAMETERS REQUESTED ", a.word.c_str());
    return 0;
  }
  for (int i = 0; i < a.nargs; ++i) {
    const int e = argumentAsInt(a.w[i]) - 1;
    // Unlike FIX, a parameter that cannot be released is only reported; the command still returns
    // 0.
    if (!c.releaseParameter(e)) c.out.line(" PARAMETER %d NOT FIXED.  CANNOT BE RELEASED.", e + 1);
  }
  c.lightReset();
  if (c.settings.printLevel > 1) printState(c, kTableByMatrix);
  return 0;
}

int restoreCommand(const CommandArgs& a) {
  Core& c = a.c;
  const int mode = argumentAsInt(a.w[0]);
  if (mode != 0 && mode != 1) {
    c.out.line(" RESTORE: UNKNOWN OPTION %d. IGNORED.", mode);
    return 3;
  }
  c.restoreFixed(mode);
  if (c.settings.printLevel > 1) printState(c, kTableByMatrix);
  return 0;
}

int minosCommand(const CommandArgs& a) {
  std::vector<int> list;
  // w[0] is the call limit that dispatch has already read, so the parameter numbers start at w[1]
  // and at most six are taken. "MINOS 500 2 3" gives the limit 500 and the list {1, 2}. If w[1] is
  // 0 the list stays empty, even when later numbers are given.
  if (a.w[1] != 0.0) {
    for (int i = 1; i < std::min(a.nargs, 7); ++i)
      if (a.w[i] != 0.0) list.push_back(argumentAsInt(a.w[i]) - 1);
  }
  const int result = runMinos(a.c, list);
  a.c.counters.callLimitHit = false;
  return result;
}

int contourCommand(const CommandArgs& a) {
  // Both branches end with 3; the first only gives a more precise message when the parameter pair
  // is missing and cannot be implied by exactly two free parameters.
  if (a.nargs < 2 && a.c.table.n() != 2) {
    a.c.out.line(" %s: INVALID OR MISSING PARAMETER NUMBERS (EXACTLY TWO FREE PARAMETERS NEEDED)", a.word.c_str());
    return 3;
  }
  a.c.out.line(" %s IS NOT AVAILABLE IN THIS MINIMISER.", a.word.c_str());
  return 3;
}

int hesseCommand(const CommandArgs& a) {
  Core& c = a.c;
  // The errors are computed after runHesse and before printing, so the table shows those of the
  // new matrix. The command returns 0 whatever runHesse achieved.
  runHesse(c);
  c.computeErrors();
  if (c.settings.printLevel >= 0) printState(c, kInternalTable);
  if (c.settings.printLevel >= 1) printMatrixAndCorrelations(c);
  return 0;
}

int clearCommand(const CommandArgs& a) {
  a.c.clearAll();
  if (a.c.settings.printLevel >= 1) a.c.out.line(" MINUIT MEMORY CLEARED. NO PARAMETERS NOW DEFINED.");
  return 0;
}

int helpCommand(const CommandArgs& a) {
  const size_t space = a.word.find(' ');
  // The word carries the whole command text: "HELP SET" gives the topic "SET". Trailing blanks are
  // dropped so that "HELP" followed by blanks alone still prints the full list.
  std::string topic = space == std::string::npos ? "" : a.word.substr(space + 1);
  while (!topic.empty() && topic.back() == ' ') topic.pop_back();
  printHelp(a.c, topic);
  return 0;
}

// Unlike the words with a replacement, this one has no successor to run: its numbers are ignored
// and the status is 3.
int obsoleteCovariance(const CommandArgs& a) {
  a.c.out.line(" OBSOLETE COMMAND:%s   IGNORED.", a.word.c_str());
  return 3;
}

// An entry has either run or replacement. Where replacement is set, run is null, so the caller
// must test replacement first.
struct Command {
  const char* name;  // ten characters; the first three decide, the first eight become CFROM
  int (*run)(const CommandArgs&);
  const char* replacement = nullptr;  // for an old word: the command that replaced it, run with its numbers
  bool keepsOrigin = false;           // leaves CFROM and the call count of the state block alone
};

int runObsolete(const CommandArgs& a, const Command& old) {
  const std::string replacement = old.replacement;
  a.c.out.line(" OBSOLETE COMMAND:%s   PLEASE USE:%s", a.word.c_str(), replacement.c_str());
  const CommandArgs renamed{a.c, replacement, a.w, a.nargs};
  // The replacement is called directly and not through dispatch, so the command is counted and
  // echoed once. Whatever begins with neither "SET " nor "SHOW" ends in the SAVE reply; a new kind
  // of replacement needs its own branch here.
  if (replacement.compare(0, 4, "SET ") == 0) return runSet(renamed);
  if (replacement.compare(0, 4, "SHOW") == 0) return runShow(renamed);
  return printSaveIsDummy(renamed);
}

// Lookup order: the first entry whose first three letters match wins.
const Command kCommands[] = {
    {"MINImize  ", [](const CommandArgs& a) { return runMinimize(a.c); }},
    {"SEEk      ", [](const CommandArgs& a) { return runSeek(a.c, a.w[0], a.w[1]); }},
    {"SIMplex   ", [](const CommandArgs& a) { return runSimplex(a.c) ? 0 : 4; }},
    {"MIGrad    ", [](const CommandArgs& a) { return runMigrad(a.c) ? 0 : 4; }},
    {"MINOs     ", minosCommand},
    {"SET xxx   ", runSet, nullptr, true},
    {"SHOw xxx  ", runShow, nullptr, true},
    {"TOP of pag",
     [](const CommandArgs& a) {
       a.c.out.line("1");
       return 0;
     },
     nullptr, true},
    {"FIX       ", fixCommand},
    {"REStore   ", restoreCommand},
    {"RELease   ", releaseCommand},
    {"SCAn      ", [](const CommandArgs& a) { return runScan(a.c, a.w.data(), a.nargs); }},
    {"CONtour   ", contourCommand},
    {"HESse     ", hesseCommand},
    {"SAVe      ", printSaveIsDummy},
    {"IMProve   ", [](const CommandArgs& a) { return runImprove(a.c, a.w[1]); }},
    {"CALl fcn  ",
     [](const CommandArgs& a) {
       runCallFcn(a.c, argumentAsInt(a.w[0]));
       return 0;
     }},
    {"STAndard  ", [](const CommandArgs&) { return 0; }},
    {"END       ", [](const CommandArgs& a) { return endCommand(a, 10); }},
    {"EXIt      ", [](const CommandArgs& a) { return endCommand(a, 11); }},
    {"RETurn    ", [](const CommandArgs& a) { return endCommand(a, 12); }},
    {"CLEar     ", clearCommand},
    {"HELP      ", helpCommand, nullptr, true},
    {"MNContour ", contourCommand},
    {"STOp      ", [](const CommandArgs& a) { return endCommand(a, 11); }},
    {"JUMp      ",
     [](const CommandArgs& a) {
       // A missing, zero or negative argument gives 2.0.
       runJump(a.c, a.w[0] > 0.0 ? a.w[0] : 2.0);
       return 0;
     }},
    {"COVARIANCE", obsoleteCovariance},
    {"PRINTOUT  ", nullptr, "SET PRINT"},
    {"GRADIENT  ", nullptr, "SET GRAD"},
    {"MATOUT    ", nullptr, "SHOW COVAR"},
    {"ERROR DEF ", nullptr, "SET ERRDEF"},
    {"LIMITS    ", nullptr, "SET LIMITS"},
    {"PUNCH     ", nullptr, "SAVE"},
};

// Expects the word in upper case, as dispatch passes it: only the table's name is converted here.
// Words under three letters match nothing.
const Command* findCommand(const std::string& word) {
  if (word.size() < 3) return nullptr;
  const std::string key = word.substr(0, 3);
  // The MINOS exception below relies on positions in kCommands: MINImize must stay at index 0 and
  // MINOs at index 4. "MIN" alone means MINImize.
  for (const Command& command : kCommands) {
    if (upperCase(std::string(command.name).substr(0, 3)) == key) {
      // MINImize comes first, so "MINO..." has to be told apart here.
      if (&command == &kCommands[0] && word.compare(0, 4, "MINO") == 0) return &kCommands[4];
      return &command;
    }
  }
  return nullptr;
}

int dispatch(Core& c, const std::string& command, const double* args, int nargs) {
  const std::string word = upperCase(command);
  nargs = std::max(nargs, 0);
  // At least 11 values, zero where no argument was given, so commands can read w[0] or w[1]
  // without looking at nargs; with 12 arguments there are 13.
  std::vector<double> w(std::max(nargs, 10) + 1, 0.0);
  for (int i = 0; i < nargs; ++i) w[i] = args[i];
  // Counted before the lookup, so an unknown command also takes a number, and echo prints the
  // number of the current command.
  ++c.counters.icomnd;
  echo(c, word, args, nargs);
  const int n = c.table.n();
  // Without a positive first argument the limit grows with the free parameters: for n = 3 it is
  // 200 + 300 + 45 = 545.
  c.counters.maxcalls = w[0] > 0.0 ? argumentAsInt(w[0]) : 200 + 100 * n + 5 * n * n;
  c.counters.epsi = w[1] > 0.0 ? w[1] : 0.1 * c.settings.up;
  // These flags describe a single command, so what the previous one left must not be seen by the
  // next.
  c.counters.newMinimum = false;
  c.counters.callLimitHit = false;
  c.counters.parameterHeaderPending = true;

  const Command* found = findCommand(word);
  if (!found) {
    c.out.line(" UNKNOWN COMMAND IGNORED:%s", word.c_str());
    return 3;
  }
  if (!found->keepsOrigin) {
    // Eight characters including the padding, so FIX is kept with five blanks after it. nfcnfr
    // holds the call count at the start, from which the calls of this command can be told.
    c.minimum.cfrom = std::string(found->name).substr(0, 8);
    c.counters.nfcnfr = c.counters.nfcn;
  }
  const CommandArgs a{c, word, w, nargs};
  return found->replacement ? runObsolete(a, *found) : found->run(a);
}

}  // namespace

const std::vector<std::string>& commandNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const Command& command : kCommands) {
      const std::string name = command.name;
      // Cut at the first blank, so "SET xxx" gives "SET"; COVARIANCE has none and is kept whole.
      // The names keep the order of kCommands.
      list.push_back(upperCase(name.substr(0, name.find(' '))));
    }
    return list;
  }();
  return names;
}

// Truncates towards zero: 2.9 gives 2 and -2.9 gives -2. NaN is handled first and the rest
// clamped, because converting a double outside the int range is undefined; 1e12 becomes
// 1000000000.
int argumentAsInt(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(value, -1.0e9, 1.0e9));
}

int executeCommand(Core& c, const std::string& command, const double* args, int nargs) {
  // An exception from the objective leaves the minimiser as it was before the command (a parameter held
  // by MINOS or moved by SCAN, a half-built matrix, a borrowed strategy), so the caller may carry on.
  // Only the call and command counters keep what really happened.
  const Core before = c;
  try {
    return dispatch(c, command, args, nargs);
  } catch (...) {
    // Both counters have to be read before the assignment below overwrites them with their old
    // values.
    const int calls = c.counters.nfcn, commands = c.counters.icomnd;
    c = before;
    c.counters.nfcn = calls;
    c.counters.icomnd = commands;
    // The same exception goes on to the caller, who therefore gets no status code for this
    // command.
    throw;
  }
}

}  // namespace kestor::minuit
