// The minimiser's state in groups (settings, counters, parameters, current minimum), the objective handle,
// the printout, and the algorithms that work on them. TMinuit is a thin facade over Core.
#pragma once

#include <Eigen/Dense>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "minuit/task_runner.h"

namespace kestor::minuit {

using FcnType = std::function<void(int& npar, double* gin, double& f, double* par, int flag)>;

// Marker for "no function value yet" and for a MINOS error that ran into a limit.
constexpr double kUndefined = -54321.0;
// Marker for an EDM that is not known (printed as "unknown").
constexpr double kBigEdm = 123456.0;
// A non-finite objective value is replaced by this, so every search backs off from that point.
constexpr double kNonFiniteValue = 1.0e100;

// A growing table stops here, so that a wild parameter number gives a message instead of exhausting memory.
constexpr int kMostParameters = 100000;

enum ParameterKind { kUndefinedKind = -1, kConstant = 0, kUnbounded = 1, kBounded = 4 };

// Texts of the covariance status 0..3, 22 characters each.
extern const char* const kCovarianceStatusText[4];

struct Parameter {
  std::string name;
  int kind = kUndefinedKind;
  double value = 0.0;  // external value
  double lower = 0.0, upper = 0.0;
  bool fixed = false;
  // Internal state kept while the parameter is fixed, so RELEASE/RESTORE can put it back.
  double savedX = 0.0, savedDirin = 0.0, savedGrd = 0.0, savedG2 = 0.0, savedGstep = 0.0, savedWerr = 0.0;
  double minosPlus = 0.0, minosMinus = 0.0;  // 0 = not calculated, kUndefined = at limit
  // 0 or more: the objective is a sum of blocks and this parameter enters block `block` alone, so its
  // mixed second derivative with a parameter of another block is zero; -1: it may enter every block.
  int block = -1;
  bool variable() const { return kind == kUnbounded || kind == kBounded; }
};

// What SET changes, and the machine constants.
struct Settings {
  double up = 1.0;
  double epsmac = 0.0, epsma2 = 0.0, vlim = 0.0;
  int printLevel = 1;
  int strategy = 1;
  bool userGradient = false;
  int pageThrow = 1;
  int pageWidth = 120;
  int pageLines = 56;
  int debugMask = 0;
  unsigned randomSeed = 12345;
  std::string title;
};

// Calls and commands counted, and the limits and flags of the current command.
struct Counters {
  int nfcn = 0;       // every objective call
  int nfcnfr = 0;     // calls counted from here in the state block
  int icomnd = 0;     // command counter
  int maxcalls = 0;   // call limit of the current command
  double epsi = 0.1;  // tolerance of the current command
  bool callLimitHit = false;
  bool newMinimum = false;
  bool iflag3Done = false;
  bool parameterHeaderPending = true;
};

// The parameter table: definitions by external number and which of them are free.
struct ParameterTable {
  std::vector<Parameter> params;  // indexed by external number - 1
  std::vector<int> freeExt;       // internal index -> external index (0-based), increasing
  std::vector<int> fixedStack;    // external indices fixed by FIX, most recent last
  int highestDefined = 0;         // highest external number (1-based) ever defined
  int maxInternal = 0;
  int maxExternal = 0;
  bool growable = false;  // maxInternal and maxExternal grow with the highest parameter number defined

  int n() const { return static_cast<int>(freeExt.size()); }
  Parameter& ext(int internal) { return params[freeExt[internal]]; }
  const Parameter& ext(int internal) const { return params[freeExt[internal]]; }
  int internalOf(int external) const;  // -1 if not free
  // The sine transformation of bounded parameters (parameter_state.cpp): external value at internal xi,
  // and dU/dx there.
  double toExternal(int internal, double xi) const;
  double dExtDInt(int internal, double xi) const;
};

// The current point and what is known about the minimum there. The arrays are indexed like freeExt.
struct Minimum {
  Eigen::VectorXd x, dirin, grd, g2, gstep, werr, dgrd, gcc;
  Eigen::MatrixXd V;  // 2 * inverse Hessian in internal coordinates (when accurate)
  double amin = kUndefined;
  double edm = kBigEdm;
  double dcovar = 1.0;
  int covStatus = 0;  // 0 none, 1 approximate, 2 forced pos-def, 3 accurate
  int minStatus = 0;  // 1 converged, 0 unknown, -1 failed
  std::string cfrom = "RESET   ";
  std::string cstatu = "INITIALIZE";
};

// Where the printout goes, and the warnings kept back while SET NOWARNINGS is on (printer.cpp).
struct Printout {
  std::FILE* stream = stdout;  // null: nothing is printed
  bool warningsOn = true;
  std::vector<std::string> bufferedWarnings;

  void line(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void warn(const std::string& origin, const std::string& message);
  void flushWarnings();
};

// The objective function and the threads it may be called from.
struct Objective {
  FcnType fcn = nullptr;
  bool concurrent = false;  // the function may be called from several threads at once
  TaskRunner tasks;
  bool parallel() const { return concurrent && tasks.threads() > 1; }
};

// What one thread needs to call the objective: the external values, the gradient, its call count.
struct Scratch {
  std::vector<double> u, gin;
  int calls = 0;
};

// A handle for calling the objective at internal points (parameter_state.cpp): the table maps them to the
// external values the function sees, and every counted call adds to NFCN. Copies share all of that.
class Evaluator {
 public:
  Evaluator(const Objective& objective, const ParameterTable& table, Scratch& scratch, int& nfcn)
      : objective_(objective), table_(table), scratch_(scratch), nfcn_(nfcn) {}

  const ParameterTable& table() const { return table_; }
  int& nfcn() { return nfcn_; }  // for an algorithm that counts only some of the calls it made
  bool parallel() const { return objective_.parallel(); }

  // The objective at internal values xi, counted.
  double operator()(const Eigen::VectorXd& xi, int iflag = 4);
  // The objective at the external values of the table, counted.
  double atTableValues(int iflag);
  // The objective at xi with the caller's scratch, not counted, so that threads may call it side by side.
  double with(Scratch& s, const Eigen::VectorXd& xi, int iflag = 4) const;
  // The objective at the external values `free` of the free parameters (internal order), the others at
  // their values, with the caller's scratch, not counted.
  double atExternal(Scratch& s, const std::vector<double>& free, int iflag = 4) const;
  // The objective at a and at b, side by side when the objective allows it (the calls added to
  // s.calls, a failure at a before one at b, as one after the other).
  void withBoth(Scratch& s, const Eigen::VectorXd& a, const Eigen::VectorXd& b, double& fa, double& fb) const;
  // body(i, scratch) for i < count on the thread pool when the objective allows it, else in order; the
  // calls made are added to NFCN. The pieces must be independent of each other.
  void forEachProbe(int count, const std::function<void(int, Scratch&)>& body);
  // Gradient returned by the objective at its last counted call (user gradients, iflag 2).
  const std::vector<double>& lastGradient() const { return scratch_.gin; }

 private:
  double call(Scratch& s, int iflag) const;
  Scratch newScratch() const;
  const Objective& objective_;
  const ParameterTable& table_;
  Scratch& scratch_;
  int& nfcn_;
};

// The whole state. Whole commands take it; the pieces they call take the groups they use.
class Core {
 public:
  Core(int maxInternal, int maxExternal);

  Objective objective;
  Printout out;
  Settings settings;
  Counters counters;
  ParameterTable table;
  Minimum minimum;
  bool insideMinos = false;

  Evaluator evaluator() { return {objective, table, scratch_, counters.nfcn}; }

  // ---- transformations (parameter_state.cpp) ----
  // External -> internal with MINUIT's clamping near the limits; may adjust `value` and warn.
  double toInternal(int external, double& value, bool warnUser);
  // Internal step that matches an external step w around the current point.
  double internalStep(int internal, double w);
  void storeInternal(const Eigen::VectorXd& xi);  // x = xi and external values updated
  void computeErrors();                           // WERR and global correlations from V

  void firstCall();  // value at the current point if none is known

  // ---- parameter management ----
  int defineParameter(int k0, const std::string& name, double value, double step, double lower, double upper);
  bool fixParameter(int external);       // returns false with a message if not possible
  bool releaseParameter(int external);   // returns false if not fixed
  void restoreFixed(int mode);
  void fullReset();
  void lightReset();
  void clearMinosErrors();
  void clearAll();
  void removeInternal(int i);

 private:
  void growTo(int external);  // room for external numbers up to `external` (1-based)
  Scratch scratch_;
};

// ---- algorithms, each in its own file ----
void computeGradient(Evaluator evaluate, const Settings& s, Minimum& m);  // central differences, step iteration
void refineGradient(Evaluator evaluate, const Settings& s, Minimum& m);   // HESSE's accurate first derivatives
void userGradientAt(Evaluator evaluate, const Eigen::VectorXd& xi, Minimum& m);
// Forces m positive-definite; true if it had to change it. Downgrades the matrix status in `state`.
bool makePositiveDefinite(Printout& out, const Settings& s, const ParameterTable& t, Minimum& state,
                          Eigen::MatrixXd& m);
bool invertSymmetric(Eigen::MatrixXd& m);
// The error matrix in external coordinates, scaled by UP (zero without a matrix).
Eigen::MatrixXd externalCovariance(const Settings& s, const ParameterTable& t, const Minimum& m);
struct LineResult {
  double lambda;
  double f;
};
LineResult lineSearch(Evaluator evaluate, const Settings& s, const Eigen::VectorXd& start, double fstart,
                      const Eigen::VectorXd& step, double slope, double toler);
bool runMigrad(Core& c);                          // true when converged
bool runHesse(Core& c);                           // true when a full matrix was computed
int runMinos(Core& c, const std::vector<int>& externals);  // ierflg
bool runSimplex(Core& c);
int runMinimize(Core& c);
int runSeek(Core& c, double maxFailures, double width);
int runScan(Core& c, const double* args, int nargs);
int runImprove(Core& c, double loops);
void runCallFcn(Core& c, int iflag);

// One MIGRAD from each start (external values of the free parameters, internal order), side by side
// on the thread pool, each on a silent copy of the state; the state is then left at the lowest
// converged minimum (the lowest of all when none converged). Returns what every start reached.
struct StartOutcome {
  double fmin = 0.0;
  double edm = 0.0;
  bool converged = false;
  bool failed = false;  // the objective threw
  int calls = 0;
  std::vector<double> values;  // external values of the free parameters at its end
};
std::vector<StartOutcome> runMultistart(Core& c, const std::vector<std::vector<double>>& starts);
// The objective at many points (external values of the free parameters), side by side, counted;
// +infinity where it throws or is not finite.
std::vector<double> evaluateAt(Core& c, const std::vector<std::vector<double>>& points);
// The objective changed: its value at the current point becomes the reference, EDM unknown.
double refreshMinimum(Core& c);
void runJump(Core& c, double step);

// ---- printer: reads the state, never changes it ----
// What the state block shows after its FCN and EDM lines.
enum TableKind {
  kFcnLines,       // nothing more
  kLimitsTable,    // errors and limits
  kInternalTable,  // errors, internal steps and internal values
  kStepTable,      // errors, last steps and first derivatives
  kMinosTable,     // parabolic and MINOS errors
  kTableByMatrix   // limits, internal or step table for no, an approximate or a better matrix
};
void printState(const Core& c, TableKind kind);
void printErrorMatrix(const Printout& out, const Settings& s, const ParameterTable& t, const Minimum& m);
void printCorrelations(const Printout& out, const Settings& s, const ParameterTable& t, const Minimum& m);
void printMatrixAndCorrelations(const Core& c);  // the external error matrix then the correlations
void printEigenvalues(const Printout& out, const Eigen::VectorXd& values);

// ---- command interpreter ----
// Integer value of a numeric command argument, truncated like MINUIT does; NaN reads as 0 and huge values
// are clamped to +-1e9, so that no conversion or later arithmetic overflows.
int argumentAsInt(double value);
int executeCommand(Core& c, const std::string& command, const double* args, int nargs);
int executeLine(Core& c, const std::string& line);

// ---- random numbers for SEEK and IMPROVE: the next uniform number in (0, 1), advancing the seed ----
double nextRandom(unsigned& seed);

}  // namespace kestor::minuit
