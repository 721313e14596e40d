// SEEK (Metropolis search), SCAN (one-dimensional scans), IMPROVE (search for other minima), CALL FCN, JUMP.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "minuit/minuit_core.h"

namespace kestor::minuit {

// Moves the fit's point by ways other than descent along a gradient: random walks, grids along one
// parameter, a hunt for a second minimum, a single function call and a random jump. The commands
// read the point and its value from the shared minimum in Core, try others through an evaluator,
// then write the chosen one back with storeInternal before resetting or marking the status. Seek,
// improve and jump draw from this generator, which overwrites the seed it is given, so the outcome
// of one command depends on the draws made before it. Results lie strictly between 0 and 1.
double nextRandom(unsigned& seed) {
  constexpr unsigned long long kModulus = 2147483563ULL;
  constexpr unsigned long long kMultiplier = 40014ULL;
  unsigned long long s = seed % kModulus;
  // A multiplicative generator would stay at zero once it got there, so a zero remainder is
  // replaced by 1; seed 1 then yields state 40014.
  if (s == 0) s = 1;
  // The product reaches about 8.6e13, which is why the state is widened to 64 bits before
  // multiplying.
  s = (kMultiplier * s) % kModulus;
  seed = static_cast<unsigned>(s);
  return static_cast<double>(s) / static_cast<double>(kModulus);
}

// Random walk in internal coordinates that keeps two points: the centre it steps from, which may
// go uphill, and the best seen, which is what gets stored at the end.
int runSeek(Core& c, double maxFailuresArg, double widthArg) {
  const int n = c.table.n();
  // With three free parameters the default is 160 failures, and so at most 1600 steps.
  const int maxFailures = maxFailuresArg > 0.0 ? argumentAsInt(maxFailuresArg) : 20 * n + 100;
  const double width = widthArg > 0.0 ? widthArg : 3.0;
  const long long maxSteps = 10LL * maxFailures;
  const int entryCalls = c.counters.nfcn;
  c.firstCall();
  c.minimum.cfrom = "SEEK    ";
  c.counters.nfcnfr = entryCalls;
  if (c.settings.printLevel >= 1) {
    c.out.line(" MNSEEK: MONTE CARLO MINIMIZATION USING METROPOLIS ALGORITHM");
    c.out.line(" TO STOP AFTER %6d SUCCESSIVE FAILURES, OR %7lld STEPS", maxFailures, maxSteps);
    c.out.line(" MAXIMUM STEP SIZE IS %9.3f ERROR BARS.", width);
  }
  if (n == 0) return 0;
  Eigen::VectorXd half(n);
  for (int i = 0; i < n; ++i) {
    half[i] = width * c.internalStep(i, c.minimum.werr[i]);
    // Caps the half-width so that one step shifts a bounded parameter's internal coordinate by
    // less than pi either way.
    if (c.table.ext(i).kind == kBounded) half[i] = std::min(half[i], std::numbers::pi);
  }
  Eigen::VectorXd centre = c.minimum.x, best = c.minimum.x;
  double fcentre = c.minimum.amin, fbest = c.minimum.amin;
  int failures = 0;
  Evaluator evaluate = c.evaluator();
  // Held by reference so that the advanced state stays in the settings for the next command that
  // draws numbers.
  unsigned& seed = c.settings.randomSeed;
  Eigen::VectorXd trial(n);
  for (long long step = 0; step < maxSteps && failures < maxFailures; ++step) {
    for (int i = 0; i < n; ++i) {
      const double r = nextRandom(seed) + nextRandom(seed) - 1.0;  // triangular on (-1, 1)
      trial[i] = centre[i] + r * half[i];
    }
    const double f = evaluate(trial);
    if (f < fbest) {
      best = trial;
      fbest = f;
      centre = trial;
      fcentre = f;
      failures = 0;
      continue;
    }
    // Counts every step without a new overall best, including uphill moves that are accepted
    // below; only a new best sets it back to zero.
    ++failures;
    // The excess is measured from the best value, not from the centre: a trial one `up` above the
    // best is taken with probability exp(-1), about 0.37. A number is drawn only if the trial is
    // no better than the centre.
    if (f < fcentre || nextRandom(seed) < std::exp(-(f - fbest) / c.settings.up)) {
      centre = trial;
      fcentre = f;
    }
  }
  // Must be decided before amin is overwritten with the best value.
  const bool improved = fbest < c.minimum.amin;
  c.storeInternal(best);
  c.minimum.amin = fbest;
  if (improved) {
    c.minimum.cstatu = "IMPROVED  ";
    c.lightReset();
    c.minimum.cstatu = "IMPROVED  ";
    c.minimum.minStatus = 0;
  } else {
    c.minimum.cstatu = "UNCHANGED ";
  }
  c.minimum.cfrom = "SEEK    ";
  c.counters.nfcnfr = entryCalls;
  c.computeErrors();
  if (c.settings.printLevel >= 0) printState(c, kInternalTable);
  return 0;
}

namespace {

// A step of 1, 2 or 5 times a power of ten, not smaller than `raw`.
double niceStep(double raw) {
  // Written as a negated test so that NaN takes this exit too, along with zero and negative input,
  // before the logarithm.
  if (!(raw > 0.0)) return 1.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // For raw = 0.03 the power is 0.01; 0.01 and 0.02 are too small, so 0.05 is returned. The tiny
  // slack stops rounding from pushing a value that is already round up to the next step.
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw * (1.0 - 1e-12)) return m * power;
  return 10.0 * power;
}

}  // namespace

// Scans one parameter, or all the free ones in turn, on an even grid of external values and keeps
// the lowest point. Returns 3 if the parameter is not variable or the range is empty.
int runScan(Core& c, const double* args, int nargs) {
  const int requested = nargs > 0 ? argumentAsInt(args[0]) : 0;
  int points = nargs > 1 ? argumentAsInt(args[1]) : 41;
  if (points <= 1) points = 41;
  points = std::min(points, 98);
  // Two equal bounds count as no range, so the limits or the error decide the interval instead.
  const bool ranged = nargs > 3 && args[2] != args[3];
  const int entryCalls = c.counters.nfcn;
  c.firstCall();
  c.counters.nfcnfr = entryCalls;
  std::vector<int> externals;
  if (requested <= 0) {
    externals = c.table.freeExt;
  } else {
    const int e = requested - 1;
    if (e >= c.table.maxExternal || c.table.internalOf(e) < 0) {
      c.out.line(" PARAMETER %d NOT VARIABLE.", requested);
      return 3;
    }
    externals.push_back(e);
  }
  bool improved = false;
  // Each parameter is left at its best value before the next is scanned, so later scans depend on
  // earlier ones.
  for (int e : externals) {
    const int i = c.table.internalOf(e);
    Parameter& p = c.table.params[e];
    const double u0 = p.value;
    double lo, hi;
    if (ranged) {
      lo = std::min(args[2], args[3]);
      hi = std::max(args[2], args[3]);
      if (p.kind == kBounded) {
        lo = std::max(lo, p.lower);
        hi = std::min(hi, p.upper);
      }
      if (lo >= hi) {
        c.out.line(" REQUESTED RANGE OUTSIDE LIMITS FOR PARAMETER %d", e + 1);
        return 3;
      }
    } else if (p.kind == kBounded) {
      lo = p.lower;
      hi = p.upper;
    } else {
      // With 41 points, value 3.02 and error 1, the step is 0.05 and lo is rounded down to 2.0,
      // giving a grid from 2.0 to 4.0 on multiples of the step.
      const double step = niceStep(2.0 * c.minimum.werr[i] / (points - 1));
      lo = std::floor((u0 - c.minimum.werr[i]) / step) * step;
      hi = lo + step * (points - 1);
    }
    if (c.settings.printLevel >= 1)
      c.out.line("%dSCAN OF PARAMETER NO. %d,  %s", c.settings.pageThrow, e + 1, p.name.c_str());
    // Starting from the current value means that a grid point must be strictly lower to replace
    // it.
    double bestU = u0, bestF = c.minimum.amin;
    for (int k = 0; k < points; ++k) {
      const double u = lo + (hi - lo) * k / (points - 1);
      p.value = u;
      const double f = c.evaluator().atTableValues(4);
      if (f < bestF) {
        bestF = f;
        bestU = u;
      }
    }
    // The scan wrote trial values straight into the table, so this either installs the best one or
    // restores the starting value.
    p.value = bestU;
    if (bestF < c.minimum.amin) {
      improved = true;
      c.minimum.amin = bestF;
    }
    double u = p.value;
    // The internal vector has to follow the table, because storeInternal below takes it as its
    // source.
    c.minimum.x[i] = c.toInternal(e, u, false);
    p.value = u;
  }
  c.storeInternal(c.minimum.x);
  c.minimum.cfrom = "SCAn    ";
  c.counters.nfcnfr = entryCalls;
  if (improved) {
    c.lightReset();
    c.minimum.minStatus = 0;
    c.minimum.cstatu = "IMPROVED  ";
  } else {
    c.minimum.cstatu = "NO CHANGE ";
  }
  if (c.settings.printLevel >= 0) printState(c, kTableByMatrix);
  return 0;
}

namespace {

// Small Nelder-Mead on an arbitrary function of the internal vector, within a call budget.
template <typename F>
Eigen::VectorXd simpleSimplex(F&& f, Eigen::VectorXd start, const Eigen::VectorXd& steps, int budget,
                              double tolerance, double& fbest) {
  const int n = static_cast<int>(start.size());
  std::vector<Eigen::VectorXd> pts(n + 1, start);
  std::vector<double> val(n + 1);
  val[0] = f(start);
  for (int i = 0; i < n; ++i) {
    pts[i + 1][i] += steps[i];
    val[i + 1] = f(pts[i + 1]);
  }
  int used = n + 1;
  // The budget is tested once per round, so a round that shrinks the simplex can overrun it by up
  // to n + 1 calls.
  while (used < budget) {
    const int h = static_cast<int>(std::max_element(val.begin(), val.end()) - val.begin());
    const int l = static_cast<int>(std::min_element(val.begin(), val.end()) - val.begin());
    if (val[h] - val[l] < tolerance) break;
    Eigen::VectorXd centroid = Eigen::VectorXd::Zero(n);
    for (int k = 0; k <= n; ++k)
      if (k != h) centroid += pts[k];
    centroid /= n;
    // In one dimension with centroid 1 and worst point 3, the reflection is -1, the expansion -3
    // and the contraction 2.
    const Eigen::VectorXd r = 2.0 * centroid - pts[h];
    const double fr = f(r);
    ++used;
    if (fr < val[l]) {
      const Eigen::VectorXd e = 3.0 * centroid - 2.0 * pts[h];
      const double fe = f(e);
      ++used;
      if (fe < fr) {
        pts[h] = e;
        val[h] = fe;
      } else {
        pts[h] = r;
        val[h] = fr;
      }
    } else if (fr < val[h]) {
      pts[h] = r;
      val[h] = fr;
    } else {
      const Eigen::VectorXd ct = 0.5 * (centroid + pts[h]);
      const double fc = f(ct);
      ++used;
      if (fc < val[h]) {
        pts[h] = ct;
        val[h] = fc;
      } else {
        // Pulls the other vertices halfway towards the best one, which is skipped and so keeps its
        // point and value.
        for (int k = 0; k <= n; ++k) {
          if (k == l) continue;
          pts[k] = 0.5 * (pts[k] + pts[l]);
          val[k] = f(pts[k]);
          ++used;
        }
      }
    }
  }
  const int l = static_cast<int>(std::min_element(val.begin(), val.end()) - val.begin());
  fbest = val[l];
  return pts[l];
}

}  // namespace

// Looks for a lower minimum from random starts around the present one, and passes a find to
// runMigrad. Returns 0 only if that succeeds.
int runImprove(Core& c, double loopsArg) {
  const int n = c.table.n();
  const int entryCalls = c.counters.nfcn;
  c.firstCall();
  if (n == 0) return 4;
  if (c.minimum.covStatus < 1) {
    runHesse(c);
    c.computeErrors();
  }
  c.minimum.cfrom = "IMPROVE ";
  c.counters.nfcnfr = entryCalls;
  const int loops = loopsArg > 0.0 ? argumentAsInt(loopsArg) : n + 4;
  const Eigen::VectorXd xmin = c.minimum.x;
  const double fmin = c.minimum.amin;
  Eigen::MatrixXd weight = c.minimum.V;
  // If the covariance cannot be inverted, plain Euclidean distance takes the place of the
  // error-scaled one.
  if (!invertSymmetric(weight)) weight = Eigen::MatrixXd::Identity(n, n);
  Eigen::VectorXd sigma(n);
  for (int i = 0; i < n; ++i) sigma[i] = std::sqrt(std::abs(c.minimum.V(i, i) * c.settings.up));
  const int budgetPerLoop = std::max(50, c.counters.maxcalls / std::max(1, loops));
  Evaluator evaluate = c.evaluator();
  bool found = false;
  Eigen::VectorXd foundX;
  double foundF = fmin;
  for (int attempt = 1; attempt <= loops && !found; ++attempt) {
    if (c.settings.printLevel >= 1) c.out.line(" START ATTEMPT NO.%2d TO FIND NEW MINIMUM", attempt);
    Eigen::VectorXd start(n);
    // Each start lies within two sigma of the minimum per coordinate; a variance of 0.04 with `up`
    // 1 gives sigma 0.2 and a range of 0.4 either way.
    for (int i = 0; i < n; ++i) start[i] = xmin[i] + (2.0 * nextRandom(c.settings.randomSeed) - 1.0) * 2.0 * sigma[i];
    // Goldstein-Price: divide out the known minimum so that the search is pushed away from it.
    auto transformed = [&](const Eigen::VectorXd& xi) {
      const double f = evaluate(xi);
      // The search result travels through these captured variables, not through the simplex's
      // return value. A gain must exceed one percent of `up`, so noise around the known minimum
      // does not count as a find.
      if (f < foundF - 0.01 * c.settings.up) {
        foundF = f;
        foundX = xi;
        found = true;
      }
      const Eigen::VectorXd d = xi - xmin;
      const double q = d.dot(weight * d);
      // At the known minimum the distance is zero and the ratio undefined, hence the huge value;
      // points below fmin come out negative and attract the simplex.
      return q > 0.0 ? (f - fmin) / q : 1.0e30;
    };
    double tbest = 0.0;
    simpleSimplex(transformed, start, sigma, budgetPerLoop, 1e-6, tbest);
  }
  if (!found) {
    if (c.settings.printLevel >= 1) c.out.line(" IMPROVE HAS RETURNED TO REGION OF ORIGINAL MINIMUM");
    // Puts the original point and value back after a fruitless search.
    c.storeInternal(xmin);
    c.minimum.amin = fmin;
    c.minimum.cstatu = "UNCHANGED ";
    if (c.settings.printLevel >= 0) printState(c, kTableByMatrix);
    return 4;
  }
  if (c.settings.printLevel >= 1) c.out.line(" IMPROVE HAS FOUND A TRULY NEW MINIMUM");
  c.storeInternal(foundX);
  c.minimum.amin = foundF;
  c.lightReset();
  c.minimum.minStatus = 0;
  return runMigrad(c) ? 0 : 4;
}

void runCallFcn(Core& c, int iflag) {
  c.storeInternal(c.minimum.x);  // a start value outside its limits is brought inside first
  const double f = c.evaluator().atTableValues(iflag);
  if (iflag == 3) c.counters.iflag3Done = true;
  // A higher value at this point does not replace a known amin; only a lower one, or the first
  // one, is recorded.
  if (c.minimum.amin == kUndefined || f < c.minimum.amin) {
    c.minimum.amin = f;
    if (iflag <= 5 && c.settings.printLevel >= 0) printState(c, kTableByMatrix);
  }
  if (iflag > 5) c.fullReset();
}

// Shifts each free parameter at random by up to `step` times its internal step, and accepts the
// new point even if the function is higher there.
void runJump(Core& c, double step) {
  const int n = c.table.n();
  if (n == 0) return;
  Eigen::VectorXd xi = c.minimum.x;
  unsigned& seed = c.settings.randomSeed;
  for (int i = 0; i < n; ++i) xi[i] += (2.0 * nextRandom(seed) - 1.0) * step * c.internalStep(i, c.minimum.werr[i]);
  c.storeInternal(xi);
  c.minimum.amin = c.evaluator()(xi);
  c.lightReset();
  c.minimum.minStatus = 0;
  // The old distance estimate belonged to the point just left, so it is replaced by the large
  // marker value.
  c.minimum.edm = kBigEdm;
}

}  // namespace kestor::minuit
