// One-dimensional minimisation along a search direction with parabolic interpolation.
#include <algorithm>
#include <array>
#include <cmath>

#include "minuit/minuit_core.h"

namespace kestor::minuit {

namespace {

// Exact parabola y = c0 + c1 x + c2 x^2 through three points (centred for precision); c2 = 0 if degenerate.
void fitParabola(const std::array<double, 3>& xs, const std::array<double, 3>& ys, double& c0, double& c1,
                 double& c2) {
  // Example: points (0,1), (1,0), (2,1) have mean 1, giving q = 1, l = 0, k = 0, and after
  // shifting back 1 - 2x + x^2.
  const double mean = (xs[0] + xs[1] + xs[2]) / 3.0;
  const double a = xs[0] - mean, b = xs[1] - mean, d = xs[2] - mean;
  const double dab = a - b, dad = a - d, dbd = b - d;
  // Two equal abscissae would divide by zero; the caller sees c2 = 0 and takes a plain step
  // instead.
  if (dab == 0.0 || dad == 0.0 || dbd == 0.0) {
    c0 = ys[0];
    c1 = 0.0;
    c2 = 0.0;
    return;
  }
  // Newton divided differences in centred coordinates.
  const double f01 = (ys[0] - ys[1]) / dab;
  const double f12 = (ys[1] - ys[2]) / dbd;
  const double q = (f01 - f12) / dad;
  const double l = f01 - q * (a + b);
  const double k = ys[0] - l * a - q * a * a;
  // Back to the original variable.
  c2 = q;
  c1 = l - 2.0 * q * mean;
  c0 = k - l * mean + q * mean * mean;
}

}  // namespace

// Minimises f(start + lambda * step) over lambda and returns the best lambda tried with its value,
// never worse than fstart. The slope is the derivative at lambda 0. The start counts as one of the
// kMaxPoints points but costs no call.
LineResult lineSearch(Evaluator evaluate, const Settings& s, const Eigen::VectorXd& start, double fstart,
                      const Eigen::VectorXd& step, double slope, double toler) {
  constexpr int kMaxPoints = 12;
  double upperBound = 1000.0;
  double lowerBound = -100.0;
  double ratio = 0.0;
  for (int i = 0; i < start.size(); ++i) {
    if (step[i] == 0.0) continue;
    const double r = std::abs(start[i] / step[i]);
    // Zero doubles as "not set yet", so a coordinate at zero is displaced by the next moving one.
    if (ratio == 0.0 || r < ratio) ratio = r;
  }
  if (std::abs(ratio) < s.epsmac) ratio = s.epsmac;
  // Below this lambda, the coordinate that set the ratio moves by less than a fraction epsma2 of
  // its own size.
  const double lambdaMin = ratio * s.epsma2;

  Eigen::VectorXd probe(start.size());
  auto valueAt = [&](double lambda) {
    probe = start + lambda * step;
    return evaluate(probe);
  };

  double bestLambda = 0.0, bestF = fstart;
  int points = 1;
  double maxStep = 5.0;
  double tol = toler;

  double lastLambda = 1.0;
  double lastF = valueAt(1.0);
  ++points;
  if (lastF < bestF) {
    bestF = lastF;
    bestLambda = 1.0;
  }
  double prevLambda = 0.0, prevF = fstart;

  // Two-point phase: parabola from the start value, the known slope and the last point.
  while (true) {
    // Solves f = fstart + slope * lambda + curvature * lambda^2 / 2 for the curvature. With fstart
    // 1, slope -2 and value 0 at lambda 1, the curvature is 2 and the predicted minimum is again
    // 1, so the search ends there.
    const double curvature = 2.0 * (lastF - fstart - slope * lastLambda) / (lastLambda * lastLambda);
    double lambda = curvature != 0.0 ? -slope / curvature : 1.0;
    // Negative curvature on a downhill slope predicts a negative lambda; the negated test sends
    // that, and NaN, to the largest step.
    if (!(lambda >= 0.0)) lambda = maxStep;
    lambda = std::min(lambda, maxStep);
    lambda = std::max(lambda, tol);
    if (lambda < lambdaMin) return {bestLambda, bestF};
    // Can succeed only in the first pass, because later passes happen only while no point has
    // beaten the start.
    if (std::abs(lambda - 1.0) < tol && lastF < fstart) return {bestLambda, bestF};
    if (std::abs(lambda - 1.0) < tol) lambda = 1.0 + tol;
    if (points >= kMaxPoints) return {bestLambda, bestF};
    const double f = valueAt(lambda);
    ++points;
    if (f < bestF) {
      bestF = f;
      bestLambda = lambda;
    }
    prevLambda = lastLambda;
    prevF = lastF;
    lastLambda = lambda;
    lastF = f;
    if (bestF < fstart) break;
    // Still no better than the start, so the next lambda must be shorter than this one, and the
    // tolerance shrinks with it.
    tol = toler * lambda;
    upperBound = lambda - tol;
    maxStep = upperBound;
    if (maxStep < lambdaMin) return {bestLambda, bestF};
  }

  // Three-point phase.
  std::array<double, 3> xs{0.0, prevLambda, lastLambda};
  std::array<double, 3> ys{fstart, prevF, lastF};
  while (true) {
    maxStep = std::max(maxStep, 2.0 * std::abs(bestLambda));
    double c0, c1, c2;
    fitParabola(xs, ys, c0, c1, c2);
    double lambda;
    // Without a minimum in the parabola, move a full maxStep downhill from the best point, judged
    // by the parabola's slope there.
    if (c2 <= 0.0) {
      const double slopeAtBest = 2.0 * c2 * bestLambda + c1;
      lambda = slopeAtBest <= 0.0 ? bestLambda + maxStep : bestLambda - maxStep;
    } else {
      lambda = -c1 / (2.0 * c2);
      lambda = std::clamp(lambda, bestLambda - maxStep, bestLambda + maxStep);
    }
    if (!std::isfinite(lambda)) return {bestLambda, bestF};
    if (lambda > 0.0)
      lambda = std::min(lambda, upperBound);
    else
      lambda = std::max(lambda, lowerBound);
    const double tol9 = std::max(tol, std::abs(tol * lambda));
    // A prediction this close to a point already in the fit would add nothing and make the next
    // parabola nearly degenerate.
    for (double known : xs)
      if (std::abs(lambda - known) < tol9) return {bestLambda, bestF};
    double f = 0.0;
    while (true) {
      if (points >= kMaxPoints) return {bestLambda, bestF};
      f = valueAt(lambda);
      ++points;
      if (f < bestF) {
        bestF = f;
        bestLambda = lambda;
      }
      const double worst = std::max({ys[0], ys[1], ys[2]});
      if (f <= worst) break;
      // Worse than all three: bound the search on that side and move halfway back.
      if (lambda > bestLambda) upperBound = std::min(upperBound, lambda - tol);
      if (lambda < bestLambda) lowerBound = std::max(lowerBound, lambda + tol);
      // With the best at 1 and a failed trial at 5, the next trial is 3.
      lambda = 0.5 * (lambda + bestLambda);
      if (std::abs(lambda - bestLambda) < tol9) return {bestLambda, bestF};
    }
    int worstIndex = 0;
    for (int k = 1; k < 3; ++k)
      if (ys[k] > ys[worstIndex]) worstIndex = k;
    // The new value is no higher than the one it replaces, so the largest of the three never
    // rises.
    xs[worstIndex] = lambda;
    ys[worstIndex] = f;
    // A trial that did not become the best limits later steps on its side of the best point.
    if (bestLambda != lambda) {
      if (lambda > bestLambda) upperBound = std::min(upperBound, lambda - tol);
      if (lambda < bestLambda) lowerBound = std::max(lowerBound, lambda + tol);
    }
  }
}

}  // namespace kestor::minuit
