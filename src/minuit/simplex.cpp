// SIMPLEX: Nelder-Mead minimisation with a parabolic step in the expansion, and MINIMIZE built on it.
#include <algorithm>
#include <cmath>

#include "minuit/minuit_core.h"

namespace kestor::minuit {

namespace {

// Minimises without derivatives by moving a simplex of n + 1 points through internal coordinates,
// and combines that with runMigrad for MINIMIZE. runSimplex builds the simplex by line searches,
// then replaces the worst vertex round after round until the spread of values stays small or the
// calls run out. The best point is tracked apart from the simplex and written to Core at the end,
// where the covariance is marked as less reliable. Call limits are measured from the count at
// entry, so the counters in Core steer both functions.
constexpr double kReflect = 1.0;
constexpr double kContract = 0.5;
constexpr double kExpand = 2.0;

// Vertex k and its value share index k in the two vectors, so both must be changed together. Ties
// go to the lowest index.
struct Simplex {
  std::vector<Eigen::VectorXd> points;
  std::vector<double> values;
  int highest() const {
    return static_cast<int>(std::max_element(values.begin(), values.end()) - values.begin());
  }
  int lowest() const {
    return static_cast<int>(std::min_element(values.begin(), values.end()) - values.begin());
  }
};

// A simplex around `best`: one line search per coordinate, each vertex the point reached by that search.
Simplex buildSimplex(Evaluator evaluate, Eigen::VectorXd& best, double& fbest, const Eigen::VectorXd& steps) {
  const int n = static_cast<int>(best.size());
  Simplex s;
  s.points.push_back(best);
  s.values.push_back(fbest);
  for (int i = 0; i < n; ++i) {
    double step = steps[i];
    const Eigen::VectorXd before = best;
    double firstValue = 0.0;
    bool first = true;
    int successes = 0, failures = 0;
    // A success triples the step and a failure reverses it at 0.4 of its size: 0.1 fails, -0.04
    // succeeds, then -0.12 is tried. An axis costs at most eight calls.
    while (successes < 6 && failures < 3) {
      Eigen::VectorXd trial = best;
      trial[i] += step;
      const double f = evaluate(trial);
      if (first) {
        firstValue = f;
        first = false;
      }
      if (f < fbest) {
        best = trial;
        fbest = f;
        step *= 3.0;
        ++successes;
      } else {
        step *= -0.4;
        ++failures;
      }
    }
    if (best[i] == before[i]) {
      // No progress along this axis: the first probe, already evaluated, keeps the simplex from collapsing.
      Eigen::VectorXd vertex = best;
      // With no success the search never left its start, so the first probe was exactly this point
      // and firstValue is its value.
      vertex[i] += steps[i];
      s.points.push_back(vertex);
      s.values.push_back(firstValue);
    } else {
      // Later vertices include the progress made along earlier axes; best and fbest are
      // references, so the caller sees it too.
      s.points.push_back(best);
      s.values.push_back(fbest);
    }
  }
  return s;
}

}  // namespace

// Returns true only if the spread test is met, or if there is nothing to vary.
bool runSimplex(Core& c) {
  const int n = c.table.n();
  const int level = c.settings.printLevel;
  c.firstCall();
  const int entryCalls = c.counters.nfcn;  // the first call at a new point is not counted as the command's
  c.minimum.cfrom = "SIMPLEX ";
  c.counters.nfcnfr = entryCalls;
  c.counters.iflag3Done = false;
  if (level >= 0) c.out.line(" START SIMPLEX MINIMIZATION.    CONVERGENCE WHEN EDM .LT. %g", c.counters.epsi);
  if (n == 0) {
    c.minimum.cstatu = "CONVERGED ";
    return true;
  }
  Eigen::VectorXd steps(n);
  for (int i = 0; i < n; ++i) {
    double d = c.internalStep(i, c.minimum.werr[i]);
    // A step must be large enough to change the coordinate in floating point; where error and
    // coordinate give nothing, 0.1 is used.
    d = std::max(d, c.settings.epsma2 * std::abs(c.minimum.x[i]));
    if (d <= 0.0) d = 0.1;
    steps[i] = d;
  }
  Evaluator evaluate = c.evaluator();
  Eigen::VectorXd best = c.minimum.x;
  double fbest = c.minimum.amin;
  bool converged = false;
  double spread = 0.0;
  int cycle = 0;
  bool restart = true;
  while (restart) {
    restart = false;
    Simplex s = buildSimplex(evaluate, best, fbest, steps);
    const double low = *std::min_element(s.values.begin(), s.values.end());
    const double high = *std::max_element(s.values.begin(), s.values.end());
    // Exactly equal values give the simplex no direction to move in, so the search ends
    // unconverged.
    if (high == low) {
      c.out.line("  FUNCTION VALUE DOES NOT SEEM TO DEPEND ON ANY OF THE %d VARIABLE PARAMETERS.", n);
      c.out.line("          VERIFY THAT STEP SIZES ARE BIG ENOUGH AND CHECK FCN LOGIC.");
      c.out.line(" *******************************************************************************");
      c.out.line(" *******************************************************************************");
      break;
    }
    int smallCount = 0;
    while (true) {
      const int h = s.highest();
      const int l = s.lowest();
      spread = s.values[h] - s.values[l];
      if (spread < c.counters.epsi) {
        // Two small spreads in a row are required, so one further move has to confirm the first.
        if (++smallCount >= 2) {
          converged = true;
          break;
        }
      } else {
        smallCount = 0;
      }
      // Tested between rounds only, so a round already begun may pass the limit.
      if (c.counters.nfcn - entryCalls >= c.counters.maxcalls) break;
      ++cycle;
      Eigen::VectorXd centroid = Eigen::VectorXd::Zero(n);
      for (int k = 0; k <= n; ++k)
        if (k != h) centroid += s.points[k];
      centroid /= n;
      const Eigen::VectorXd away = centroid - s.points[h];
      const Eigen::VectorXd reflected = centroid + kReflect * away;
      const double fr = evaluate(reflected);
      if (fr < s.values[l]) {
        const Eigen::VectorXd expanded = centroid + kExpand * away;
        const double fe = evaluate(expanded);
        Eigen::VectorXd chosen = fe < fr ? expanded : reflected;
        double fchosen = std::min(fe, fr);
        // Parabola through the worst point (t = -1), the reflection (t = 1) and the expansion (t = 2).
        const double d1 = (fr - s.values[h]) / 2.0;
        const double d2 = fe - fr;
        const double curvature = (d2 - d1) / 3.0;
        // Only an upward-curving parabola has a minimum to aim for.
        if (curvature > 0.0) {
          // The position counted from the worst point, one more than t. Values 10, 6 and 4.6 give
          // slopes -2 and -1.4, curvature 0.2, a minimum at t = 5 and rho = 6.
          const double rho = -d1 / (2.0 * curvature) + 1.0;
          // Tried only when the minimum lies well beyond the expansion, which sits at 3 on this
          // scale; the cap of 8 limits how far the guess may reach.
          if (rho >= 4.0) {
            const Eigen::VectorXd parabolic = s.points[h] + std::min(rho, 8.0) * away;
            const double fp = evaluate(parabolic);
            if (fp < fchosen) {
              chosen = parabolic;
              fchosen = fp;
            }
          }
        }
        s.points[h] = chosen;
        s.values[h] = fchosen;
      } else if (fr < s.values[h]) {
        s.points[h] = reflected;
        s.values[h] = fr;
      } else {
        // Halfway between the worst vertex and the centroid of the others.
        const Eigen::VectorXd contracted = centroid - kContract * away;
        const double fc = evaluate(contracted);
        if (fc < s.values[h]) {
          s.points[h] = contracted;
          s.values[h] = fc;
        } else {
          // Even the contraction fails: start again around the best vertex.
          const int b = s.lowest();
          best = s.points[b];
          fbest = s.values[b];
          // Uses half of the original steps at each rebuild; the halving does not accumulate.
          s = buildSimplex(evaluate, best, fbest, steps * 0.5);
        }
      }
      const int nb = s.lowest();
      if (s.values[nb] < fbest) {
        best = s.points[nb];
        fbest = s.values[nb];
      }
      // Level 3 prints each round, level 2 rounds 1, 11, 21 and so on. The best point goes into
      // Core first because printState reads it from there.
      if (level >= 3 || (level == 2 && cycle % 10 == 1)) {
        c.storeInternal(best);
        c.minimum.amin = fbest;
        c.minimum.edm = spread;
        printState(c, kTableByMatrix);
      }
    }
    const int b = s.lowest();
    if (s.values[b] < fbest) {
      best = s.points[b];
      fbest = s.values[b];
    }
    // The mean of all the vertices is one last cheap candidate, kept only if it beats the best
    // vertex.
    Eigen::VectorXd centroid = Eigen::VectorXd::Zero(n);
    for (const Eigen::VectorXd& p : s.points) centroid += p;
    centroid /= (n + 1);
    const double fc = evaluate(centroid);
    if (fc < fbest) {
      best = centroid;
      fbest = fc;
    }
    if (c.counters.maxcalls - (c.counters.nfcn - entryCalls) >= 3 * n && spread > 2.0 * c.counters.epsi) restart = true;
  }
  c.storeInternal(best);
  if (fbest < c.minimum.amin || c.minimum.amin == kUndefined) c.minimum.amin = fbest;
  // No gradient is available here, so the last spread of values serves as the distance estimate.
  c.minimum.edm = spread;
  if (converged) {
    if (level >= 0) c.out.line(" SIMPLEX MINIMIZATION HAS CONVERGED.");
    c.minimum.cstatu = "CONVERGED ";
  } else {
    if (level >= 0) c.out.line(" SIMPLEX TERMINATES WITHOUT CONVERGENCE.");
    c.minimum.cstatu = c.counters.nfcn - entryCalls >= c.counters.maxcalls ? "CALL LIMIT" : "FAILED    ";
    c.counters.callLimitHit = c.counters.nfcn - entryCalls >= c.counters.maxcalls;
  }
  c.minimum.cfrom = "SIMPLEX ";
  c.counters.nfcnfr = entryCalls;
  if (c.minimum.covStatus >= 1) {
    // The point has moved since the matrix was computed, so it is kept as an approximation only,
    // with dcovar at 0.5 or more.
    c.minimum.covStatus = 1;
    c.minimum.dcovar = std::max(c.minimum.dcovar, 0.5);
  }
  c.computeErrors();
  if (level >= 0) printState(c, kTableByMatrix);
  return converged;
}

// Runs runMigrad, and if that fails for a reason other than the call limit, lets runSimplex find a
// better start for a second try. Returns 0 on success and 4 otherwise.
int runMinimize(Core& c) {
  const int entryCalls = c.counters.nfcn;
  const int budget = c.counters.maxcalls;
  // Cleared first so that the test after runMigrad cannot see a flag left by an earlier command.
  c.counters.callLimitHit = false;
  if (runMigrad(c)) return 0;
  if (c.counters.callLimitHit) return 4;
  // The stages share one budget: of 1000 calls, 300 spent leave 700 for the simplex, and 200 more
  // leave 500 for the last stage.
  c.counters.maxcalls = std::max(0, budget - (c.counters.nfcn - entryCalls));
  runSimplex(c);
  c.counters.maxcalls = std::max(1, budget - (c.counters.nfcn - entryCalls));
  // The simplex result is not examined; the second runMigrad alone decides the outcome.
  return runMigrad(c) ? 0 : 4;
}

}  // namespace kestor::minuit
