// Placeholder parameter store; the minimiser algorithms replace it.
#include "minuit/TMinuit.h"

struct TMinuit::Impl {
  FcnType fcn = nullptr;
  std::vector<std::string> names;
  std::vector<double> values, steps, lows, ups;
  std::FILE* out = stdout;
};

TMinuit::TMinuit() : impl_(new Impl) {}
TMinuit::TMinuit(int) : impl_(new Impl) {}
TMinuit::~TMinuit() { delete impl_; }
void TMinuit::SetFCN(FcnType fcn) { impl_->fcn = fcn; }
int TMinuit::mnparm(int k, const std::string& name, double value, double step, double lower,
                    double upper, int& ierflg) {
  ierflg = 0;
  if (k < 0 || k >= 50) return ierflg = 1;
  if (static_cast<int>(impl_->names.size()) <= k) {
    impl_->names.resize(k + 1);
    impl_->values.resize(k + 1);
    impl_->steps.resize(k + 1);
    impl_->lows.resize(k + 1);
    impl_->ups.resize(k + 1);
  }
  impl_->names[k] = name;
  impl_->values[k] = value;
  impl_->steps[k] = step;
  impl_->lows[k] = lower;
  impl_->ups[k] = upper;
  return ierflg;
}
void TMinuit::mnexcm(const char*, double*, int, int& ierflg) { ierflg = 0; }
void TMinuit::mncomd(const char*, int& status) { status = 0; }
int TMinuit::GetParameter(int k, double& value, double& error) const {
  value = k < static_cast<int>(impl_->values.size()) ? impl_->values[k] : 0.0;
  error = 0.0;
  return k;
}
int TMinuit::GetNumPars() const {
  int n = 0;
  for (double s : impl_->steps) n += s > 0;
  return n;
}
int TMinuit::GetNumFreePars() const { return GetNumPars(); }
int TMinuit::GetNumFixedPars() const { return 0; }
void TMinuit::mnstat(double& fmin, double& fedm, double& errdef, int& npari, int& nparx,
                     int& istat) const {
  fmin = fedm = 0;
  errdef = 1;
  npari = nparx = GetNumPars();
  istat = 0;
}
void TMinuit::SetPrintStream(std::FILE* stream) { impl_->out = stream; }
