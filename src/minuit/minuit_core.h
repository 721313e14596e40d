// The minimiser's whole state and the algorithms that work on it. TMinuit is a thin facade over Core.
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
  bool variable() const { return kind == kUnbounded || kind == kBounded; }
};

// What SET changes, and the machine constants.
struct Settings {
  double up = 1.0;
  double epsmac = 0.0, epsma2 = 0.0, vlim = 0.0;
  int printLevel = 1;
  int strategy = 1;
  bool warningsOn = true;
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

class Core {
 public:
  Core(int maxInternal, int maxExternal);

  FcnType fcn = nullptr;
  bool concurrentFcn = false;  // the objective may be called from several threads at once
  TaskRunner tasks;
  std::FILE* out = stdout;

  Settings settings;
  Counters counters;
  ParameterTable table;
  Minimum minimum;
  bool insideMinos = false;
  std::vector<std::string> bufferedWarnings;

  int n() const { return static_cast<int>(table.freeExt.size()); }
  Parameter& ext(int internal) { return table.params[table.freeExt[internal]]; }
  const Parameter& ext(int internal) const { return table.params[table.freeExt[internal]]; }
  int internalOf(int external) const;  // -1 if not free

  // ---- printing ----
  void line(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void warn(const std::string& origin, const std::string& message);
  void flushWarnings();

  // ---- transformations (parameter_state.cpp) ----
  double toExternal(int internal, double xi) const;
  double dExtDInt(int internal) const;  // dU/dx at the current x
  // External -> internal with MINUIT's clamping near the limits; may adjust `value` and warn.
  double toInternal(int external, double& value, bool warnUser);
  // Internal step that matches an external step w around the current point.
  double internalStep(int internal, double w);
  void storeInternal(const Eigen::VectorXd& xi);  // x = xi and external values updated
  void computeErrors();                           // WERR and global correlations from V

  // ---- objective (parameter_state.cpp) ----
  // What one thread needs to call the objective: the external values, the gradient, its call count.
  struct Scratch {
    std::vector<double> u, gin;
    int calls = 0;
  };
  Scratch newScratch() const;
  // The objective at internal values xi without touching the state, so threads may call it side by side.
  double evaluateWith(Scratch& s, const Eigen::VectorXd& xi, int iflag = 4) const;
  // body(i, scratch) for i < count on the thread pool when the objective allows it, else in order; the
  // calls made are added to NFCN. The pieces must be independent of each other.
  void forEachProbe(int count, const std::function<void(int, Scratch&)>& body);
  bool parallel() const { return concurrentFcn && tasks.threads() > 1; }
  double evaluate(const Eigen::VectorXd& xi, int iflag = 4);
  double callObjective(int iflag);  // at the current external values
  void firstCall();                 // value at the current point if none is known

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
  // Gradient returned by the objective at its last call (user gradients, iflag 2).
  const std::vector<double>& lastGradient() const;

  Eigen::MatrixXd externalCovariance() const;

 private:
  double callWith(Scratch& s, int iflag) const;
  void growTo(int external);  // room for external numbers up to `external` (1-based)
  Scratch scratch_;
};

// ---- algorithms, each in its own file ----
void computeGradient(Core& c);                    // central differences with step iteration
void refineGradient(Core& c);                     // HESSE's accurate first derivatives
void userGradientAt(Core& c, const Eigen::VectorXd& xi);
bool makePositiveDefinite(Core& c, Eigen::MatrixXd& m);  // true if it had to change m
bool invertSymmetric(Eigen::MatrixXd& m);
struct LineResult {
  double lambda;
  double f;
};
LineResult lineSearch(Core& c, const Eigen::VectorXd& start, double fstart, const Eigen::VectorXd& step,
                      double slope, double toler);
bool runMigrad(Core& c);                          // true when converged
bool runHesse(Core& c);                           // true when a full matrix was computed
int runMinos(Core& c, const std::vector<int>& externals);  // ierflg
bool runSimplex(Core& c);
int runMinimize(Core& c);
int runSeek(Core& c, double maxFailures, double width);
int runScan(Core& c, const double* args, int nargs);
int runImprove(Core& c, double loops);
void runCallFcn(Core& c, int iflag);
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
void printErrorMatrix(const Core& c);
void printCorrelations(const Core& c);
void printMatrixAndCorrelations(const Core& c);  // the external error matrix then the correlations
void printEigenvalues(const Core& c, const Eigen::VectorXd& values);

// ---- command interpreter ----
// Integer value of a numeric command argument, truncated like MINUIT does; NaN reads as 0 and huge values
// are clamped to +-1e9, so that no conversion or later arithmetic overflows.
int argumentAsInt(double value);
int executeCommand(Core& c, const std::string& command, const double* args, int nargs);
int executeLine(Core& c, const std::string& line);

// ---- random numbers for SEEK and IMPROVE ----
double nextRandom(Core& c);

}  // namespace kestor::minuit
