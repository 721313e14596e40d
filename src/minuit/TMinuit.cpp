// The TMinuit facade: forwards every call to the minimiser core.
#include "minuit/TMinuit.h"

#include <algorithm>
#include <utility>

#include "minuit/minuit_core.h"

using kestor::minuit::Core;

TMinuit::TMinuit() : core_(std::make_unique<Core>(50, 50)) { core_->table.growable = true; }

TMinuit::TMinuit(int maxpar) {
  // maxpar 10 gives 25 variable parameters and 50 external numbers; maxpar 30 gives 31 and 62.
  const int maxInternal = maxpar < 25 ? 25 : maxpar + 1;
  core_ = std::make_unique<Core>(maxInternal, 2 * maxInternal);
}

// Defined here, where Core is a complete type: the header only declares it, and unique_ptr needs
// the full type to delete it.
TMinuit::~TMinuit() = default;

void TMinuit::SetFCN(FcnType fcn) {
  core_->objective.fcn = fcn;
  // Cleared on every plain SetFCN, so that an objective set after a concurrent one does not
  // inherit the permission to be called from several threads.
  core_->objective.concurrent = false;
}

void TMinuit::SetFCN(FcnFunction fcn) {
  core_->objective.fcn = std::move(fcn);
  core_->objective.concurrent = false;
}

void TMinuit::SetConcurrentFCN(FcnFunction fcn) {
  core_->objective.fcn = std::move(fcn);
  core_->objective.concurrent = true;
}

void TMinuit::SetThreads(int threads) { core_->objective.tasks.setThreads(threads); }

void TMinuit::SetThreadBudget(const kestor::ThreadBudget& budget) { core_->objective.tasks.setBudget(budget); }

int TMinuit::mnparm(int k, const std::string& name, double value, double step, double lower, double upper,
                    int& ierflg) {
  ierflg = core_->defineParameter(k, name, value, step, lower, upper);
  return ierflg;
}

void TMinuit::mnexcm(const char* command, double* args, int nargs, int& ierflg) {
  // A null command becomes the empty word, and null args count as no arguments whatever nargs
  // says.
  ierflg = kestor::minuit::executeCommand(*core_, command ? command : "", args, args ? nargs : 0);
}

void TMinuit::mncomd(const char* command, int& status) {
  status = kestor::minuit::executeLine(*core_, command ? command : "");
}

int TMinuit::Command(const char* command) {
  int status = 0;
  mncomd(command, status);
  return status;
}

int TMinuit::GetParameter(int k, double& value, double& error) const {
  const Core& c = *core_;
  value = 0.0;
  error = 0.0;
  // The range is tested before params is indexed. Value and error are already zero, so a caller
  // that ignores the -1 still reads defined numbers.
  if (k < 0 || k >= c.table.maxExternal || c.table.params[k].kind == kestor::minuit::kUndefinedKind) return -1;
  value = c.table.params[k].value;
  const int i = c.table.internalOf(k);
  // A fixed or constant parameter has no internal number and so no entry in werr: its value is
  // returned with error 0.
  if (i < 0) return 0;
  error = c.minimum.werr[i];
  return i + 1;
}

void TMinuit::mnpout(int k, std::string& name, double& value, double& error, double& lower,
                     double& upper, int& iuint) const {
  name.clear();
  lower = upper = 0.0;
  // GetParameter does the range check, so params[k] below is reached for a defined parameter only;
  // otherwise the name stays empty and the limits 0.
  iuint = GetParameter(k, value, error);
  if (iuint < 0) return;
  const auto& p = core_->table.params[k];
  name = p.name;
  if (p.kind == kestor::minuit::kBounded) {
    lower = p.lower;
    upper = p.upper;
  }
}

int TMinuit::GetNumPars() const { return GetNumFreePars() + GetNumFixedPars(); }
int TMinuit::GetNumFreePars() const { return core_->table.n(); }
int TMinuit::GetNumFixedPars() const { return static_cast<int>(core_->table.fixedStack.size()); }

void TMinuit::mnstat(double& fmin, double& fedm, double& errdef, int& npari, int& nparx, int& istat) const {
  const Core& c = *core_;
  fmin = c.minimum.amin;
  fedm = c.minimum.edm;
  errdef = c.settings.up;
  npari = c.table.n();
  nparx = c.table.highestDefined;
  istat = c.minimum.covStatus;
}

void TMinuit::mnemat(double* emat, int ndim) const {
  const Eigen::MatrixXd e = kestor::minuit::externalCovariance(core_->settings, core_->table, core_->minimum);
  // The caller's array is filled completely whatever the number of free parameters: with ndim 3
  // and a 2 x 2 covariance, the third row and column are 0. With a smaller ndim the top left
  // corner is copied. The row stride is ndim, not n.
  const int n = std::min<int>(ndim, static_cast<int>(e.rows()));
  for (int i = 0; i < ndim; ++i)
    for (int j = 0; j < ndim; ++j) emat[i * ndim + j] = (i < n && j < n) ? e(i, j) : 0.0;
}

void TMinuit::mnerrs(int k, double& eplus, double& eminus, double& eparab, double& globcc) const {
  const Core& c = *core_;
  eplus = eminus = eparab = globcc = 0.0;
  if (k < 0 || k >= c.table.maxExternal) return;
  const int i = c.table.internalOf(k);
  if (i < 0) return;
  const auto& p = c.table.params[k];
  // kUndefined marks a MINOS error that was not found; it is turned into 0 here so that the marker
  // does not reach the caller as a number.
  eplus = p.minosPlus == kestor::minuit::kUndefined ? 0.0 : p.minosPlus;
  eminus = p.minosMinus == kestor::minuit::kUndefined ? 0.0 : p.minosMinus;
  eparab = c.minimum.werr[i];
  // gcc may hold fewer entries than there are free parameters, hence the test before indexing; a
  // missing correlation reads as 0.
  globcc = i < c.minimum.gcc.size() ? c.minimum.gcc[i] : 0.0;
}

int TMinuit::GetNumCalls() const { return core_->counters.nfcn; }

int TMinuit::SetPrintLevel(int level) {
  // The previous level is returned so that a caller can silence the minimiser for a while and then
  // put the level back.
  const int old = core_->settings.printLevel;
  core_->settings.printLevel = level;
  if (level < 0) core_->out.warningsOn = false;
  return old;
}

void TMinuit::SetPrintStream(std::FILE* stream) { core_->out.stream = stream ? stream : stdout; }

std::vector<TMinuit::StartResult> TMinuit::Multistart(const std::vector<std::vector<double>>& starts) {
  std::vector<StartResult> results;
  for (kestor::minuit::StartOutcome& o : kestor::minuit::runMultistart(*core_, starts)) {
    results.push_back({o.fmin, o.edm, o.converged, o.failed, o.calls, std::move(o.values)});
  }
  return results;
}

std::vector<double> TMinuit::EvaluateAt(const std::vector<std::vector<double>>& points) {
  return kestor::minuit::evaluateAt(*core_, points);
}

double TMinuit::RefreshMinimum() { return kestor::minuit::refreshMinimum(*core_); }

void TMinuit::SetParameterBlock(int k, int block) {
  // A k outside the table is ignored, so the parameter has to be defined before its block is set.
  // Any negative block is stored as -1.
  if (k >= 0 && k < static_cast<int>(core_->table.params.size())) core_->table.params[k].block = block < 0 ? -1 : block;
}
