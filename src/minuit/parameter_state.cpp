// Parameter definitions, the sine transformation of bounded parameters, FIX/RELEASE and the objective call.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "minuit/minuit_core.h"

namespace kestor::minuit {

namespace {

double machinePrecision() {
  volatile double eps = 0.25;
  for (int i = 0; i < 200; ++i) {
    volatile double onePlus = 1.0 + eps;
    if (onePlus - 1.0 < eps) break;
    eps = eps * 0.5;
  }
  return 8.0 * eps;
}

template <typename T>
void eraseAt(Eigen::Matrix<T, Eigen::Dynamic, 1>& v, int i) {
  const int n = static_cast<int>(v.size());
  for (int j = i; j + 1 < n; ++j) v[j] = v[j + 1];
  v.conservativeResize(n - 1);
}

template <typename T>
void insertAt(Eigen::Matrix<T, Eigen::Dynamic, 1>& v, int i, T value) {
  const int n = static_cast<int>(v.size());
  v.conservativeResize(n + 1);
  for (int j = n; j > i; --j) v[j] = v[j - 1];
  v[i] = value;
}

}  // namespace

Core::Core(int maxInt, int maxExt) : maxInternal(maxInt), maxExternal(maxExt) {
  epsmac = machinePrecision();
  epsma2 = 2.0 * std::sqrt(epsmac);
  vlim = std::numbers::pi / 2.0 - 8.0 * std::sqrt(epsma2);
  params.resize(maxExternal);
  scratch_ = newScratch();
  epsi = 0.1 * up;
}

int Core::internalOf(int external) const {
  auto it = std::lower_bound(freeExt.begin(), freeExt.end(), external);
  if (it == freeExt.end() || *it != external) return -1;
  return static_cast<int>(it - freeExt.begin());
}

double Core::toExternal(int internal, double xi) const {
  const Parameter& p = ext(internal);
  if (p.kind != kBounded) return xi;
  return p.lower + 0.5 * (p.upper - p.lower) * (std::sin(xi) + 1.0);
}

double Core::dExtDInt(int internal) const {
  const Parameter& p = ext(internal);
  if (p.kind != kBounded) return 1.0;
  return 0.5 * (p.upper - p.lower) * std::cos(x[internal]);
}

double Core::toInternal(int external, double& value, bool warnUser) {
  const Parameter& p = params[external];
  if (p.kind != kBounded) return value;
  const double yy = 2.0 * (value - p.lower) / (p.upper - p.lower) - 1.0;
  const double yy2 = yy * yy;
  if (yy2 < 1.0 - epsma2) return std::asin(yy);
  const double xi = yy < 0.0 ? -vlim : vlim;
  value = p.lower + 0.5 * (p.upper - p.lower) * (std::sin(xi) + 1.0);
  if (warnUser) {
    char text[120];
    if (yy2 > 1.0)
      std::snprintf(text, sizeof text, "VARIABLE%d BROUGHT BACK INSIDE LIMITS.", external + 1);
    else
      std::snprintf(text, sizeof text, "VARIABLE%d IS AT ITS %s ALLOWED LIMIT.", external + 1,
                    yy < 0.0 ? "LOWER" : "UPPER");
    warn("PINT", text);
  }
  return xi;
}

double Core::internalStep(int internal, double w) {
  const int e = freeExt[internal];
  const Parameter& p = params[e];
  if (p.kind != kBounded) return std::abs(w);
  double u = p.value;
  const double x0 = toInternal(e, u, false);
  double up1 = u + w, dn1 = u - w;
  const double xp = toInternal(e, up1, false);
  const double xm = toInternal(e, dn1, false);
  return 0.5 * (std::abs(xp - x0) + std::abs(xm - x0));
}

void Core::storeInternal(const Eigen::VectorXd& xi) {
  x = xi;
  for (int i = 0; i < n(); ++i) ext(i).value = toExternal(i, xi[i]);
}

void Core::computeErrors() {
  if (covStatus < 1 || n() == 0 || V.rows() != n()) return;
  for (int i = 0; i < n(); ++i) {
    const double dx = std::sqrt(std::abs(V(i, i) * up));
    const Parameter& p = ext(i);
    if (p.kind == kBounded) {
      const double ba = p.upper - p.lower;
      double du1 = p.lower + 0.5 * (std::sin(x[i] + dx) + 1.0) * ba - p.value;
      const double du2 = p.lower + 0.5 * (std::sin(x[i] - dx) + 1.0) * ba - p.value;
      if (dx > 1.0) du1 = ba;
      werr[i] = 0.5 * (std::abs(du1) + std::abs(du2));
    } else {
      werr[i] = dx;
    }
  }
  gcc.setZero(n());
  Eigen::MatrixXd inverse = V;
  if (!invertSymmetric(inverse)) return;
  for (int i = 0; i < n(); ++i) {
    const double denom = V(i, i) * inverse(i, i);
    gcc[i] = (denom < 1.0 && denom >= 0.0) ? 0.0 : std::sqrt(std::max(0.0, 1.0 - 1.0 / denom));
  }
}

Eigen::MatrixXd Core::externalCovariance() const {
  const int m = n();
  Eigen::MatrixXd e = Eigen::MatrixXd::Zero(m, m);
  if (covStatus < 1 || V.rows() != m) return e;
  Eigen::VectorXd d(m);
  for (int i = 0; i < m; ++i) d[i] = dExtDInt(i);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) e(i, j) = d[i] * V(i, j) * d[j] * up;
  return e;
}

Core::Scratch Core::newScratch() const {
  Scratch s;
  s.u.assign(maxExternal, 0.0);
  s.gin.assign(maxExternal, 0.0);
  return s;
}

double Core::evaluateWith(Scratch& s, const Eigen::VectorXd& xi, int iflag) const {
  for (int k = 0; k < highestDefined; ++k) s.u[k] = params[k].value;
  for (int i = 0; i < n(); ++i) s.u[freeExt[i]] = toExternal(i, xi[i]);
  return callWith(s, iflag);
}

void Core::forEachProbe(int count, const std::function<void(int, Scratch&)>& body) {
  if (!parallel()) {
    Scratch& s = scratch_;
    const int before = s.calls;
    try {
      for (int i = 0; i < count; ++i) body(i, s);
    } catch (...) {
      nfcn += s.calls - before;
      throw;
    }
    nfcn += s.calls - before;
    return;
  }
  std::vector<int> calls(count, 0);
  tasks.forEach(count, [&](int i) {
    Scratch s = newScratch();
    body(i, s);
    calls[i] = s.calls;
  });
  for (int k : calls) nfcn += k;
}

double Core::evaluate(const Eigen::VectorXd& xi, int iflag) {
  const double f = evaluateWith(scratch_, xi, iflag);
  ++nfcn;
  return f;
}

double Core::callObjective(int iflag) {
  for (int k = 0; k < highestDefined; ++k) scratch_.u[k] = params[k].value;
  const double f = callWith(scratch_, iflag);
  ++nfcn;
  return f;
}

double Core::callWith(Scratch& s, int iflag) const {
  int npar = n();
  double f = 0.0;
  if (fcn) fcn(npar, s.gin.data(), f, s.u.data(), iflag);
  ++s.calls;
  if (!std::isfinite(f)) f = kNonFiniteValue;
  return f;
}

const std::vector<double>& Core::lastGradient() const { return scratch_.gin; }

void Core::firstCall() {
  if (amin != kUndefined) return;
  if (printLevel - 2 * static_cast<int>(insideMinos) >= 1)
    line(" FIRST CALL TO USER FUNCTION AT NEW START POINT, WITH IFLAG=4.");
  storeInternal(x);
  amin = evaluate(x);
  edm = kBigEdm;
}

int Core::defineParameter(int k0, const std::string& name, double value, double step, double lower,
                          double upper) {
  const int k = k0 + 1;
  if (growable && k > maxExternal && k <= kMostParameters) growTo(k);
  if (k < 1 || k > maxExternal) {
    line(" MINUIT USER ERROR.  PARAMETER NUMBER IS %d  ALLOWED RANGE IS ONE TO %d", k, maxExternal);
    return 1;
  }
  if (printLevel >= 0 && parameterHeaderPending) {
    line(" PARAMETER DEFINITIONS:");
    line("    NO.   NAME         VALUE      STEP SIZE      LIMITS");
    parameterHeaderPending = false;
  }
  Parameter& p = params[k0];
  const int wasInternal = internalOf(k0);
  const bool wasFixed = p.fixed && p.variable();
  const std::string shortName = name.substr(0, std::min<size_t>(name.size(), 10));

  if (step <= 0.0) {
    if (printLevel >= 0) line(" %5d %-10s %13.5e  constant", k, shortName.c_str(), value);
    if (wasInternal >= 0) removeInternal(wasInternal);
    if (wasFixed) fixedStack.erase(std::find(fixedStack.begin(), fixedStack.end(), k0));
    p = Parameter{};
    p.name = name;
    p.kind = kConstant;
    p.value = value;
    highestDefined = std::max(highestDefined, k);
    fullReset();
    return 0;
  }

  const bool unbounded = lower == 0.0 && upper == 0.0;
  if (printLevel >= 0) {
    if (unbounded)
      line(" %5d %-10s %13.5e%13.5e     no limits", k, shortName.c_str(), value, step);
    else
      line(" %5d %-10s %13.5e%13.5e  %13.5e%13.5e", k, shortName.c_str(), value, step, lower, upper);
  }
  if (!unbounded && lower == upper) {
    line(" USER ERROR IN MINUIT PARAMETER");
    line(" DEFINITION");
    line(" UPPER AND LOWER LIMITS EQUAL.");
    return 1;
  }
  if (wasInternal < 0 && !wasFixed && n() >= maxInternal) {
    line(" MINUIT USER ERROR.   TOO MANY VARIABLE PARAMETERS.");
    line(" PLEASE RECOMPILE MINUIT WITH LARGER MAXINT.");
    return 1;
  }
  if (!unbounded && upper < lower) {
    warn("PARAM DEF", "PARAMETER LIMITS WERE REVERSED.");
    std::swap(lower, upper);
  }
  if (!unbounded && upper - lower > 1.0e7) {
    char text[80];
    std::snprintf(text, sizeof text, "LIMITS ON PARAM%d TOO FAR APART.", k);
    warn("PARAM DEF", text);
  }

  p.name = name;
  p.kind = unbounded ? kUnbounded : kBounded;
  p.lower = unbounded ? 0.0 : lower;
  p.upper = unbounded ? 0.0 : upper;
  p.value = value;
  p.minosPlus = p.minosMinus = 0.0;
  highestDefined = std::max(highestDefined, k);

  double xi = value;
  if (p.kind == kBounded) {
    if (value < lower || value > upper) {
      warn("PARAM DEF", "STARTING VALUE OUTSIDE LIMITS.");
      xi = value < lower ? -vlim : vlim;  // the external value follows at the first evaluation
    } else if (value == lower || value == upper) {
      warn("PARAM DEF", "STARTING VALUE IS AT LIMIT.");
      xi = toInternal(k0, p.value, false);
    } else {
      xi = toInternal(k0, p.value, true);
    }
  }
  // Internal step: the mean distance, in internal units, of one user step either way.
  double dir = step;
  if (p.kind == kBounded) {
    double uu = value < lower ? lower : (value > upper ? upper : p.value);
    double a = uu + step, b = uu - step;
    const double x0 = toInternal(k0, uu, false);
    dir = 0.5 * (std::abs(toInternal(k0, a, false) - x0) + std::abs(toInternal(k0, b, false) - x0));
    if (dir <= 0.0) dir = 0.1;
  }
  const double second = 2.0 * up / (dir * dir);
  double gs = std::max(8.0 * epsma2 * std::abs(xi), 0.1 * dir);
  if (p.kind == kBounded) gs = -std::min(gs, 0.5);

  if (wasFixed) {
    warn("PARAM DEF", "REDEFINING A FIXED PARAMETER.");
    p.savedX = xi;
    p.savedDirin = dir;
    p.savedG2 = second;
    p.savedGrd = second * dir;
    p.savedGstep = gs;
    p.savedWerr = step;
  } else {
    int i = wasInternal;
    if (i < 0) {
      auto it = std::lower_bound(freeExt.begin(), freeExt.end(), k0);
      i = static_cast<int>(it - freeExt.begin());
      freeExt.insert(it, k0);
      insertAt(x, i, 0.0);
      insertAt(dirin, i, 0.0);
      insertAt(grd, i, 0.0);
      insertAt(g2, i, 0.0);
      insertAt(gstep, i, 0.0);
      insertAt(werr, i, 0.0);
      insertAt(dgrd, i, 0.0);
      insertAt(gcc, i, 0.0);
    }
    x[i] = xi;
    dirin[i] = dir;
    g2[i] = second;
    grd[i] = second * dir;
    gstep[i] = gs;
    werr[i] = step;
    dgrd[i] = 0.0;
  }
  fullReset();
  return 0;
}

void Core::growTo(int external) {
  maxExternal = external;
  maxInternal = std::max(maxInternal, external);
  params.resize(maxExternal);
  scratch_.u.resize(maxExternal, 0.0);
  scratch_.gin.resize(maxExternal, 0.0);
}

void Core::removeInternal(int i) {
  freeExt.erase(freeExt.begin() + i);
  eraseAt(x, i);
  eraseAt(dirin, i);
  eraseAt(grd, i);
  eraseAt(g2, i);
  eraseAt(gstep, i);
  eraseAt(werr, i);
  eraseAt(dgrd, i);
  eraseAt(gcc, i);
}

bool Core::fixParameter(int e) {
  if (e < 0 || e >= maxExternal || params[e].kind == kUndefinedKind) {
    if (printLevel >= 0) line(" PARAMETER %d  IS UNDEFINED. IGNORED.", e + 1);
    return false;
  }
  Parameter& p = params[e];
  if (p.kind == kConstant) {
    if (printLevel >= 0) line(" PARAMETER %d  IS CONSTANT.  IGNORED.", e + 1);
    return false;
  }
  const int i = internalOf(e);
  if (i < 0) {
    if (printLevel >= 0) line(" PARAMETER %d  ALREADY FIXED. IGNORED.", e + 1);
    return false;
  }
  p.savedX = x[i];
  p.savedDirin = dirin[i];
  p.savedGrd = grd[i];
  p.savedG2 = g2[i];
  p.savedGstep = gstep[i];
  p.savedWerr = werr[i];
  p.fixed = true;
  fixedStack.push_back(e);
  // The remaining matrix becomes the conditional one, so it stays usable.
  const int m = n();
  if (V.rows() == m && m > 0) {
    Eigen::MatrixXd reduced(m - 1, m - 1);
    const double pivot = V(i, i);
    for (int a = 0, ra = 0; a < m; ++a) {
      if (a == i) continue;
      for (int b = 0, rb = 0; b < m; ++b) {
        if (b == i) continue;
        reduced(ra, rb) = V(a, b) - (pivot != 0.0 ? V(a, i) * V(i, b) / pivot : 0.0);
        ++rb;
      }
      ++ra;
    }
    V = reduced;
  } else {
    V = Eigen::MatrixXd::Zero(m - 1, m - 1);
  }
  removeInternal(i);
  return true;
}

bool Core::releaseParameter(int e) {
  auto pos = std::find(fixedStack.begin(), fixedStack.end(), e);
  if (pos == fixedStack.end()) return false;
  fixedStack.erase(pos);
  Parameter& p = params[e];
  p.fixed = false;
  auto it = std::lower_bound(freeExt.begin(), freeExt.end(), e);
  const int i = static_cast<int>(it - freeExt.begin());
  freeExt.insert(it, e);
  insertAt(x, i, p.savedX);
  insertAt(dirin, i, p.savedDirin);
  insertAt(grd, i, p.savedGrd);
  insertAt(g2, i, p.savedG2);
  insertAt(gstep, i, p.savedGstep);
  insertAt(werr, i, p.savedWerr);
  insertAt(dgrd, i, 0.0);
  insertAt(gcc, i, 0.0);
  // The value may have been changed while fixed (SET PARAMETER): take the internal value from it.
  double u = p.value;
  x[i] = toInternal(e, u, false);
  p.value = u;
  if (printLevel - static_cast<int>(insideMinos) >= 1)
    line("                   PARAMETER %d  %s RESTORED TO VARIABLE.", e + 1, p.name.c_str());
  // Releasing throws the matrix away.
  V = Eigen::MatrixXd::Zero(n(), n());
  covStatus = 0;
  dcovar = 1.0;
  edm = kBigEdm;
  minStatus = 0;
  return true;
}

void Core::restoreFixed(int mode) {
  if (fixedStack.empty()) {
    line(" CALL TO MNFREE IGNORED.  THERE ARE NO FIXED PARAMETERS");
    return;
  }
  if (mode == 1) {
    releaseParameter(fixedStack.back());
  } else {
    while (!fixedStack.empty()) releaseParameter(fixedStack.back());
  }
  lightReset();
}

void Core::clearMinosErrors() {
  for (Parameter& p : params) p.minosPlus = p.minosMinus = 0.0;
}

void Core::fullReset() {
  cstatu = "RESET     ";
  amin = kUndefined;
  edm = kBigEdm;
  covStatus = 0;
  minStatus = 0;
  dcovar = 1.0;
  iflag3Done = false;
  V = Eigen::MatrixXd::Zero(n(), n());
  clearMinosErrors();
}

void Core::lightReset() {
  cstatu = "RESET     ";
  if (covStatus >= 1) {
    covStatus = 1;
    dcovar = std::max(dcovar, 0.5);
  }
  clearMinosErrors();
}

void Core::clearAll() {
  params.assign(maxExternal, Parameter{});
  freeExt.clear();
  fixedStack.clear();
  x.resize(0);
  dirin.resize(0);
  grd.resize(0);
  g2.resize(0);
  gstep.resize(0);
  werr.resize(0);
  dgrd.resize(0);
  gcc.resize(0);
  highestDefined = 0;
  nfcn = 0;
  nfcnfr = 0;
  fullReset();
}

}  // namespace kestor::minuit
