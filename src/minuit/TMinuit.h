// A MINUIT-compatible minimiser with the TMinuit calls this program makes.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "threads/thread_budget.h"

namespace kestor::minuit {
class Core;
}

class TMinuit {
 public:
  // The objective function: npar free parameters, gin gradient (unused unless SET GRAD), f the value,
  // par the external parameter values, flag MINUIT's iflag.
  using FcnType = void (*)(int& npar, double* gin, double& f, double* par, int flag);
  // The same objective as any callable, for one that carries its own data.
  using FcnFunction = std::function<void(int& npar, double* gin, double& f, double* par, int flag)>;

  // Room for 50 variable parameters with external numbers 1..50 (the error matrix prints NDIM= 50); the
  // table grows when mnparm defines a higher number, up to 100000.
  TMinuit();
  // MINUIT's sizing: max(25, maxpar + 1) variable parameters, twice that many external numbers.
  explicit TMinuit(int maxpar);
  ~TMinuit();
  TMinuit(const TMinuit&) = delete;
  TMinuit& operator=(const TMinuit&) = delete;

  void SetFCN(FcnType fcn);
  // Any callable with the same arguments, e.g. a lambda bound to an objective object.
  void SetFCN(FcnFunction fcn);
  // An objective that may be called from several threads at once (each call with its own arrays). With
  // SetThreads(n > 1), gradient probes, HESSE's second derivatives and the MINOS searches of different
  // parameters then run side by side; results, printout and call count are those of one thread.
  void SetConcurrentFCN(FcnFunction fcn);
  // Threads for the work above; 1 (the default) calls the objective from the calling thread only.
  void SetThreads(int threads);
  // The run's threads instead, shared with the rest of the run.
  void SetThreadBudget(const kestor::ThreadBudget& budget);

  // k is 0-based. Returns ierflg (0 ok, 1 error).
  int mnparm(int k, const std::string& name, double value, double step, double lower, double upper,
             int& ierflg);
  void mnexcm(const char* command, double* args, int nargs, int& ierflg);
  void mncomd(const char* command, int& status);
  // mncomd returning the status.
  int Command(const char* command);

  // Current value and error of parameter k (0-based). Returns the internal number (1-based) of a free
  // parameter, 0 for a fixed or constant one, -1 for an undefined one.
  int GetParameter(int k, double& value, double& error) const;
  // Name, value, error and limits of parameter k (0-based); lower == upper == 0 without limits.
  // iuint as GetParameter returns it.
  void mnpout(int k, std::string& name, double& value, double& error, double& lower, double& upper,
              int& iuint) const;
  int GetNumPars() const;
  int GetNumFreePars() const;
  int GetNumFixedPars() const;

  // Best function value, estimated distance to minimum, UP, free and highest defined parameters,
  // covariance status (0 none, 1 approximate, 2 forced positive-definite, 3 accurate).
  void mnstat(double& fmin, double& fedm, double& errdef, int& npari, int& nparx, int& istat) const;

  // External covariance matrix of the free parameters (ndim x ndim, row-major, internal order).
  void mnemat(double* emat, int ndim) const;
  // MINOS errors of parameter k (0-based): eplus >= 0, eminus <= 0 (0 if not calculated or at a limit),
  // the parabolic error and the global correlation.
  void mnerrs(int k, double& eplus, double& eminus, double& eparab, double& globcc) const;
  // Number of objective calls so far.
  int GetNumCalls() const;
  // SET PRINTOUT level without the command echo; a negative level also suppresses warnings.
  int SetPrintLevel(int level);

  // What one start of Multistart reached.
  struct StartResult {
    double fmin = 0.0;
    double edm = 0.0;
    bool converged = false;
    bool failed = false;  // the objective threw there
    int calls = 0;
    std::vector<double> values;  // external values of the free parameters, internal order
  };
  // MIGRAD from every start (external values of the free parameters, internal order), side by side on
  // the threads, silently; the minimiser is left at the lowest converged minimum, as if MIGRAD had ended
  // there. The same results at any thread count.
  std::vector<StartResult> Multistart(const std::vector<std::vector<double>>& starts);
  // The objective at every point (external values of the free parameters, internal order; the fixed
  // parameters at their values), side by side on the threads, silently; each call counted. A point
  // where the objective throws or is not finite gives +infinity. The same values at any thread count.
  std::vector<double> EvaluateAt(const std::vector<std::vector<double>>& points);
  // After the objective changed: its value at the current point becomes the minimum of reference
  // (EDM unknown), so that MIGRAD and HESSE compare with the new function. Returns the value.
  double RefreshMinimum();

  // The objective is a sum of blocks (the spectra of a fit) and parameter k (0-based) enters block
  // `block` alone (-1, the default: every block); HESSE then takes the mixed second derivatives of two
  // parameters of different blocks as the zero they are instead of computing them.
  void SetParameterBlock(int k, int block);

  // Where MINUIT's printout goes (standard output by default).
  void SetPrintStream(std::FILE* stream);

 private:
  std::unique_ptr<kestor::minuit::Core> core_;
};
