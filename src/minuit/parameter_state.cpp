// Parameter definitions, the sine transformation of bounded parameters, FIX/RELEASE and the objective call.
#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "minuit/minuit_core.h"

namespace kestor::minuit {

namespace {

// Keeps the parameter table, the per-variable vectors of the minimum and the covariance matrix in
// step, and evaluates the objective from them. Free parameters are listed in ascending order in
// freeExt, and a parameter's position there is its index into x, dirin, grd, g2 and the other
// vectors, so defining, fixing and releasing insert or erase at one common position. Bounded
// values pass through a sine to an internal coordinate without limits. Evaluator copies table
// values into a Scratch buffer, overlays the trial point and calls the objective. Parameter
// numbers are zero-based in code and one-based in messages.
double machinePrecision() {
  volatile double eps = 0.25;
  for (int i = 0; i < 200; ++i) {
    volatile double onePlus = 1.0 + eps;
    // With plain doubles the loop stops at 2^-53, the first power of two that vanishes when added
    // to 1, so the result is 2^-50, about 8.9e-16. The volatile variables force rounding to
    // double; wider registers would otherwise let eps shrink further.
    if (onePlus - 1.0 < eps) break;
    eps = eps * 0.5;
  }
  return 8.0 * eps;
}

template <typename T>
void eraseAt(Eigen::Matrix<T, Eigen::Dynamic, 1>& v, int i) {
  const int n = static_cast<int>(v.size());
  // Shifts before shrinking, because conservativeResize keeps the leading n - 1 elements and drops
  // the last.
  for (int j = i; j + 1 < n; ++j) v[j] = v[j + 1];
  v.conservativeResize(n - 1);
}

template <typename T>
void insertAt(Eigen::Matrix<T, Eigen::Dynamic, 1>& v, int i, T value) {
  const int n = static_cast<int>(v.size());
  v.conservativeResize(n + 1);
  // Moves from the back so that no element is overwritten before it has been copied. With i equal
  // to n nothing moves and the value is appended.
  for (int j = n; j > i; --j) v[j] = v[j - 1];
  v[i] = value;
}

}  // namespace

Core::Core(int maxInt, int maxExt) {
  table.maxInternal = maxInt;
  table.maxExternal = maxExt;
  settings.epsmac = machinePrecision();
  settings.epsma2 = 2.0 * std::sqrt(settings.epsmac);
  // With epsmac 2^-50, epsma2 is 2^-24 and vlim is pi/2 - 2^-9, about 1.5688. Stopping short of
  // pi/2 keeps the cosine, and so the derivative of the external value, away from zero for a
  // parameter placed at its limit.
  settings.vlim = std::numbers::pi / 2.0 - 8.0 * std::sqrt(settings.epsma2);
  table.params.resize(table.maxExternal);
  scratch_.u.assign(table.maxExternal, 0.0);
  scratch_.gin.assign(table.maxExternal, 0.0);
  counters.epsi = 0.1 * settings.up;
}

// Binary search, so freeExt must stay sorted. Returns -1 for a parameter that is fixed, constant
// or undefined.
int ParameterTable::internalOf(int external) const {
  auto it = std::lower_bound(freeExt.begin(), freeExt.end(), external);
  if (it == freeExt.end() || *it != external) return -1;
  return static_cast<int>(it - freeExt.begin());
}

// The sine keeps a bounded value within its limits whatever xi is: with limits 0 and 10, xi = 0
// gives 5 and xi = pi/2 gives 10. Other kinds pass through unchanged.
double ParameterTable::toExternal(int internal, double xi) const {
  const Parameter& p = ext(internal);
  if (p.kind != kBounded) return xi;
  return p.lower + 0.5 * (p.upper - p.lower) * (std::sin(xi) + 1.0);
}

// Slope of toExternal, used to carry derivatives between the two coordinates. It goes to zero as a
// bounded parameter nears either limit.
double ParameterTable::dExtDInt(int internal, double xi) const {
  const Parameter& p = ext(internal);
  if (p.kind != kBounded) return 1.0;
  return 0.5 * (p.upper - p.lower) * std::cos(xi);
}

// Inverse of toExternal. `value` is in and out: at or beyond a limit it is rewritten to the point
// that matches the returned coordinate, so callers that must not change the table pass a local
// copy. The limits must differ, which defineParameter ensures, or the scaling would divide by
// zero.
double Core::toInternal(int external, double& value, bool warnUser) {
  const Parameter& p = table.params[external];
  if (p.kind != kBounded) return value;
  const double yy = 2.0 * (value - p.lower) / (p.upper - p.lower) - 1.0;
  const double yy2 = yy * yy;
  // Within about 3e-8 of either end of the scaled range -1 to 1 the value counts as at the limit.
  // For limits 0 and 10, a value of 12 gives yy = 1.4, so the result is vlim and the value becomes
  // about 9.99999.
  if (yy2 < 1.0 - settings.epsma2) return std::asin(yy);
  const double xi = yy < 0.0 ? -settings.vlim : settings.vlim;
  value = p.lower + 0.5 * (p.upper - p.lower) * (std::sin(xi) + 1.0);
  if (warnUser) {
    char text[120];
    if (yy2 > 1.0)
      std::snprintf(text, sizeof text, "VARIABLE%d BROUGHT BACK INSIDE LIMITS.", external + 1);
    else
      std::snprintf(text, sizeof text, "VARIABLE%d IS AT ITS %s ALLOWED LIMIT.", external + 1,
                    yy < 0.0 ? "LOWER" : "UPPER");
    out.warn("PINT", text);
  }
  return xi;
}

// Converts an external step to an internal one as the mean distance of a step up and a step down,
// since the sine makes the two differ. With limits 0 and 10, value 5 and w = 1, both sides give
// asin(0.2), about 0.201. The end points are locals because toInternal may pull them back inside
// the limits.
double Core::internalStep(int internal, double w) {
  const int e = table.freeExt[internal];
  const Parameter& p = table.params[e];
  if (p.kind != kBounded) return std::abs(w);
  double u = p.value;
  const double x0 = toInternal(e, u, false);
  double up1 = u + w, dn1 = u - w;
  const double xp = toInternal(e, up1, false);
  const double xm = toInternal(e, dn1, false);
  return 0.5 * (std::abs(xp - x0) + std::abs(xm - x0));
}

// Makes the table agree with the internal point. Fixed and constant parameters keep their values,
// as the loop covers free ones alone.
void Core::storeInternal(const Eigen::VectorXd& xi) {
  minimum.x = xi;
  for (int i = 0; i < table.n(); ++i) table.ext(i).value = table.toExternal(i, xi[i]);
}

void Core::computeErrors() {
  if (minimum.covStatus < 1 || table.n() == 0 || minimum.V.rows() != table.n()) return;
  for (int i = 0; i < table.n(); ++i) {
    const double dx = std::sqrt(std::abs(minimum.V(i, i) * settings.up));
    const Parameter& p = table.ext(i);
    if (p.kind == kBounded) {
      const double ba = p.upper - p.lower;
      double du1 = p.lower + 0.5 * (std::sin(minimum.x[i] + dx) + 1.0) * ba - p.value;
      const double du2 = p.lower + 0.5 * (std::sin(minimum.x[i] - dx) + 1.0) * ba - p.value;
      // Beyond one radian the sine may turn back and understate the error, so the upward shift is
      // taken as the full width. With limits 0 and 10, x = 0 and dx = 2, the shifts are 10 and
      // -4.55, giving an error of 7.27.
      if (dx > 1.0) du1 = ba;
      minimum.werr[i] = 0.5 * (std::abs(du1) + std::abs(du2));
    } else {
      minimum.werr[i] = dx;
    }
  }
  // Zeroed first, so a matrix that cannot be inverted leaves global correlations of zero rather
  // than old ones.
  minimum.gcc.setZero(table.n());
  Eigen::MatrixXd inverse = minimum.V;
  if (!invertSymmetric(inverse)) return;
  for (int i = 0; i < table.n(); ++i) {
    const double denom = minimum.V(i, i) * inverse(i, i);
    // For two variables with correlation 0.6 the product is 1 / (1 - 0.36) = 1.5625, and the
    // square root of 1 - 0.64 gives back 0.6. A product from 0 up to 1 yields zero instead of the
    // root of a negative number.
    minimum.gcc[i] = (denom < 1.0 && denom >= 0.0) ? 0.0 : std::sqrt(std::max(0.0, 1.0 - 1.0 / denom));
  }
}

// Gives a concurrent evaluation its own parameter and gradient buffers, sized for the highest
// parameter number the table allows.
Scratch Evaluator::newScratch() const {
  Scratch s;
  s.u.assign(table_.maxExternal, 0.0);
  s.gin.assign(table_.maxExternal, 0.0);
  return s;
}

// Loads fixed and constant values from the table first, then overlays the free ones from xi. The
// table is not written, so several points can be evaluated at once if each has its own Scratch.
// Calls are counted in the Scratch; adding them to nfcn_ is left to the caller.
double Evaluator::with(Scratch& s, const Eigen::VectorXd& xi, int iflag) const {
  for (int k = 0; k < table_.highestDefined; ++k) s.u[k] = table_.params[k].value;
  for (int i = 0; i < table_.n(); ++i) s.u[table_.freeExt[i]] = table_.toExternal(i, xi[i]);
  return call(s, iflag);
}

// As with(), but the free values are already external and skip the sine. If `free` is shorter than
// the list of free parameters, the rest keep their table values.
double Evaluator::atExternal(Scratch& s, const std::vector<double>& free, int iflag) const {
  for (int k = 0; k < table_.highestDefined; ++k) s.u[k] = table_.params[k].value;
  for (int i = 0; i < table_.n() && i < static_cast<int>(free.size()); ++i) s.u[table_.freeExt[i]] = free[i];
  return call(s, iflag);
}

void Evaluator::withBoth(Scratch& s, const Eigen::VectorXd& a, const Eigen::VectorXd& b, double& fa,
                         double& fb) const {
  if (!parallel()) {
    fa = with(s, a);
    fb = with(s, b);
    return;
  }
  // The two points may run at the same time, so the second needs a buffer of its own; its call
  // count is merged into `s` afterwards.
  Scratch other = newScratch();
  std::exception_ptr failures[2];
  objective_.tasks.forEach(2, [&](int k) {
    try {
      if (k == 0) {
        fa = with(s, a);
      } else {
        fb = with(other, b);
      }
    } catch (...) {
      failures[k] = std::current_exception();
    }
  });
  s.calls += other.calls;
  // Failures are held until both tasks are done and the calls are counted. If both points fail,
  // the one from `a` is thrown, whichever finished first.
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// Runs `body` for each index and adds the calls it made to nfcn_. The body should evaluate through
// the Scratch it is handed: operator() would write the shared scratch_ and nfcn_ from several
// threads.
void Evaluator::forEachProbe(int count, const std::function<void(int, Scratch&)>& body) {
  if (!parallel()) {
    Scratch& s = scratch_;
    // scratch_ keeps a running count that other evaluations also raise, so the difference is what
    // belongs to these probes. It is added on a throw too.
    const int before = s.calls;
    try {
      for (int i = 0; i < count; ++i) body(i, s);
    } catch (...) {
      nfcn_ += s.calls - before;
      throw;
    }
    nfcn_ += s.calls - before;
    return;
  }
  // Each task writes just its own slot, and the sum is taken after the loop, so the counter needs
  // no lock.
  std::vector<int> calls(count, 0);
  objective_.tasks.forEach(count, [&](int i) {
    Scratch s = newScratch();
    body(i, s);
    calls[i] = s.calls;
  });
  for (int k : calls) nfcn_ += k;
}

double Evaluator::operator()(const Eigen::VectorXd& xi, int iflag) {
  const double f = with(scratch_, xi, iflag);
  ++nfcn_;
  return f;
}

// Evaluates at the table's external values directly, without a round trip through the sine that
// could shift a value lying at a limit.
double Evaluator::atTableValues(int iflag) {
  for (int k = 0; k < table_.highestDefined; ++k) scratch_.u[k] = table_.params[k].value;
  const double f = call(scratch_, iflag);
  ++nfcn_;
  return f;
}

double Evaluator::call(Scratch& s, int iflag) const {
  int npar = table_.n();
  double f = 0.0;
  if (objective_.fcn) {
    if (objective_.parallel()) {
      // In the pool: an objective that splits its work keeps to the run's threads.
      objective_.tasks.run([&] { objective_.fcn(npar, s.gin.data(), f, s.u.data(), iflag); });
    } else {
      objective_.fcn(npar, s.gin.data(), f, s.u.data(), iflag);
    }
  }
  ++s.calls;
  // A NaN would make every comparison in a minimiser false, so non-finite results are replaced by
  // one fixed value. Without an objective the result is 0.
  if (!std::isfinite(f)) f = kNonFiniteValue;
  return f;
}

void Core::firstCall() {
  // amin is kUndefined after fullReset, so this evaluates once per new start point and is a no-op
  // afterwards.
  if (minimum.amin != kUndefined) return;
  if (settings.printLevel - 2 * static_cast<int>(insideMinos) >= 1)
    out.line(" FIRST CALL TO USER FUNCTION AT NEW START POINT, WITH IFLAG=4.");
  // Brings the table in line first; a starting value given outside its limits is moved inside
  // here.
  storeInternal(minimum.x);
  minimum.amin = evaluator()(minimum.x);
  minimum.edm = kBigEdm;
}

// Defines or redefines parameter k0 and returns 0, or 1 if the definition is rejected. The checks
// that can reject come before the parameter is changed. A step of zero or less makes it a
// constant.
int Core::defineParameter(int k0, const std::string& name, double value, double step, double lower,
                          double upper) {
  const int k = k0 + 1;
  // Must precede taking the reference `p`, because growing the table may move its elements.
  if (table.growable && k > table.maxExternal && k <= kMostParameters) growTo(k);
  if (k < 1 || k > table.maxExternal) {
    out.line(" MINUIT USER ERROR.  PARAMETER NUMBER IS %d  ALLOWED RANGE IS ONE TO %d", k,
             table.growable ? kMostParameters : table.maxExternal);
    return 1;
  }
  if (settings.printLevel >= 0 && counters.parameterHeaderPending) {
    out.line(" PARAMETER DEFINITIONS:");
    out.line("    NO.   NAME         VALUE      STEP SIZE      LIMITS");
    counters.parameterHeaderPending = false;
  }
  Parameter& p = table.params[k0];
  // Both are read before `p` is overwritten; they decide below whether variables are removed,
  // updated or inserted.
  const int wasInternal = table.internalOf(k0);
  const bool wasFixed = p.fixed && p.variable();
  const std::string shortName = name.substr(0, std::min<size_t>(name.size(), 10));

  if (step <= 0.0) {
    if (settings.printLevel >= 0) out.line(" %5d %-10s %13.5e  constant", k, shortName.c_str(), value);
    // A parameter turned constant must leave the free list or the fixed stack, otherwise it would
    // still be varied or could later be released.
    if (wasInternal >= 0) removeInternal(wasInternal);
    if (wasFixed) table.fixedStack.erase(std::find(table.fixedStack.begin(), table.fixedStack.end(), k0));
    p = Parameter{};
    p.name = name;
    p.kind = kConstant;
    p.value = value;
    table.highestDefined = std::max(table.highestDefined, k);
    fullReset();
    return 0;
  }

  // Two zero limits mean no limits; any other equal pair is refused below.
  const bool unbounded = lower == 0.0 && upper == 0.0;
  if (settings.printLevel >= 0) {
    if (unbounded)
      out.line(" %5d %-10s %13.5e%13.5e     no limits", k, shortName.c_str(), value, step);
    else
      out.line(" %5d %-10s %13.5e%13.5e  %13.5e%13.5e", k, shortName.c_str(), value, step, lower, upper);
  }
  if (!unbounded && lower == upper) {
    out.line(" USER ERROR IN MINUIT PARAMETER");
    out.line(" DEFINITION");
    out.line(" UPPER AND LOWER LIMITS EQUAL.");
    return 1;
  }
  // A parameter that is already free or fixed is let through, since redefining it adds no new
  // variable.
  if (wasInternal < 0 && !wasFixed && table.n() >= table.maxInternal) {
    out.line(" MINUIT USER ERROR.   TOO MANY VARIABLE PARAMETERS.");
    out.line(" PLEASE RECOMPILE MINUIT WITH LARGER MAXINT.");
    return 1;
  }
  if (!unbounded && upper < lower) {
    out.warn("PARAM DEF", "PARAMETER LIMITS WERE REVERSED.");
    std::swap(lower, upper);
  }
  if (!unbounded && upper - lower > 1.0e7) {
    char text[80];
    std::snprintf(text, sizeof text, "LIMITS ON PARAM%d TOO FAR APART.", k);
    out.warn("PARAM DEF", text);
  }

  p.name = name;
  p.kind = unbounded ? kUnbounded : kBounded;
  p.lower = unbounded ? 0.0 : lower;
  p.upper = unbounded ? 0.0 : upper;
  p.value = value;
  p.minosPlus = p.minosMinus = 0.0;
  table.highestDefined = std::max(table.highestDefined, k);

  double xi = value;
  if (p.kind == kBounded) {
    if (value < lower || value > upper) {
      out.warn("PARAM DEF", "STARTING VALUE OUTSIDE LIMITS.");
      xi = value < lower ? -settings.vlim : settings.vlim;  // the external value follows at the first evaluation
    } else if (value == lower || value == upper) {
      out.warn("PARAM DEF", "STARTING VALUE IS AT LIMIT.");
      xi = toInternal(k0, p.value, false);
    } else {
      xi = toInternal(k0, p.value, true);
    }
  }
  // Internal step: the mean distance, in internal units, of one user step either way.
  double dir = step;
  if (p.kind == kBounded) {
    // The raw value may lie outside the limits, so the step is measured from the nearest point
    // inside.
    double uu = value < lower ? lower : (value > upper ? upper : p.value);
    double a = uu + step, b = uu - step;
    const double x0 = toInternal(k0, uu, false);
    dir = 0.5 * (std::abs(toInternal(k0, a, false) - x0) + std::abs(toInternal(k0, b, false) - x0));
    // A tiny step at a limit can map all three points to the same coordinate; the fallback avoids
    // dividing by zero in the next line.
    if (dir <= 0.0) dir = 0.1;
  }
  // Curvature of a parabola that rises by `up` at distance dir. With up = 1 and dir = 0.2 it is
  // 50, and the first derivative stored below is 50 * 0.2 = 10.
  const double second = 2.0 * settings.up / (dir * dir);
  double gs = std::max(8.0 * settings.epsma2 * std::abs(xi), 0.1 * dir);
  // A bounded parameter's gradient step is stored negative, with its size capped at 0.5.
  if (p.kind == kBounded) gs = -std::min(gs, 0.5);

  // A fixed parameter has no slot in the vectors, so the new start goes to the saved fields that
  // releaseParameter puts back.
  if (wasFixed) {
    out.warn("PARAM DEF", "REDEFINING A FIXED PARAMETER.");
    p.savedX = xi;
    p.savedDirin = dir;
    p.savedG2 = second;
    p.savedGrd = second * dir;
    p.savedGstep = gs;
    p.savedWerr = step;
  } else {
    int i = wasInternal;
    if (i < 0) {
      // Inserting at the sorted position keeps internalOf valid, and each vector must open its
      // slot at this same index.
      auto it = std::lower_bound(table.freeExt.begin(), table.freeExt.end(), k0);
      i = static_cast<int>(it - table.freeExt.begin());
      table.freeExt.insert(it, k0);
      insertAt(minimum.x, i, 0.0);
      insertAt(minimum.dirin, i, 0.0);
      insertAt(minimum.grd, i, 0.0);
      insertAt(minimum.g2, i, 0.0);
      insertAt(minimum.gstep, i, 0.0);
      insertAt(minimum.werr, i, 0.0);
      insertAt(minimum.dgrd, i, 0.0);
      insertAt(minimum.gcc, i, 0.0);
    }
    minimum.x[i] = xi;
    minimum.dirin[i] = dir;
    minimum.g2[i] = second;
    minimum.grd[i] = second * dir;
    minimum.gstep[i] = gs;
    minimum.werr[i] = step;
    minimum.dgrd[i] = 0.0;
  }
  // Comes last because it sizes the matrix by the new number of free parameters.
  fullReset();
  return 0;
}

// Keeps existing definitions. The scratch buffers must grow along with the table, as evaluations
// index them by external number.
void Core::growTo(int external) {
  table.maxExternal = external;
  table.maxInternal = std::max(table.maxInternal, external);
  table.params.resize(table.maxExternal);
  scratch_.u.resize(table.maxExternal, 0.0);
  scratch_.gin.resize(table.maxExternal, 0.0);
}

// Closes the slot in the free list and the vectors but leaves the matrix alone; callers resize or
// reset it themselves.
void Core::removeInternal(int i) {
  table.freeExt.erase(table.freeExt.begin() + i);
  eraseAt(minimum.x, i);
  eraseAt(minimum.dirin, i);
  eraseAt(minimum.grd, i);
  eraseAt(minimum.g2, i);
  eraseAt(minimum.gstep, i);
  eraseAt(minimum.werr, i);
  eraseAt(minimum.dgrd, i);
  eraseAt(minimum.gcc, i);
}

// Takes a free parameter out of the fit at its present value, and returns false with a message if
// it is undefined, constant or already fixed. The vector entries are saved before the slot is
// erased, for a later release.
bool Core::fixParameter(int e) {
  if (e < 0 || e >= table.maxExternal || table.params[e].kind == kUndefinedKind) {
    if (settings.printLevel >= 0) out.line(" PARAMETER %d  IS UNDEFINED. IGNORED.", e + 1);
    return false;
  }
  Parameter& p = table.params[e];
  if (p.kind == kConstant) {
    if (settings.printLevel >= 0) out.line(" PARAMETER %d  IS CONSTANT.  IGNORED.", e + 1);
    return false;
  }
  const int i = table.internalOf(e);
  if (i < 0) {
    if (settings.printLevel >= 0) out.line(" PARAMETER %d  ALREADY FIXED. IGNORED.", e + 1);
    return false;
  }
  p.savedX = minimum.x[i];
  p.savedDirin = minimum.dirin[i];
  p.savedGrd = minimum.grd[i];
  p.savedG2 = minimum.g2[i];
  p.savedGstep = minimum.gstep[i];
  p.savedWerr = minimum.werr[i];
  p.fixed = true;
  table.fixedStack.push_back(e);
  // The remaining matrix becomes the conditional one, so it stays usable.
  const int m = table.n();
  if (minimum.V.rows() == m && m > 0) {
    Eigen::MatrixXd reduced(m - 1, m - 1);
    const double pivot = minimum.V(i, i);
    for (int a = 0, ra = 0; a < m; ++a) {
      if (a == i) continue;
      for (int b = 0, rb = 0; b < m; ++b) {
        if (b == i) continue;
        // Subtracts what the fixed variable contributed. For variances 4 and 2 with covariance 2,
        // fixing the second leaves 4 - 2 * 2 / 2 = 2 for the first.
        reduced(ra, rb) = minimum.V(a, b) - (pivot != 0.0 ? minimum.V(a, i) * minimum.V(i, b) / pivot : 0.0);
        ++rb;
      }
      ++ra;
    }
    minimum.V = reduced;
  } else {
    minimum.V = Eigen::MatrixXd::Zero(m - 1, m - 1);
  }
  removeInternal(i);
  return true;
}

// Reverses fixParameter for any entry of the stack, not just the last, and returns false if `e` is
// not fixed. The saved entries go back at the sorted position.
bool Core::releaseParameter(int e) {
  auto pos = std::find(table.fixedStack.begin(), table.fixedStack.end(), e);
  if (pos == table.fixedStack.end()) return false;
  table.fixedStack.erase(pos);
  Parameter& p = table.params[e];
  p.fixed = false;
  auto it = std::lower_bound(table.freeExt.begin(), table.freeExt.end(), e);
  const int i = static_cast<int>(it - table.freeExt.begin());
  table.freeExt.insert(it, e);
  insertAt(minimum.x, i, p.savedX);
  insertAt(minimum.dirin, i, p.savedDirin);
  insertAt(minimum.grd, i, p.savedGrd);
  insertAt(minimum.g2, i, p.savedG2);
  insertAt(minimum.gstep, i, p.savedGstep);
  insertAt(minimum.werr, i, p.savedWerr);
  insertAt(minimum.dgrd, i, 0.0);
  insertAt(minimum.gcc, i, 0.0);
  // The value may have been changed while fixed (SET PARAMETER): take the internal value from it.
  double u = p.value;
  minimum.x[i] = toInternal(e, u, false);
  // toInternal may have pulled the value inside its limits, so the table takes the adjusted one.
  p.value = u;
  if (settings.printLevel - static_cast<int>(insideMinos) >= 1)
    out.line("                   PARAMETER %d  %s RESTORED TO VARIABLE.", e + 1, p.name.c_str());
  // Releasing throws the matrix away.
  minimum.V = Eigen::MatrixXd::Zero(table.n(), table.n());
  minimum.covStatus = 0;
  minimum.dcovar = 1.0;
  minimum.edm = kBigEdm;
  minimum.minStatus = 0;
  return true;
}

// Mode 1 frees the most recently fixed parameter; other modes free them all, latest first. Each
// release shortens the stack, which ends the loop.
void Core::restoreFixed(int mode) {
  if (table.fixedStack.empty()) {
    out.line(" CALL TO MNFREE IGNORED.  THERE ARE NO FIXED PARAMETERS");
    return;
  }
  if (mode == 1) {
    releaseParameter(table.fixedStack.back());
  } else {
    while (!table.fixedStack.empty()) releaseParameter(table.fixedStack.back());
  }
  lightReset();
}

void Core::clearMinosErrors() {
  for (Parameter& p : table.params) p.minosPlus = p.minosMinus = 0.0;
}

// Forgets the minimum but not the start point or steps. Setting amin to kUndefined makes firstCall
// evaluate again. Call it after the free list has changed, since the zero matrix takes its size
// from there.
void Core::fullReset() {
  minimum.cstatu = "RESET     ";
  minimum.amin = kUndefined;
  minimum.edm = kBigEdm;
  minimum.covStatus = 0;
  minimum.minStatus = 0;
  minimum.dcovar = 1.0;
  counters.iflag3Done = false;
  minimum.V = Eigen::MatrixXd::Zero(table.n(), table.n());
  clearMinosErrors();
}

// Keeps the function value and the matrix, but downgrades the matrix to approximate with an
// uncertainty of at least 0.5, printed as 50 per cent.
void Core::lightReset() {
  minimum.cstatu = "RESET     ";
  if (minimum.covStatus >= 1) {
    minimum.covStatus = 1;
    minimum.dcovar = std::max(minimum.dcovar, 0.5);
  }
  clearMinosErrors();
}

// Drops all definitions and counts while keeping the table's capacity and the settings. The free
// list is emptied before fullReset, so the matrix ends up with no rows.
void Core::clearAll() {
  table.params.assign(table.maxExternal, Parameter{});
  table.freeExt.clear();
  table.fixedStack.clear();
  minimum.x.resize(0);
  minimum.dirin.resize(0);
  minimum.grd.resize(0);
  minimum.g2.resize(0);
  minimum.gstep.resize(0);
  minimum.werr.resize(0);
  minimum.dgrd.resize(0);
  minimum.gcc.resize(0);
  table.highestDefined = 0;
  counters.nfcn = 0;
  counters.nfcnfr = 0;
  fullReset();
}

}  // namespace kestor::minuit
