// SET and SHOW: one table of option keys, each with what SET and what SHOW does with it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "minuit/command_tables.h"

namespace kestor::minuit {

namespace {

// Carries out SET and SHOW through one table that pairs a key with two handlers. runSet and
// runShow look the command word up with findOption and call the matching handler with the
// command's arguments; an unknown key prints the list of options. Handlers work directly on the
// shared Core: simple ones change a setting, while those that alter a value, a limit or the error
// definition must also bring the internal vector, the covariance or the errors back into line with
// it.
const char* const kStrategyText[3] = {"MINIMIZE THE NUMBER OF CALLS TO FUNCTION",
                                      "TRY TO BALANCE SPEED AGAINST RELIABILITY",
                                      "MAKE SURE MINIMUM TRUE, ERRORS CORRECT"};

void printStrategy(Core& c) {
  // Only the index into the texts is clamped; the number printed is the stored one.
  c.out.line(" NOW USING STRATEGY %2d: %s", c.settings.strategy, kStrategyText[std::clamp(c.settings.strategy, 0, 2)]);
}

// Numerical and user gradients at the current point, side by side; accepts the user's if all agree.
void checkUserGradient(Core& c, bool force) {
  // Forced acceptance turns the user's derivatives on without evaluating anything.
  if (force) {
    c.settings.userGradient = true;
    return;
  }
  c.firstCall();
  const int n = c.table.n();
  // Switched off for the comparison, and left off unless the verdict is good for all parameters.
  c.settings.userGradient = false;
  const int savedStrategy = c.settings.strategy;
  // The careful level has the tightest tolerances in strategyFor; the user's own level is put back
  // right after the numerical gradient is done.
  c.settings.strategy = 2;
  refineGradient(c.evaluator(), c.settings, c.minimum);
  c.settings.strategy = savedStrategy;
  // Copies are needed here because userGradientAt puts its result into the same grd vector.
  const Eigen::VectorXd numerical = c.minimum.grd;
  const Eigen::VectorXd uncertainty = c.minimum.dgrd;
  userGradientAt(c.evaluator(), c.minimum.x, c.minimum);
  const Eigen::VectorXd user = c.minimum.grd;
  c.out.line(" CHECK OF GRADIENT CALCULATION IN FCN");
  c.out.line("            PARAMETER      G(IN FCN)   G(MINUIT)  DG(MINUIT)   AGREEMENT");
  bool allGood = true;
  for (int i = 0; i < n; ++i) {
    const double diff = std::abs(user[i] - numerical[i]);
    const char* verdict = "GOOD";
    // An exact zero against a nonzero numerical slope is reported as a derivative that was not
    // supplied, rather than as a wrong one.
    if (user[i] == 0.0 && numerical[i] != 0.0) {
      verdict = "NONE";
      // For a numerical slope of 4.0 with uncertainty 0.01 the allowance is 0.020004, so 4.015
      // passes and 4.03 is BAD. The 1e-12 floor keeps the test usable when the uncertainty is
      // zero.
      allGood = false;
    } else if (diff > std::max(uncertainty[i], 1e-12) * 2.0 + 1e-6 * std::abs(numerical[i])) {
      verdict = " BAD";
      allGood = false;
    }
    c.out.line("       %5d  %10s%12.4e%12.4e%12.4e    %s", c.table.freeExt[i] + 1, c.table.ext(i).name.c_str(), user[i],
               numerical[i], uncertainty[i], verdict);
  }
  // The state keeps the numerical gradient whatever the verdict was.
  c.minimum.grd = numerical;
  if (allGood) {
    c.settings.userGradient = true;
  } else {
    c.out.line(" MINUIT DOES NOT ACCEPT DERIVATIVE CALCULATIONS BY FCN");
    c.out.line(" TO FORCE ACCEPTANCE, ENTER *SET GRAD    1*");
  }
}

// Sets or removes limits for one parameter or for many, then rebuilds the external values and
// resets the fit once at the end. A number that is not variable leaves before that reset.
void setLimits(Core& c, const std::vector<double>& w, int nargs) {
  auto applyTo = [&](int e, bool removeLimits, double lo, double hi) {
    Parameter& p = c.table.params[e];
    if (p.fixed) {
      c.out.line(" LIMITS NOT CHANGED FOR FIXED PARAMETER:%4d", e + 1);
      return;
    }
    if (removeLimits) {
      if (p.kind == kBounded) {
        if (c.settings.printLevel >= 1) c.out.line(" LIMITS REMOVED FROM PARAMETER  :%3d", e + 1);
        p.kind = kUnbounded;
        p.lower = p.upper = 0.0;
        const int i = c.table.internalOf(e);
        if (i >= 0) {
          // The sign of gstep goes with the limits: it is made positive when they are removed and
          // set to -0.1 when they are imposed.
          c.minimum.gstep[i] = std::abs(c.minimum.gstep[i]);
          // Without limits the internal coordinate is the external value itself.
          c.minimum.x[i] = p.value;
        }
      } else if (c.settings.printLevel >= 1) {
        c.out.line(" PARAMETER %3d ALREADY HAS NO LIMITS.", e + 1);
      }
      return;
    }
    p.kind = kBounded;
    // The two limits may be given in either order.
    p.lower = std::min(lo, hi);
    p.upper = std::max(lo, hi);
    const int i = c.table.internalOf(e);
    if (i >= 0) {
      c.minimum.gstep[i] = -0.1;
      // The conversion depends on the limits, so kind, lower and upper have to be in place first.
      c.minimum.x[i] = c.toInternal(e, p.value, true);
    }
    if (c.settings.printLevel >= 1) c.out.line(" PARAMETER %3d LIMITS SET TO %15.5g%15.5g", e + 1, p.lower, p.upper);
  };
  const int k = nargs > 0 ? argumentAsInt(w[0]) : 0;
  // Fewer than three arguments, or two equal limits, mean removal: arguments 2, 0, 10 confine
  // parameter 2 to the range 0 to 10, while 2 alone frees it.
  const bool removeLimits = nargs < 3 || w[1] == w[2];
  if (k <= 0) {
    // Zero or no number addresses all the parameters; a negative number does too, but only ever
    // removes limits.
    if (!removeLimits && k == 0) {
      // Loops over a copy of the list, so a change to freeExt could not disturb the iteration.
      for (int e : std::vector<int>(c.table.freeExt)) applyTo(e, false, w[1], w[2]);
    } else {
      for (int e = 0; e < c.table.highestDefined; ++e)
        if (c.table.params[e].variable()) applyTo(e, true, 0.0, 0.0);
    }
  } else if (k > c.table.maxExternal || !c.table.params[k - 1].variable()) {
    c.out.line(" PARAMETER %3d IS NOT VARIABLE.", k);
    return;
  } else {
    applyTo(k - 1, removeLimits, nargs > 1 ? w[1] : 0.0, nargs > 2 ? w[2] : 0.0);
  }
  c.storeInternal(c.minimum.x);
  c.fullReset();
}

// Gives one parameter, numbered from 1, a new external value and updates whichever internal copy
// of it is in use.
void setParameter(Core& c, const std::vector<double>& w) {
  const int k = argumentAsInt(w[0]);
  if (k < 1 || k > c.table.maxExternal || c.table.params[k - 1].kind == kUndefinedKind) {
    c.out.line(" UNDEFINED PARAMETER NUMBER.  IGNORED.");
    return;
  }
  Parameter& p = c.table.params[k - 1];
  p.value = w[1];
  const int i = c.table.internalOf(k - 1);
  if (i >= 0) c.minimum.x[i] = c.toInternal(k - 1, p.value, true);
  // A fixed parameter has its internal value kept in savedX, so that copy must follow the new
  // value.
  if (p.fixed) p.savedX = c.toInternal(k - 1, p.value, true);
  // The covariance outlives the change of value, but its status is cut to at most 1, as it was
  // worked out at another point. Status 3 becomes 1; status 0 stays 0 and nothing is put back.
  const int keptStatus = std::min(c.minimum.covStatus, 1);
  // A full copy taken ahead of fullReset, so the restore below does not depend on what the reset
  // leaves in V.
  const Eigen::MatrixXd keptMatrix = c.minimum.V;
  c.fullReset();
  if (keptStatus >= 1) {
    c.minimum.V = keptMatrix;
    c.minimum.covStatus = keptStatus;
  }
}

// One row of the table. The handlers are plain function pointers, so the lambdas used in the rows
// must not capture anything.
struct Option {
  const char* key;
  void (*set)(const CommandArgs&);  // nullptr: SET accepts the option and does nothing
  void (*show)(const CommandArgs&);
};

// Declared early because the table's handlers call it while its body loops over the table.
void printOptionList(const CommandArgs& a, bool isSet);
void setOptionList(const CommandArgs& a) { printOptionList(a, true); }
void showOptionList(const CommandArgs& a) { printOptionList(a, false); }
void illegal(const CommandArgs& a) { a.c.out.line(" ABOVE COMMAND IS ILLEGAL.   IGNORED"); }

void setErrorDef(const CommandArgs& a) {
  Core& c = a.c;
  double value = a.w[0];
  // An unchanged definition returns early and so keeps the MINOS errors.
  if (value == c.settings.up) return;
  if (value <= 0.0) value = 1.0;
  c.settings.up = value;
  // MINOS errors were found for the old `up` and no longer apply, whereas the ordinary errors can
  // be recomputed from the new one.
  c.clearMinosErrors();
  c.computeErrors();
}

void setDebugBit(const CommandArgs& a, bool on) {
  const int bit = argumentAsInt(a.w[0]);
  // Bits 0 to 6 exist; other numbers are ignored. Bit 3 adds or removes 8 in the mask.
  if (bit < 0 || bit > 6) return;
  if (on)
    a.c.settings.debugMask |= 1 << bit;
  else
    a.c.settings.debugMask &= ~(1 << bit);
}

void showPrintLevels(const CommandArgs& a) {
  Core& c = a.c;
  // SET stores the level as given, so the clamp happens here: a stored 7 becomes 3, for later
  // output as well.
  c.settings.printLevel = std::clamp(c.settings.printLevel, -1, 3);
  c.out.line(" ALLOWED PRINT LEVELS ARE:");
  c.out.line("                           -1 : NO OUTPUT EXCEPT FROM SHOW");
  c.out.line("                            0 : REDUCED OUTPUT");
  c.out.line("                            1 : NORMAL OUTPUT");
  c.out.line("                            2 : EXTRA OUTPUT FOR PROBLEM CASES");
  c.out.line("                            3 : MAXIMUM OUTPUT");
  c.out.line("  CURRENT PRINTOUT LEVEL IS %2d", c.settings.printLevel);
}

void showEigenvalues(const CommandArgs& a) {
  Core& c = a.c;
  if (c.minimum.covStatus < 1 || c.table.n() == 0) {
    c.out.line(" %s", kCovarianceStatusText[0]);
  } else {
    // Dividing by the square roots of the diagonal turns covariances into correlations: variances
    // 4 and 9 with covariance 2 give 1/3, and eigenvalues 2/3 and 4/3. The absolute value keeps a
    // negative diagonal out of the root.
    Eigen::VectorXd scale = c.minimum.V.diagonal().array().abs().sqrt().inverse();
    Eigen::MatrixXd p = scale.asDiagonal() * c.minimum.V * scale.asDiagonal();
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(p, Eigen::EigenvaluesOnly);
    c.out.line(" EIGENVALUES OF THE CORRELATION MATRIX:");
    std::string text = "       ";
    for (int i = 0; i < solver.eigenvalues().size(); ++i) {
      char item[24];
      std::snprintf(item, sizeof item, "%11.4e", solver.eigenvalues()[i]);
      text += item;
    }
    c.out.line("%s", text.c_str());
  }
}

void showMinosErrors(const CommandArgs& a) {
  Core& c = a.c;
  bool any = false;
  // A single nonzero MINOS error on either side, for any free parameter, is enough to print the
  // table.
  for (int e : c.table.freeExt) any = any || c.table.params[e].minosPlus != 0.0 || c.table.params[e].minosMinus != 0.0;
  if (any)
    printState(c, kMinosTable);
  else
    c.out.line(" THERE ARE NO MINOS ERRORS TO SHOW.");
}

void showWarnings(const CommandArgs& a) {
  Core& c = a.c;
  c.out.line(c.out.warningsOn ? " MINUIT WARNING MESSAGES ARE PRINTED." : " MINUIT WARNING MESSAGES ARE SUPPRESSED.");
  // While printing is suppressed, showing this option also flushes the warnings held back.
  if (!c.out.warningsOn) c.out.flushWarnings();
}

void showGradient(const CommandArgs& a) {
  a.c.out.line(a.c.settings.userGradient ? " USER-CALCULATED DERIVATIVES ARE USED."
                                         : " NUMERICAL DERIVATIVES ARE USED.");
}
void showDebug(const CommandArgs& a) { a.c.out.line(" DEBUG OPTIONS SET: %d", a.c.settings.debugMask); }
void showPage(const CommandArgs& a) {
  a.c.out.line("          PAGE WIDTH IS %d COLUMNS, %d LINES", a.c.settings.pageWidth, a.c.settings.pageLines);
}
void showBatch(const CommandArgs& a) { a.c.out.line(" BATCH MODE"); }

// Lookup order: the first key found in the option window wins.
const Option kOptions[] = {
    {"FCN", illegal, [](const CommandArgs& a) { printState(a.c, kFcnLines); }},
    {"PAR", [](const CommandArgs& a) { setParameter(a.c, a.w); },
     [](const CommandArgs& a) { printState(a.c, kTableByMatrix); }},
    {"LIM", [](const CommandArgs& a) { setLimits(a.c, a.w, a.nargs); },
     [](const CommandArgs& a) { printState(a.c, kLimitsTable); }},
    {"COV", illegal, [](const CommandArgs& a) { printMatrixAndCorrelations(a.c); }},
    {"COR", illegal, [](const CommandArgs& a) { printCorrelations(a.c.out, a.c.settings, a.c.table, a.c.minimum); }},
    {"PRI", [](const CommandArgs& a) { a.c.settings.printLevel = argumentAsInt(a.w[0]); }, showPrintLevels},
    {"NOG", [](const CommandArgs& a) { a.c.settings.userGradient = false; }, showGradient},
    {"GRA", [](const CommandArgs& a) { checkUserGradient(a.c, argumentAsInt(a.w[0]) == 1); }, showGradient},
    {"ERR", setErrorDef,
     [](const CommandArgs& a) { a.c.out.line(" ERRORS CORRESPOND TO FUNCTION CHANGE OF %g", a.c.settings.up); }},
    {"INP", illegal, showBatch},
    {"WID", [](const CommandArgs& a) { a.c.settings.pageWidth = std::max(50, argumentAsInt(a.w[0])); }, showPage},
    {"LIN",
     [](const CommandArgs& a) {
       if (a.w[0] > 0.0) a.c.settings.pageLines = argumentAsInt(a.w[0]);
     },
     showPage},
    {"NOW", [](const CommandArgs& a) { a.c.out.warningsOn = false; }, showWarnings},
    {"WAR",
     [](const CommandArgs& a) {
       a.c.out.warningsOn = true;
       // Warnings collected while printing was off come out as soon as it is turned on.
       if (!a.c.out.bufferedWarnings.empty()) a.c.out.flushWarnings();
     },
     showWarnings},
    {"RAN",
     [](const CommandArgs& a) {
       // Zero or a negative number leaves the current seed alone.
       if (a.w[0] > 0.0) a.c.settings.randomSeed = static_cast<unsigned>(argumentAsInt(a.w[0]));
     },
     [](const CommandArgs& a) {
       a.c.out.line(" CURRENT RANDOM NUMBER GENERATOR SEED IS %u", a.c.settings.randomSeed);
     }},
    {"TIT", illegal,
     [](const CommandArgs& a) { a.c.out.line(" TITLE OF CURRENT TASK IS:%s", a.c.settings.title.c_str()); }},
    {"STR",
     [](const CommandArgs& a) {
       a.c.settings.strategy = std::clamp(argumentAsInt(a.w[0]), 0, 2);
       if (a.c.settings.printLevel >= 1) printStrategy(a.c);
     },
     [](const CommandArgs& a) { printStrategy(a.c); }},
    {"EIG", illegal, showEigenvalues},
    {"PAG", [](const CommandArgs& a) { a.c.settings.pageThrow = argumentAsInt(a.w[0]); },
     [](const CommandArgs& a) { a.c.out.line(" PAGE THROW CARRIAGE CONTROL = %d", a.c.settings.pageThrow); }},
    {"MIN", illegal, showMinosErrors},
    {"EPS",
     [](const CommandArgs& a) {
       if (a.w[0] > 0.0 && a.w[0] < 0.1) a.c.settings.epsmac = a.w[0];
       // Kept equal to the square root of epsmac, so 1e-12 gives 1e-6; runSimplex uses it for its
       // smallest relative step.
       a.c.settings.epsma2 = std::sqrt(a.c.settings.epsmac);
     },
     [](const CommandArgs& a) { a.c.out.line(" FLOATING-POINT NUMBERS ASSUMED ACCURATE TO %g", a.c.settings.epsmac); }},
    {"OUT", nullptr, showBatch},
    {"BAT", nullptr, showBatch},
    {"INT", nullptr, showBatch},
    {"VER", illegal, [](const CommandArgs& a) { a.c.out.line(" THIS IS MINUIT VERSION:95.03++"); }},
    {"---", illegal, showOptionList},
    {"NOD", [](const CommandArgs& a) { setDebugBit(a, false); }, showDebug},
    {"DEB", [](const CommandArgs& a) { setDebugBit(a, true); }, showDebug},
    {"SHO", setOptionList, showOptionList},
    {"SET", setOptionList, showOptionList},
};

const Option* findOption(const std::string& word) {
  // Skips four characters and looks at the next six, so "SET LIMITS" leaves "LIMITS" and "SHOW
  // PRINT" leaves " PRINT". The key may sit anywhere in the window, which makes table order
  // matter: PRINT also contains INT, and NOGRAD contains GRA, so PRI and NOG must come earlier.
  // Words of four characters or fewer match nothing.
  const std::string window = word.size() > 4 ? word.substr(4, 6) : std::string();
  for (const Option& o : kOptions)
    if (window.find(o.key) != std::string::npos) return &o;
  return nullptr;
}

void printOptionList(const CommandArgs& a, bool isSet) {
  Core& c = a.c;
  c.out.line(" THE COMMAND:%s IS UNKNOWN.", a.word.c_str());
  c.out.line(" THE FORMAT OF THE %4s COMMAND IS:", isSet ? "SET " : "SHOW");
  c.out.line(" %s xxx    [numerical arguments if any]", isSet ? "SET " : "SHOW");
  c.out.line(" WHERE xxx MAY BE ONE OF THE FOLLOWING:");
  std::string text = " ";
  for (const Option& o : kOptions) {
    // The dashes are a lookup key, not an option to offer the user.
    if (std::string(o.key) == "---") continue;
    text += std::string(o.key) + " ";
  }
  c.out.line("%s", text.c_str());
}

}  // namespace

// Returns 0 whatever happens: unknown and illegal options are reported in the output only, and an
// option with a null handler passes silently.
int runSet(const CommandArgs& a) {
  const Option* o = findOption(a.word);
  if (!o)
    printOptionList(a, true);
  else if (o->set)
    o->set(a);
  return 0;
}

int runShow(const CommandArgs& a) {
  const Option* o = findOption(a.word);
  if (!o)
    printOptionList(a, false);
  else
    o->show(a);
  // The show handler is called without a null test, so each row of the table needs one.
  return 0;
}

}  // namespace kestor::minuit
