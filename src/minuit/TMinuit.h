// A MINUIT-compatible minimiser with the TMinuit calls this program makes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class TMinuit {
 public:
  // The objective function: npar free parameters, gin gradient (unused unless SET GRAD), f the value,
  // par the external parameter values, flag MINUIT's iflag.
  using FcnType = void (*)(int& npar, double* gin, double& f, double* par, int flag);

  TMinuit();
  explicit TMinuit(int maxpar);
  ~TMinuit();
  TMinuit(const TMinuit&) = delete;
  TMinuit& operator=(const TMinuit&) = delete;

  void SetFCN(FcnType fcn);

  // k is 0-based. Returns ierflg.
  int mnparm(int k, const std::string& name, double value, double step, double lower, double upper,
             int& ierflg);
  void mnexcm(const char* command, double* args, int nargs, int& ierflg);
  void mncomd(const char* command, int& status);

  // Current value and error of parameter k (0-based). Returns k.
  int GetParameter(int k, double& value, double& error) const;
  int GetNumPars() const;
  int GetNumFreePars() const;
  int GetNumFixedPars() const;

  // Best function value, estimated distance to minimum, UP, free and defined parameters, covariance
  // status (0 none, 1 approximate, 2 forced positive-definite, 3 accurate).
  void mnstat(double& fmin, double& fedm, double& errdef, int& npari, int& nparx, int& istat) const;

  // Where MINUIT's printout goes (standard output by default).
  void SetPrintStream(std::FILE* stream);

 private:
  struct Impl;
  Impl* impl_;
};
