// MIGRAD: variable-metric minimisation with Fletcher's switching (DFP/BFGS) update of the error matrix.
#include <algorithm>
#include <cmath>

#include "minuit/minuit_core.h"

namespace kestor::minuit {

namespace {

// Minimises the objective from the current point as a state machine, in which a phase does its
// work and names the next. Start or Hesse prepares a matrix, Setup checks it, and Loop repeats a
// Newton step, a line search, a new gradient and a matrix update until the estimated distance to
// the minimum is small. Trouble leads through NoImprovement or Restart back to Hesse, with a cap
// on the rounds, and a minimum that was reached may be verified before it is accepted. Point,
// gradient, matrix and status live in the shared Core, so whatever runs next continues from what
// is left there.
enum class Phase { kStart, kHesse, kSetup, kLoop, kNoImprovement, kRestart, kConverged, kFailed, kDone };

// For a quadratic function the drop still to come is 0.25 * g'Vg, because V is twice the inverse
// Hessian. The factor 1 + 3 * dcovar inflates it while the matrix is uncertain: F = x * x at x = 1
// has g = 2 and V = 1, which gives the true 1 for dcovar = 0 and 4 for dcovar = 1. A negative
// result shows that V is not positive-definite.
double estimatedDistance(const Minimum& m, const Eigen::VectorXd& g) {
  return 0.25 * (1.0 + 3.0 * m.dcovar) * g.dot(m.V * g);
}

// Diagonal start matrix from the second derivatives along the axes, after making them positive where a
// line search along the axis can.
void startMatrix(Core& c) {
  const int n = c.table.n();
  Evaluator evaluate = c.evaluator();
  int searches = 0;
  // An axis whose second derivative stays at or below zero would be picked again without end, so
  // the searches are capped, at 2 * n for strategy 1.
  while (searches < (c.settings.strategy + 1) * n) {
    int axis = -1;
    for (int i = 0; i < n; ++i)
      if (c.minimum.g2[i] <= 0.0) {
        axis = i;
        break;
      }
    if (axis < 0) break;
    Eigen::VectorXd step = Eigen::VectorXd::Zero(n);
    // The step points downhill, which makes the slope -|gstep * grd|.
    step[axis] = -std::copysign(std::abs(c.minimum.gstep[axis]), c.minimum.grd[axis]);
    const double slope = step[axis] * c.minimum.grd[axis];
    const LineResult r = lineSearch(evaluate, c.settings, c.minimum.x, c.minimum.amin, step, slope, 0.05);
    if (r.f < c.minimum.amin) {
      c.minimum.dirin = r.lambda * step;
      c.storeInternal(c.minimum.x + r.lambda * step);
      c.minimum.amin = r.f;
    }
    computeGradient(evaluate, c.settings, c.minimum);
    ++searches;
  }
  c.minimum.V = Eigen::MatrixXd::Zero(n, n);
  // An axis with g2 = 8 gets 0.25. One still without positive curvature gets 2.0, which keeps the
  // matrix positive-definite.
  for (int i = 0; i < n; ++i) c.minimum.V(i, i) = 2.0 / (c.minimum.g2[i] > 0.0 ? c.minimum.g2[i] : 1.0);
  c.minimum.dcovar = 1.0;
}

}  // namespace

bool runMigrad(Core& c) {
  const int n = c.table.n();
  Evaluator evaluate = c.evaluator();
  // Inside MINOS the level counts as two lower, so at print level 1 the messages tested against it
  // are dropped.
  const int level = c.settings.printLevel - 2 * static_cast<int>(c.insideMinos);
  c.firstCall();
  const int entryCalls = c.counters.nfcn;  // the first call at a new point is not counted as the command's
  c.minimum.cfrom = "MIGRAD  ";
  c.counters.nfcnfr = entryCalls;
  c.counters.iflag3Done = false;
  const double rhotol = 0.001 * c.counters.epsi;
  if (level >= 1)
    c.out.line(" START MIGRAD MINIMIZATION.  STRATEGY %2d.  CONVERGENCE WHEN EDM .LT. %9.2e", c.settings.strategy,
               rhotol);
  c.minimum.cstatu = "INITIATE  ";
  if (n == 0) {
    c.minimum.cstatu = "CONVERGED ";
    c.minimum.minStatus = 1;
    c.minimum.edm = 0.0;
    return true;
  }
  // A matrix of another size belongs to a different set of free parameters, so it is dropped and
  // marked as absent.
  if (c.minimum.V.rows() != n) {
    c.minimum.V = Eigen::MatrixXd::Zero(n, n);
    c.minimum.covStatus = 0;
  }

  int restarts = 0;
  bool forcedOnce = false;
  bool converged = false;
  double edmValue = c.minimum.edm;
  int iteration = 0;
  Phase phase = (c.settings.strategy >= 2 && c.minimum.covStatus < 3) ? Phase::kHesse : Phase::kStart;

  while (phase != Phase::kDone) {
    switch (phase) {
      case Phase::kStart:
        computeGradient(evaluate, c.settings, c.minimum);
        if (c.minimum.covStatus < 1) startMatrix(c);
        phase = Phase::kSetup;
        break;

      case Phase::kHesse:
        runHesse(c);
        c.computeErrors();
        c.minimum.cfrom = "MIGRAD  ";
        phase = Phase::kSetup;
        break;

      case Phase::kSetup:
        // Entries from Restart, from a rejected matrix and from a failed verification all count,
        // which is what ends the state machine: strategy 1 allows two rounds and the third entry
        // fails.
        if (++restarts > c.settings.strategy + 1) {
          phase = Phase::kFailed;
          break;
        }
        edmValue = estimatedDistance(c.minimum, c.minimum.grd);
        if (edmValue < 0.0) {
          c.out.warn("MIGRAD", "STARTING MATRIX NOT POS-DEFINITE.");
          // Status 0 makes Start build the diagonal matrix; with the old status the rejected one
          // would come back here unchanged.
          c.minimum.covStatus = 0;
          c.minimum.dcovar = 1.0;
          phase = Phase::kStart;
          break;
        }
        // Without a matrix worth the name the EDM is shown as unknown, while edmValue keeps the
        // number for the tests below.
        c.minimum.edm = c.minimum.covStatus == 0 ? kBigEdm : edmValue;
        iteration = 0;
        c.storeInternal(c.minimum.x);
        c.computeErrors();
        if (level >= 1) printState(c, kStepTable);
        if (level >= 2) printCorrelations(c.out, c.settings, c.table, c.minimum);
        phase = Phase::kLoop;
        break;

      case Phase::kLoop: {
        if (c.counters.nfcn - entryCalls >= c.counters.maxcalls) {
          if (level >= 0) c.out.line(" CALL LIMIT EXCEEDED IN MIGRAD.");
          c.counters.callLimitHit = true;
          c.minimum.cstatu = "CALL LIMIT";
          phase = Phase::kFailed;
          break;
        }
        // A gradient of exactly zero gives a slope of zero, which the test below would take for a
        // bad matrix.
        if (c.minimum.grd.isZero(0.0)) {
          edmValue = 0.0;
          c.minimum.edm = 0.0;
          phase = Phase::kConverged;
          break;
        }
        // Half of V is the inverse Hessian, so this is the Newton step: on F = x * x at x = 1, V =
        // 1 and g = 2 give -1, which lands on the minimum.
        Eigen::VectorXd step = -0.5 * (c.minimum.V * c.minimum.grd);
        const double gdel = step.dot(c.minimum.grd);
        // Written as a negation so that a NaN slope is also caught.
        if (!(gdel < 0.0)) {
          if (!forcedOnce) {
            forcedOnce = true;
            makePositiveDefinite(c.out, c.settings, c.table, c.minimum, c.minimum.V);
            break;  // retry the step with the corrected matrix
          }
          phase = Phase::kRestart;
          break;
        }
        const LineResult r = lineSearch(evaluate, c.settings, c.minimum.x, c.minimum.amin, step, gdel, 0.05);
        if (!(r.f < c.minimum.amin)) {
          phase = Phase::kNoImprovement;
          break;
        }
        const Eigen::VectorXd delta = r.lambda * step;
        const Eigen::VectorXd oldGradient = c.minimum.grd;
        c.minimum.dirin = delta;
        c.storeInternal(c.minimum.x + delta);
        c.minimum.amin = r.f;
        computeGradient(evaluate, c.settings, c.minimum);
        edmValue = estimatedDistance(c.minimum, c.minimum.grd);
        Eigen::VectorXd gamma = c.minimum.grd - oldGradient;
        Eigen::VectorXd vg = 0.5 * (c.minimum.V * gamma);
        double gvg = gamma.dot(vg);
        const double delgam = delta.dot(gamma);
        // The update below divides by gvg, so it must be positive. After forcing, the estimate, vg
        // and gvg are computed again because all three come from V. A second failure, or a matrix
        // already forced since the last update, ends the run.
        if (edmValue < 0.0 || gvg <= 0.0) {
          c.minimum.cstatu = "NOT POSDEF";
          if (forcedOnce) {
            phase = Phase::kFailed;
            break;
          }
          forcedOnce = true;
          makePositiveDefinite(c.out, c.settings, c.table, c.minimum, c.minimum.V);
          edmValue = estimatedDistance(c.minimum, c.minimum.grd);
          vg = 0.5 * (c.minimum.V * gamma);
          gvg = gamma.dot(vg);
          if (edmValue < 0.0 || gvg <= 0.0) {
            phase = Phase::kFailed;
            break;
          }
        }
        ++iteration;
        c.minimum.edm = edmValue;
        c.minimum.cstatu = "PROGRESS  ";
        if (level >= 3 || (level == 2 && iteration % 10 == 1)) printState(c, kStepTable);

        // Fletcher's switching update of V = 2 * inverse Hessian.
        Eigen::MatrixXd change = delta * delta.transpose() / delgam - vg * vg.transpose() / gvg;
        // The change is in units of the inverse Hessian, hence the factor 2. On F = x * x with V =
        // 2, a move of 0.5 changes the gradient by 1, so change = 0.5 - 1 = -0.5 and V becomes 1,
        // the exact value.
        c.minimum.V += 2.0 * change;
        double changeSum = 0.0, matrixSum = 0.0;
        for (int i = 0; i < n; ++i)
          for (int j = 0; j <= i; ++j) {
            changeSum += std::abs(change(i, j));
            matrixSum += std::abs(c.minimum.V(i, j));
          }
        // Mean of the old uncertainty and the relative size of this update: from 1.0, a ratio of
        // 0.2 gives 0.6, and the same ratio again gives 0.4.
        c.minimum.dcovar = 0.5 * (c.minimum.dcovar + (matrixSum > 0.0 ? changeSum / matrixSum : 1.0));
        // The BFGS term. As gvg is positive here, it cannot make V less positive-definite.
        if (delgam > gvg) {
          const Eigen::VectorXd u = delta / delgam - vg / gvg;
          c.minimum.V += 2.0 * gvg * (u * u.transpose());
        }
        // Removes rounding differences between the triangles; eval() completes the sum before V,
        // which transpose() still reads, is overwritten.
        c.minimum.V = 0.5 * (c.minimum.V + c.minimum.V.transpose()).eval();
        if (level >= 3) c.out.line(" RELATIVE CHANGE IN COV. MATRIX=%5.1f per cent", 100.0 * c.minimum.dcovar);
        forcedOnce = false;
        // Ten times stricter than the test applied when no improvement is found.
        if (edmValue < 0.1 * rhotol) {
          phase = Phase::kConverged;
          break;
        }
        // The tests run in order, so one pass can lift status 0 through 1 to 3 when dcovar is
        // below 0.05. An accurate matrix is downgraded only above 0.1, which keeps the status from
        // flickering between the two limits.
        if (c.minimum.covStatus == 0 && c.minimum.dcovar < 0.5) c.minimum.covStatus = 1;
        if (c.minimum.covStatus == 3 && c.minimum.dcovar > 0.1) c.minimum.covStatus = 1;
        if (c.minimum.covStatus == 1 && c.minimum.dcovar < 0.05) c.minimum.covStatus = 3;
        break;
      }

      case Phase::kNoImprovement:
        if (level >= 1) c.out.line(" MIGRAD FAILS TO FIND IMPROVEMENT");
        if (edmValue < rhotol) {
          phase = Phase::kConverged;
          break;
        }
        if (edmValue < std::abs(c.settings.epsma2 * c.minimum.amin)) {
          if (level >= 0) c.out.line(" MACHINE ACCURACY LIMITS FURTHER IMPROVEMENT.");
          phase = Phase::kConverged;
          break;
        }
        if (c.settings.strategy == 0) {
          // Raising the strategy also raises the cap on rounds, so the restart that follows is
          // allowed.
          c.settings.strategy = 1;
          if (level >= 1) c.out.line(" MIGRAD FAILS WITH STRATEGY=0.   WILL TRY WITH STRATEGY=1.");
        }
        phase = Phase::kRestart;
        break;

      case Phase::kRestart:
        phase = restarts > c.settings.strategy ? Phase::kFailed : Phase::kHesse;
        break;

      case Phase::kConverged:
        if (level >= 0) c.out.line(" MIGRAD MINIMIZATION HAS CONVERGED.");
        if (!c.insideMinos && (c.settings.strategy == 2 || (c.settings.strategy == 1 && c.minimum.covStatus < 3))) {
          if (level >= 0) c.out.line(" MIGRAD WILL VERIFY CONVERGENCE AND ERROR MATRIX.");
          runHesse(c);
          c.computeErrors();
          c.minimum.cfrom = "MIGRAD  ";
          forcedOnce = false;
          // The verified EDM decides: if it is too large, minimisation resumes with the new
          // matrix, as one more counted round.
          if (c.minimum.edm > rhotol) {
            phase = Phase::kSetup;
            break;
          }
        }
        if (c.minimum.covStatus == 0) c.minimum.edm = edmValue;
        c.minimum.cstatu = "CONVERGED ";
        c.minimum.minStatus = 1;
        converged = true;
        phase = Phase::kDone;
        break;

      case Phase::kFailed:
        if (level >= 0) c.out.line(" MIGRAD TERMINATED WITHOUT CONVERGENCE.");
        // The call limit keeps its own status text, while other failures, including a matrix that
        // is not positive-definite, end as FAILED.
        if (c.minimum.cstatu != "CALL LIMIT") c.minimum.cstatu = "FAILED    ";
        if (c.minimum.covStatus == 3) c.minimum.covStatus = 1;
        c.minimum.minStatus = -1;
        phase = Phase::kDone;
        break;

      case Phase::kDone:
        break;
    }
  }

  c.minimum.cfrom = "MIGRAD  ";
  c.counters.nfcnfr = entryCalls;
  c.storeInternal(c.minimum.x);
  c.computeErrors();
  if (level >= 0) printState(c, kStepTable);
  if (level >= 1) printMatrixAndCorrelations(c);
  return converged;
}

}  // namespace kestor::minuit
