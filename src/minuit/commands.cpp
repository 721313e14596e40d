// The command language: parsing a command line, the common prologue, dispatch, SET and SHOW.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "minuit/minuit_core.h"

namespace kestor::minuit {

namespace {

// Command table in lookup order; the first three letters decide.
const char* const kCommands[] = {"MINImize  ", "SEEk      ", "SIMplex   ", "MIGrad    ", "MINOs     ",
                                 "SET xxx   ", "SHOw xxx  ", "TOP of pag", "FIX       ", "REStore   ",
                                 "RELease   ", "SCAn      ", "CONtour   ", "HESse     ", "SAVe      ",
                                 "IMProve   ", "CALl fcn  ", "STAndard  ", "END       ", "EXIt      ",
                                 "RETurn    ", "CLEar     ", "HELP      ", "MNContour ", "STOp      ",
                                 "JUMp      ", "COVARIANCE", "PRINTOUT  ", "GRADIENT  ", "MATOUT    ",
                                 "ERROR DEF ", "LIMITS    ", "PUNCH     "};
// The values are positions in kCommands, so both lists must keep the same order: kMigrad is 3 and
// so is "MIGrad". A new command needs a place in both, ahead of kCommandCount, which ends the
// search in findCommand.
enum CommandId {
  kMinimize, kSeek, kSimplex, kMigrad, kMinos, kSet, kShow, kTop, kFix, kRestore, kRelease, kScan, kContour,
  kHesse, kSave, kImprove, kCall, kStandard, kEnd, kExit, kReturn, kClear, kHelp, kMnContour, kStop, kJump,
  kCovarianceObsolete, kPrintoutObsolete, kGradientObsolete, kMatoutObsolete, kErrorDefObsolete,
  kLimitsObsolete, kPunchObsolete, kCommandCount
};

// SET/SHOW options in lookup order.
const char* const kOptions[] = {"FCN", "PAR", "LIM", "COV", "COR", "PRI", "NOG", "GRA", "ERR", "INP",
                                "WID", "LIN", "NOW", "WAR", "RAN", "TIT", "STR", "EIG", "PAG", "MIN",
                                "EPS", "OUT", "BAT", "INT", "VER", "---", "NOD", "DEB", "SHO", "SET"};
constexpr int kOptionCount = sizeof(kOptions) / sizeof(kOptions[0]);

// Old command words and the forms that replaced them; they run the replacement with the same numbers.
struct ObsoleteForm {
  // A CommandId. runObsolete uses the result of its search without a check, so each id that
  // dispatch sends there needs an entry in this table.
  int id;
  const char* replacement;
};
const ObsoleteForm kObsoleteForms[] = {
    {kPrintoutObsolete, "SET PRINT"},  {kGradientObsolete, "SET GRAD"},   {kMatoutObsolete, "SHOW COVAR"},
    {kErrorDefObsolete, "SET ERRDEF"}, {kLimitsObsolete, "SET LIMITS"}, {kPunchObsolete, "SAVE"}};

// Indexed by strategy, 0 to 2.
const char* const kStrategyText[3] = {"MINIMIZE THE NUMBER OF CALLS TO FUNCTION",
                                      "TRY TO BALANCE SPEED AGAINST RELIABILITY",
                                      "MAKE SURE MINIMUM TRUE, ERRORS CORRECT"};

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char may hold.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// Gives the position in kCommands, or -1 for a word under three letters or without a match. The
// word must already be upper case, because only the table's side is converted here.
int findCommand(const std::string& word) {
  if (word.size() < 3) return -1;
  const std::string key = word.substr(0, 3);
  for (int id = 0; id < kCommandCount; ++id) {
    if (upper(std::string(kCommands[id]).substr(0, 3)) == key) {
      // "MINOS" and "MINIMIZE" share their first three letters and the search meets kMinimize
      // first, so the fourth letter decides. A bare "MIN" stays with kMinimize.
      if (id == kMinimize && word.compare(0, 4, "MINO") == 0) return kMinos;
      return id;
    }
  }
  return -1;
}

// The table order decides, not the place of the match in the word. "SET NOWARN" contains both NOW
// and WAR and must find NOW first; NOG before GRA and NOD before DEB depend on the same order.
int findOption(const std::string& word) {
  // Six characters reach far enough for both forms: "SET PRINT" gives "PRINT" and "SHOW COVAR"
  // gives " COVAR" with its blank. The length test matters because substr throws when it starts
  // beyond the end of the word.
  const std::string window = word.size() > 4 ? word.substr(4, 6) : std::string();
  for (int k = 0; k < kOptionCount; ++k)
    if (window.find(kOptions[k]) != std::string::npos) return k;
  return -1;
}

void printOptionList(Core& c, const std::string& word, bool isSet) {
  c.line(" THE COMMAND:%s IS UNKNOWN.", word.c_str());
  c.line(" THE FORMAT OF THE %4s COMMAND IS:", isSet ? "SET " : "SHOW");
  c.line(" %s xxx    [numerical arguments if any]", isSet ? "SET " : "SHOW");
  c.line(" WHERE xxx MAY BE ONE OF THE FOLLOWING:");
  std::string text = " ";
  for (int k = 0; k < kOptionCount; ++k) {
    // "---" only fills a place in the table and is not offered to the user.
    if (std::string(kOptions[k]) == "---") continue;
    text += std::string(kOptions[k]) + " ";
  }
  c.line("%s", text.c_str());
}

void printStrategy(Core& c) {
  // The clamp protects the array index only; the number printed is the strategy as stored.
  c.line(" NOW USING STRATEGY %2d: %s", c.strategy, kStrategyText[std::clamp(c.strategy, 0, 2)]);
}

// Numerical and user gradients at the current point, side by side; accepts the user's if all agree.
void checkUserGradient(Core& c, bool force) {
  // SET GRAD 1 takes the user's derivatives on trust and skips the comparison.
  if (force) {
    c.userGradient = true;
    return;
  }
  c.firstCall();
  const int n = c.n();
  // Turned off before refineGradient, so that the reference values do not come from the user's own
  // derivatives. It also stays off if the check below fails.
  c.userGradient = false;
  const int savedStrategy = c.strategy;
  // The comparison borrows strategy 2 and puts the user's choice back straight afterwards.
  c.strategy = 2;
  refineGradient(c);
  c.strategy = savedStrategy;
  // A real copy is needed, since userGradientAt writes its result into the same c.grd.
  const Eigen::VectorXd numerical = c.grd;
  const Eigen::VectorXd uncertainty = c.dgrd;
  userGradientAt(c, c.x);
  const Eigen::VectorXd user = c.grd;
  c.line(" CHECK OF GRADIENT CALCULATION IN FCN");
  c.line("            PARAMETER      G(IN FCN)   G(MINUIT)  DG(MINUIT)   AGREEMENT");
  bool allGood = true;
  for (int i = 0; i < n; ++i) {
    // The tolerance is twice the numerical uncertainty plus a millionth of the derivative. For a
    // derivative of 4 known to 0.01 it is 0.020004, so a user value of 4.01 is GOOD and 4.03 is
    // BAD.
    const double diff = std::abs(user[i] - numerical[i]);
    const char* verdict = "GOOD";
    // A zero where the numerical derivative is not zero is reported as NONE, as if the user had
    // not filled it in, and it also prevents acceptance.
    if (user[i] == 0.0 && numerical[i] != 0.0) {
      verdict = "NONE";
      allGood = false;
    } else if (diff > std::max(uncertainty[i], 1e-12) * 2.0 + 1e-6 * std::abs(numerical[i])) {
      verdict = " BAD";
      allGood = false;
    }
    c.line("       %5d  %10s%12.4e%12.4e%12.4e    %s", c.freeExt[i] + 1, c.ext(i).name.c_str(), user[i],
           numerical[i], uncertainty[i], verdict);
  }
  // The numerical gradient is put back in both outcomes, because the user's values are still in
  // c.grd.
  c.grd = numerical;
  if (allGood) {
    c.userGradient = true;
  } else {
    c.line(" MINUIT DOES NOT ACCEPT DERIVATIVE CALCULATIONS BY FCN");
    c.line(" TO FORCE ACCEPTANCE, ENTER *SET GRAD    1*");
  }
}

// Sets or removes limits for one parameter or for a whole group through applyTo, then brings the
// internal values and the results into line with the new limits.
void setLimits(Core& c, const std::vector<double>& w, int nargs) {
  auto applyTo = [&](int e, bool removeLimits, double lo, double hi) {
    Parameter& p = c.params[e];
    // A fixed parameter keeps its limits; the user gets a message and the other parameters of a
    // group are still handled.
    if (p.fixed) {
      c.line(" LIMITS NOT CHANGED FOR FIXED PARAMETER:%4d", e + 1);
      return;
    }
    if (removeLimits) {
      if (p.kind == kBounded) {
        if (c.printLevel >= 1) c.line(" LIMITS REMOVED FROM PARAMETER  :%3d", e + 1);
        p.kind = kUnbounded;
        p.lower = p.upper = 0.0;
        // Only a free parameter has entries in gstep and x, so a negative position skips them.
        const int i = c.internalOf(e);
        if (i >= 0) {
          // In this function a negative step goes with limits: setting them stores -0.1, and
          // removing them drops the sign.
          c.gstep[i] = std::abs(c.gstep[i]);
          // Without limits the internal value is the external value itself.
          c.x[i] = p.value;
        }
      } else if (c.printLevel >= 1) {
        c.line(" PARAMETER %3d ALREADY HAS NO LIMITS.", e + 1);
      }
      return;
    }
    p.kind = kBounded;
    // The two limits may come in either order: 5 and 1 become the range 1 to 5.
    p.lower = std::min(lo, hi);
    p.upper = std::max(lo, hi);
    const int i = c.internalOf(e);
    if (i >= 0) {
      c.gstep[i] = -0.1;
      // Must follow the changes to kind, lower and upper, because toInternal is given just the
      // number and the value and has to find the limits in the table.
      c.x[i] = c.toInternal(e, p.value, true);
    }
    if (c.printLevel >= 1) c.line(" PARAMETER %3d LIMITS SET TO %15.5g%15.5g", e + 1, p.lower, p.upper);
  };
  const int k = nargs > 0 ? argumentAsInt(w[0]) : 0;
  // "SET LIM 3 0 10" sets limits on parameter 3, while "SET LIM 3" and "SET LIM 3 5 5" remove
  // them.
  const bool removeLimits = nargs < 3 || w[1] == w[2];
  if (k <= 0) {
    // Number 0 with two different limits applies them to every free parameter. Number 0 without
    // usable limits, or a negative number, removes limits throughout the table.
    if (!removeLimits && k == 0) {
      for (int e : std::vector<int>(c.freeExt)) applyTo(e, false, w[1], w[2]);
    } else {
      for (int e = 0; e < c.highestDefined; ++e)
        if (c.params[e].variable()) applyTo(e, true, 0.0, 0.0);
    }
  } else if (k > c.maxExternal || !c.params[k - 1].variable()) {
    // Also reached for a number beyond the table, which is tested first so that params is not read
    // past its end. The return skips the reset, as nothing has changed.
    c.line(" PARAMETER %3d IS NOT VARIABLE.", k);
    return;
  } else {
    // The 0.0 defaults have no effect as limits: with fewer than three numbers removeLimits is
    // already true.
    applyTo(k - 1, removeLimits, nargs > 1 ? w[1] : 0.0, nargs > 2 ? w[2] : 0.0);
  }
  // Brings the stored values in line with the internal ones under the new limits. The full reset
  // comes after it, because earlier results belong to the old internal scale.
  c.storeInternal(c.x);
  c.fullReset();
}

// Gives a defined parameter a new value. Without a second number w[1] is padding, so "SET PAR 3"
// sets parameter 3 to 0.
void setParameter(Core& c, const std::vector<double>& w) {
  const int k = argumentAsInt(w[0]);
  if (k < 1 || k > c.maxExternal || c.params[k - 1].kind == kUndefinedKind) {
    c.line(" UNDEFINED PARAMETER NUMBER.  IGNORED.");
    return;
  }
  Parameter& p = c.params[k - 1];
  p.value = w[1];
  const int i = c.internalOf(k - 1);
  if (i >= 0) c.x[i] = c.toInternal(k - 1, p.value, true);
  // A fixed parameter has no place in x; its internal value waits in savedX and has to follow the
  // new external value.
  if (p.fixed) p.savedX = c.toInternal(k - 1, p.value, true);
  // The matrix is carried over a change of value, but marked as approximate at best: status 3
  // becomes 1 and 0 stays 0. Both copies are taken before fullReset, which would otherwise lose
  // them.
  const int keptStatus = std::min(c.covStatus, 1);
  const Eigen::MatrixXd keptMatrix = c.V;
  c.fullReset();
  if (keptStatus >= 1) {
    c.V = keptMatrix;
    c.covStatus = keptStatus;
  }
}

// Returns 0 on every path, also for an unknown or illegal option, so the caller learns of those
// from the printout alone.
int handleSet(Core& c, const std::string& word, int option, const std::vector<double>& w, int nargs) {
  if (option < 0) {
    printOptionList(c, word, true);
    return 0;
  }
  const std::string key = kOptions[option];
  if (key == "FCN" || key == "COR" || key == "COV" || key == "INP" || key == "TIT" || key == "EIG" ||
      key == "MIN" || key == "VER" || key == "---") {
    // Some of these options work with SHOW but cannot be set, so they get their own message and
    // not the option list.
    c.line(" ABOVE COMMAND IS ILLEGAL.   IGNORED");
  } else if (key == "PAR") {
    setParameter(c, w);
  } else if (key == "LIM") {
    setLimits(c, w, nargs);
  } else if (key == "PRI") {
    // Stored as given, with no range check; a missing number sets level 0.
    c.printLevel = argumentAsInt(w[0]);
  } else if (key == "NOG") {
    c.userGradient = false;
  } else if (key == "GRA") {
    checkUserGradient(c, argumentAsInt(w[0]) == 1);
  } else if (key == "ERR") {
    double value = w[0];
    // The same value leaves the MINOS errors in place, since they still belong to this UP.
    if (value == c.up) return 0;
    // Zero or a negative number, which includes a missing one, selects 1.0.
    if (value <= 0.0) value = 1.0;
    c.up = value;
    // MINOS errors were found for the old UP and cannot be kept, while the parabolic errors are
    // worked out again for the new one.
    c.clearMinosErrors();
    c.computeErrors();
  } else if (key == "WID") {
    // At least 50 columns, whatever number is given.
    c.pageWidth = std::max(50, argumentAsInt(w[0]));
  } else if (key == "LIN") {
    if (w[0] > 0.0) c.pageLines = argumentAsInt(w[0]);
  } else if (key == "NOW") {
    c.warningsOn = false;
  } else if (key == "WAR") {
    c.warningsOn = true;
    // Warnings held back while printing was off come out as soon as it is turned on.
    if (!c.bufferedWarnings.empty()) c.flushWarnings();
  } else if (key == "RAN") {
    if (w[0] > 0.0) c.randomSeed = static_cast<unsigned>(argumentAsInt(w[0]));
  } else if (key == "STR") {
    // Out-of-range numbers move to the nearest strategy, so 5 is stored as 2.
    c.strategy = std::clamp(argumentAsInt(w[0]), 0, 2);
    if (c.printLevel >= 1) printStrategy(c);
  } else if (key == "PAG") {
    c.pageThrow = argumentAsInt(w[0]);
  } else if (key == "EPS") {
    // A value outside the open range from 0 to 0.1 is ignored. epsma2 is derived again each time
    // so that it stays the square root of epsmac: 1e-12 gives 1e-6.
    if (w[0] > 0.0 && w[0] < 0.1) c.epsmac = w[0];
    c.epsma2 = std::sqrt(c.epsmac);
  } else if (key == "NOD" || key == "DEB") {
    const int bit = argumentAsInt(w[0]);
    // The range check keeps the shift below valid. "SET DEB 3" adds 8 to the mask and "SET NOD 3"
    // takes it out again; without a number, bit 0 is meant.
    if (bit >= 0 && bit <= 6) {
      if (key == "DEB")
        c.debugMask |= 1 << bit;
      else
        c.debugMask &= ~(1 << bit);
    }
  } else if (key == "SHO" || key == "SET") {
    printOptionList(c, word, true);
  }
  // OUT, BAT, INT: bookkeeping only.
  return 0;
}

// Prints one part of the state and returns 0 on every path. Numbers given after the option are not
// passed in and have no effect.
int handleShow(Core& c, const std::string& word, int option) {
  if (option < 0) {
    printOptionList(c, word, false);
    return 0;
  }
  const std::string key = kOptions[option];
  if (key == "FCN") {
    printState(c, kFcnLines);
  } else if (key == "PAR") {
    printState(c, kTableByMatrix);
  } else if (key == "LIM") {
    printState(c, kLimitsTable);
  } else if (key == "COV") {
    printMatrixAndCorrelations(c);
  } else if (key == "COR") {
    printCorrelations(c);
  } else if (key == "PRI") {
    // SHOW changes the setting here: a level of 7 stored by SET PRI becomes 3 and stays so for
    // later commands.
    c.printLevel = std::clamp(c.printLevel, -1, 3);
    c.line(" ALLOWED PRINT LEVELS ARE:");
    c.line("                           -1 : NO OUTPUT EXCEPT FROM SHOW");
    c.line("                            0 : REDUCED OUTPUT");
    c.line("                            1 : NORMAL OUTPUT");
    c.line("                            2 : EXTRA OUTPUT FOR PROBLEM CASES");
    c.line("                            3 : MAXIMUM OUTPUT");
    c.line("  CURRENT PRINTOUT LEVEL IS %2d", c.printLevel);
  } else if (key == "GRA" || key == "NOG") {
    c.line(c.userGradient ? " USER-CALCULATED DERIVATIVES ARE USED." : " NUMERICAL DERIVATIVES ARE USED.");
  } else if (key == "ERR") {
    c.line(" ERRORS CORRESPOND TO FUNCTION CHANGE OF %g", c.up);
  } else if (key == "STR") {
    printStrategy(c);
  } else if (key == "EIG") {
    // Without a matrix or free parameters there is nothing to decompose, so the status text for
    // "no matrix" is printed.
    if (c.covStatus < 1 || c.n() == 0) {
      c.line(" %s", kCovarianceStatusText[0]);
    } else {
      // Dividing each row and column by the root of its diagonal element gives correlations. The
      // matrix with rows 4 1 and 1 1 has scales 0.5 and 1, so its off-diagonal element becomes 0.5
      // and the eigenvalues are 0.5 and 1.5.
      Eigen::VectorXd scale = c.V.diagonal().array().abs().sqrt().inverse();
      Eigen::MatrixXd p = scale.asDiagonal() * c.V * scale.asDiagonal();
      Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(p, Eigen::EigenvaluesOnly);
      c.line(" EIGENVALUES OF THE CORRELATION MATRIX:");
      std::string text = "       ";
      for (int i = 0; i < solver.eigenvalues().size(); ++i) {
        char item[24];
        std::snprintf(item, sizeof item, "%11.4e", solver.eigenvalues()[i]);
        text += item;
      }
      c.line("%s", text.c_str());
    }
  } else if (key == "EPS") {
    c.line(" FLOATING-POINT NUMBERS ASSUMED ACCURATE TO %g", c.epsmac);
  } else if (key == "MIN") {
    bool any = false;
    // Only free parameters are looked at, and one nonzero error on either side is enough to print
    // the table.
    for (int e : c.freeExt) any = any || c.params[e].minosPlus != 0.0 || c.params[e].minosMinus != 0.0;
    if (any)
      printState(c, kMinosTable);
    else
      c.line(" THERE ARE NO MINOS ERRORS TO SHOW.");
  } else if (key == "RAN") {
    c.line(" CURRENT RANDOM NUMBER GENERATOR SEED IS %u", c.randomSeed);
  } else if (key == "TIT") {
    c.line(" TITLE OF CURRENT TASK IS:%s", c.title.c_str());
  } else if (key == "WAR" || key == "NOW") {
    c.line(c.warningsOn ? " MINUIT WARNING MESSAGES ARE PRINTED." : " MINUIT WARNING MESSAGES ARE SUPPRESSED.");
    // Shows the warnings held back so far without turning their printing on.
    if (!c.warningsOn) c.flushWarnings();
  } else if (key == "VER") {
    c.line(" THIS IS MINUIT VERSION:95.03++");
  } else if (key == "DEB" || key == "NOD") {
    c.line(" DEBUG OPTIONS SET: %d", c.debugMask);
  } else if (key == "WID" || key == "LIN") {
    c.line("          PAGE WIDTH IS %d COLUMNS, %d LINES", c.pageWidth, c.pageLines);
  } else if (key == "PAG") {
    c.line(" PAGE THROW CARRIAGE CONTROL = %d", c.pageThrow);
  } else if (key == "INP" || key == "OUT" || key == "BAT" || key == "INT") {
    c.line(" BATCH MODE");
  } else {
    printOptionList(c, word, false);
  }
  return 0;
}

void printHelp(Core& c, const std::string& topic) {
  if (topic.empty()) {
    c.line("   ==>List of MINUIT Interactive commands:");
    c.line(" CLEar     Reset all parameter names and values undefined");
    c.line(" CONtour   Make contour map of the user function");
    c.line(" EXIT      Exit from Interactive Minuit");
    c.line(" FIX       Cause parameter(s) to remain constant");
    c.line(" HESse     Calculate the Hessian or error matrix.");
    c.line(" IMPROVE   Search for a new minimum around current minimum");
    c.line(" MIGrad    Minimize by the method of Migrad");
    c.line(" MINImize  MIGRAD + SIMPLEX method if Migrad fails");
    c.line(" MINOs     Exact (non-linear) parameter error analysis");
    c.line(" MNContour Calculate one MINOS function contour");
    c.line(" PARameter Define or redefine new parameters and values");
    c.line(" RELease   Make previously FIXed parameters variable again");
    c.line(" REStore   Release last parameter fixed");
    c.line(" SAVe      Save current parameter values on a file");
    c.line(" SCAn      Scan the user function by varying parameters");
    c.line(" SEEk      Minimize by the method of Monte Carlo");
    c.line(" SET       Set various MINUIT constants or conditions");
    c.line(" SHOw      Show values of current constants or conditions");
    c.line(" SIMplex   Minimize by the method of Simplex");
    return;
  }
  c.line(" Detailed help for %s: see the MINUIT reference manual.", topic.c_str());
}

void echo(Core& c, const std::string& word, const double* args, int nargs) {
  if (c.printLevel < 0) return;
  // At this point printLevel is still the old one, so a request for a negative level has to be
  // recognised from its number to keep it out of the printout.
  if (word.compare(0, 7, "SET PRI") == 0 && nargs > 0 && args[0] < 0.0) return;
  c.line(" **********");
  std::string text;
  char item[32];
  std::snprintf(item, sizeof item, " **%5d **", c.icomnd);
  text = item + word;
  for (int i = 0; i < std::min(nargs, 4); ++i) {
    std::snprintf(item, sizeof item, "%12.4g", args[i]);
    text += item;
  }
  c.line("%s", text.c_str());
  // The first four numbers are on the word's line already; the fifth and later ones get a line
  // each.
  if (nargs > 4) {
    c.line(" ***********");
    for (int i = 4; i < nargs; ++i) c.line("%12.4g", args[i]);
  }
  c.line(" **********");
}

int endCommand(Core& c, const std::vector<double>& w, int code) {
  // A missing or zero first number asks for the closing call with flag 3, which is made once until
  // iflag3Done is cleared. Any number that truncates to something else leaves it out, and the code
  // is returned in both cases.
  if (argumentAsInt(w[0]) == 0 && !c.iflag3Done) {
    if (c.printLevel >= 0) c.line(" CALL TO USER FUNCTION WITH IFLAG = 3");
    c.storeInternal(c.x);  // a start value outside its limits is brought inside first
    c.callObjective(3);
    c.iflag3Done = true;
  }
  return code;
}

void printSaveIsDummy(Core& c) { c.line("mnsave is dummy in TMinuit"); }

int runObsolete(Core& c, const std::string& word, int id, const std::vector<double>& w, int nargs) {
  const std::string replacement =
      std::find_if(std::begin(kObsoleteForms), std::end(kObsoleteForms), [&](const ObsoleteForm& f) {
        return f.id == id;
      })->replacement;
  c.line(" OBSOLETE COMMAND:%s   PLEASE USE:%s", word.c_str(), replacement.c_str());
  // For "SAVE" this gives -1, which is not used because that word matches neither branch below.
  const int option = findOption(replacement);
  if (replacement.compare(0, 4, "SET ") == 0) return handleSet(c, replacement, option, w, nargs);
  if (replacement.compare(0, 4, "SHOW") == 0) return handleShow(c, replacement, option);
  printSaveIsDummy(c);
  return 0;
}

int dispatch(Core& c, const std::string& command, const double* args, int nargs) {
  const std::string word = upper(command);
  nargs = std::max(nargs, 0);
  // The padding to 11 or more elements lets the cases below read w[0] and w[1] without looking at
  // nargs.
  std::vector<double> w(std::max(nargs, 10) + 1, 0.0);
  for (int i = 0; i < nargs; ++i) w[i] = args[i];
  ++c.icomnd;
  echo(c, word, args, nargs);
  const int n = c.n();
  // Two free parameters give a default of 200 + 200 + 20 = 420 calls. FIX, for example, also
  // passes through here, although its first number is a parameter.
  c.maxcalls = w[0] > 0.0 ? argumentAsInt(w[0]) : 200 + 100 * n + 5 * n * n;
  c.epsi = w[1] > 0.0 ? w[1] : 0.1 * c.up;
  c.newMinimum = false;
  c.callLimitHit = false;
  c.parameterHeaderPending = true;

  const int id = findCommand(word);
  if (id < 0) {
    c.line(" UNKNOWN COMMAND IGNORED:%s", word.c_str());
    return 3;
  }
  // These four only set, show or print, so the record of which command produced the current
  // result, and from which call count, is left alone.
  if (id != kSet && id != kShow && id != kTop && id != kHelp) {
    c.cfrom = std::string(kCommands[id]).substr(0, 8);
    c.nfcnfr = c.nfcn;
  }
  switch (id) {
    case kMinimize:
      return runMinimize(c);
    case kMigrad:
      return runMigrad(c) ? 0 : 4;
    case kSimplex:
      return runSimplex(c) ? 0 : 4;
    case kSeek:
      return runSeek(c, w[0], w[1]);
    case kMinos: {
      std::vector<int> list;
      // The first number was the call limit, so "MINOS 800 4" searches for index 3 with at most
      // 800 calls. The list stays empty if the second number is 0 or absent, and it takes no more
      // than six entries.
      if (w[1] != 0.0) {
        for (int i = 1; i < std::min(nargs, 7); ++i)
          if (w[i] != 0.0) list.push_back(argumentAsInt(w[i]) - 1);
      }
      const int result = runMinos(c, list);
      // A limit reached during MINOS is not left standing as the state after the command.
      c.callLimitHit = false;
      return result;
    }
    case kSet:
      return handleSet(c, word, findOption(word), w, nargs);
    case kShow:
      return handleShow(c, word, findOption(word));
    case kTop:
      c.line("1");
      return 0;
    case kFix: {
      if (nargs == 0) {
        c.line("%s:  NO PARAMETERS REQUESTED ", word.c_str());
        return 0;
      }
      int result = 0;
      // Every number is tried even after a failure, so a result of 4 can go with some parameters
      // having been fixed.
      for (int i = 0; i < nargs; ++i)
        if (!c.fixParameter(argumentAsInt(w[i]) - 1)) result = 4;
      c.lightReset();
      if (c.printLevel > 1) printState(c, kTableByMatrix);
      return result;
    }
    case kRelease: {
      if (nargs == 0) {
        c.line("%s:  NO PARAMETERS REQUESTED ", word.c_str());
        return 0;
      }
      for (int i = 0; i < nargs; ++i) {
        const int e = argumentAsInt(w[i]) - 1;
        // A failed release is reported in the printout but does not change the status.
        if (!c.releaseParameter(e)) c.line(" PARAMETER %d NOT FIXED.  CANNOT BE RELEASED.", e + 1);
      }
      c.lightReset();
      if (c.printLevel > 1) printState(c, kTableByMatrix);
      return 0;
    }
    case kRestore: {
      const int mode = argumentAsInt(w[0]);
      // A missing number reads as 0 and is accepted; anything but 0 or 1 leaves the fixed
      // parameters untouched.
      if (mode != 0 && mode != 1) {
        c.line(" RESTORE: UNKNOWN OPTION %d. IGNORED.", mode);
        return 3;
      }
      c.restoreFixed(mode);
      if (c.printLevel > 1) printState(c, kTableByMatrix);
      return 0;
    }
    case kScan:
      return runScan(c, w.data(), nargs);
    case kContour:
    case kMnContour:
      // The command ends with 3 in either case; wrong arguments merely get a more precise message.
      if (nargs < 2 && n != 2) {
        c.line(" %s: INVALID OR MISSING PARAMETER NUMBERS (EXACTLY TWO FREE PARAMETERS NEEDED)", word.c_str());
        return 3;
      }
      c.line(" %s IS NOT AVAILABLE IN THIS MINIMISER.", word.c_str());
      return 3;
    case kHesse:
      runHesse(c);
      // Follows runHesse so that the tables below are printed with refreshed errors.
      c.computeErrors();
      if (c.printLevel >= 0) printState(c, kInternalTable);
      if (c.printLevel >= 1) printMatrixAndCorrelations(c);
      return 0;
    case kSave:
      printSaveIsDummy(c);
      return 0;
    case kImprove:
      return runImprove(c, w[1]);
    case kCall:
      runCallFcn(c, argumentAsInt(w[0]));
      return 0;
    case kStandard:
      return 0;
    case kEnd:
      return endCommand(c, w, 10);
    case kExit:
    case kStop:
      return endCommand(c, w, 11);
    case kReturn:
      return endCommand(c, w, 12);
    case kClear:
      c.clearAll();
      if (c.printLevel >= 1) c.line(" MINUIT MEMORY CLEARED. NO PARAMETERS NOW DEFINED.");
      return 0;
    case kHelp: {
      const size_t space = word.find(' ');
      // For "HELP FIX " the topic is "FIX" after the loop strips the blank; for "HELP " it is
      // empty and the command list is printed.
      std::string topic = space == std::string::npos ? "" : word.substr(space + 1);
      while (!topic.empty() && topic.back() == ' ') topic.pop_back();
      printHelp(c, topic);
      return 0;
    }
    case kJump:
      // Only a positive number is used; otherwise 2.0 stands in.
      runJump(c, w[0] > 0.0 ? w[0] : 2.0);
      return 0;
    case kCovarianceObsolete:
      c.line(" OBSOLETE COMMAND:%s   IGNORED.", word.c_str());
      return 3;
    case kPrintoutObsolete:
    case kGradientObsolete:
    case kMatoutObsolete:
    case kErrorDefObsolete:
    case kLimitsObsolete:
    case kPunchObsolete:
      return runObsolete(c, word, id, w, nargs);
    default:
      return 3;
  }
}

}  // namespace

// Truncates toward zero, so 3.7 gives 3 and -0.5 gives 0. NaN becomes 0 before clamp sees it, and
// the limits of one thousand million leave room for the "- 1" that callers apply.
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
    // Saved first, because restoring the copy also sets back the counters. The exception then goes
    // on to the caller.
    const int calls = c.nfcn, commands = c.icomnd;
    c = before;
    c.nfcn = calls;
    c.icomnd = commands;
    throw;
  }
}

// Cuts a line into a command and its numbers and runs it. The return value is that of
// executeCommand, or 1, 5, 7 or 8 for lines that are not run here.
int executeLine(Core& c, const std::string& text) {
  std::string line = upper(text);
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) {
    c.line(" BLANK COMMAND IGNORED.");
    return 1;
  }
  line = line.substr(first);
  // These three forms are handed back by status alone and do not reach dispatch, so they are
  // neither counted nor echoed.
  if (line.compare(0, 3, "PAR") == 0) return 5;
  if (line.compare(0, 7, "SET TIT") == 0) return 7;
  if (line.compare(0, 7, "SET COV") == 0) return 8;

  // Fields are separated by blanks and/or one comma; an empty field between commas reads as 0.
  std::vector<std::string> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size()) break;
    size_t end = pos;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',') ++end;
    // The field is empty when pos already stands on a comma: "FIX 1,,2" gives FIX, 1, an empty
    // field and 2. A single comma at the end adds no field.
    fields.push_back(line.substr(pos, end - pos));
    pos = end;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos < line.size() && line[pos] == ',') ++pos;
  }
  auto numeric = [](const std::string& f) {
    // The empty test comes first so that f[0] is a real character. An empty field counts as a
    // number and therefore ends the command words.
    return f.empty() || std::string("1234567890-.+").find(f[0]) != std::string::npos;
  };
  std::string command;
  std::vector<double> numbers;
  bool inNumbers = false;
  for (const std::string& f : fields) {
    if (!inNumbers && !numeric(f)) {
      std::string word = f;
      if (word.size() > 19) {
        c.line(" MINUIT WARNING: INPUT WORD %s TRUNCATED", word.c_str());
        word = word.substr(0, 19);
      }
      // Each word brings its own blank within a total of 20, so a word cut to 19 letters just
      // fits. One that does not fit is skipped without a message.
      if (command.size() + word.size() + 1 <= 20) command += word + " ";
      continue;
    }
    inNumbers = true;
    // Numbers beyond maxInternal are dropped and the command runs with those read so far.
    if (static_cast<int>(numbers.size()) >= c.maxInternal) break;
    // strtod reads as far as it can: "12AB" gives 12, and a word after the first number gives 0.
    numbers.push_back(f.empty() ? 0.0 : std::strtod(f.c_str(), nullptr));
  }
  return executeCommand(c, command, numbers.data(), static_cast<int>(numbers.size()));
}

}  // namespace kestor::minuit
