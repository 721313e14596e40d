// Numerical first and second derivatives along each internal coordinate. Each coordinate's step iteration
// reads only the current point, so the coordinates may run side by side.
#include <algorithm>
#include <cmath>
#include <vector>

#include "minuit/minuit_core.h"
#include "minuit/strategy.h"

namespace kestor::minuit {

// Fills the gradient of the current minimum, in internal coordinates, either from the user's own
// derivatives or from central differences. Both numerical routes start from the stored grd, g2 and
// gstep of a coordinate and need amin to be the value at m.x. Results are gathered per coordinate
// and copied into the state only after the probing pass. The user route replaces grd alone,
// turning external derivatives into internal ones by the chain rule.
void userGradientAt(Evaluator evaluate, const Eigen::VectorXd& xi, Minimum& m) {
  evaluate(xi, 2);
  const std::vector<double>& gin = evaluate.lastGradient();
  const ParameterTable& t = evaluate.table();
  for (int i = 0; i < t.n(); ++i) m.grd[i] = gin[t.freeExt[i]] * t.dExtDInt(i, m.x[i]);
}

namespace {

// One coordinate's derivatives, computed from a read-only state so that coordinates can run side by side;
// the caller stores them.
struct Derivatives {
  double grd, g2, gstep, dgrd;
};

Derivatives gradientAlong(const Evaluator& evaluate, const Settings& set, const Minimum& m, int i, const Strategy& s,
                          Scratch& scratch) {
  Derivatives r{m.grd[i], m.g2[i], m.gstep[i], m.dgrd[i]};
  // Scale of function change the step aims for: sqrt(dfmin / |g2|) gives large steps on flat
  // coordinates, small ones on curved ones. epspri keeps that division finite when g2 is zero.
  const double dfmin = 8.0 * set.epsma2 * (std::abs(m.amin) + set.up);
  const double verySmall = 8.0 * set.epsmac * set.epsmac;
  Eigen::VectorXd plus = m.x, minus = m.x;
  const double epspri = set.epsma2 + std::abs(r.grd * set.epsma2);
  const double x0 = m.x[i];
  double previousStep = 0.0;
  for (int cycle = 0; cycle < s.gradientCycles; ++cycle) {
    const double optimal = std::sqrt(dfmin / (std::abs(r.g2) + epspri));
    double step = std::max(optimal, std::abs(0.1 * r.gstep));
    // A negative gstep marks a coordinate whose step may not exceed 0.5; copysign below preserves
    // the mark for later calls.
    if (r.gstep < 0.0 && step > 0.5) step = 0.5;
    step = std::min(step, 10.0 * std::abs(r.gstep));
    // Applied last, so this floor wins over the tenfold growth cap: with gstep 0 the cap gives 0
    // and only the floor leaves a usable step.
    step = std::max(step, std::max(verySmall, 8.0 * std::abs(set.epsma2 * x0)));
    if (std::abs((step - previousStep) / step) < s.gradientStepTolerance) break;
    r.gstep = std::copysign(step, r.gstep);
    previousStep = step;
    plus[i] = x0 + step;
    minus[i] = x0 - step;
    double fPlus = 0.0, fMinus = 0.0;
    evaluate.withBoth(scratch, plus, minus, fPlus, fMinus);
    const double before = r.grd;
    r.grd = (fPlus - fMinus) / (2.0 * step);
    // For f = x*x at x0 = 1 with step 0.5, the values 2.25 and 0.25 give grd = 2 and, with amin =
    // 1, g2 = 2.
    r.g2 = (fPlus + fMinus - 2.0 * m.amin) / (step * step);
    if (std::abs(before - r.grd) / (std::abs(r.grd) + dfmin / step) < s.gradientTolerance) break;
  }
  return r;
}

Derivatives refinedAlong(const Evaluator& evaluate, const Settings& set, const Minimum& m, int i, int cycles,
                         Scratch& scratch) {
  Derivatives r{m.grd[i], m.g2[i], m.gstep[i], m.dgrd[i]};
  const double dfmin = 4.0 * set.epsma2 * (std::abs(m.amin) + set.up);
  Eigen::VectorXd plus = m.x, minus = m.x;
  const double x0 = m.x[i];
  const double dmin = 4.0 * set.epsma2 * std::abs(x0);
  const double epspri = set.epsma2 + std::abs(r.grd * set.epsma2);
  const double optimal = std::sqrt(dfmin / (std::abs(r.g2) + epspri));
  double d = std::min(0.2 * std::abs(r.gstep), optimal);
  d = std::max(d, dmin);
  // Reached when x0 and gstep are both zero, which would otherwise divide by zero below.
  if (d <= 0.0) d = std::max(optimal, 1e-8);
  double previousChange = 1.0e4;
  double uncertainty = 0.0;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    plus[i] = x0 + d;
    minus[i] = x0 - d;
    double fPlus = 0.0, fMinus = 0.0;
    evaluate.withBoth(scratch, plus, minus, fPlus, fMinus);
    const double old = r.grd;
    const double fresh = (fPlus - fMinus) / (2.0 * d);
    // Rounding error of the difference quotient; it grows as d shrinks, so smaller steps stop
    // paying off.
    const double noise = set.epsmac * (std::abs(fPlus) + std::abs(fMinus)) / d;
    uncertainty = std::max(noise, std::abs(old - fresh));
    if (fresh == 0.0) {
      r.grd = fresh;
      break;
    }
    const double change = std::abs((old - fresh) / fresh);
    // The estimate got worse, so the previous grd and gstep stay, while the uncertainty already
    // includes this rejected step.
    if (change > previousChange && cycle > 0) break;
    previousChange = change;
    r.grd = fresh;
    r.gstep = std::copysign(d, r.gstep);
    // Going from 2.0 to 2.05 is a change of about 0.024, which ends the iteration.
    if (change < 0.05 || std::abs(old - fresh) < noise || d < dmin) break;
    d *= 0.2;
  }
  r.dgrd = uncertainty;
  return r;
}

// Every coordinate through `along`, side by side when the objective allows it, then stored in order.
template <typename Along>
void updateDerivatives(Evaluator& evaluate, Minimum& m, Along along) {
  const int n = evaluate.table().n();
  std::vector<Derivatives> entries(n);
  // Each probe writes only its own entry, so no locking is needed here.
  evaluate.forEachProbe(n, [&](int i, Scratch& scratch) { entries[i] = along(i, scratch); });
  for (int i = 0; i < n; ++i) {
    m.grd[i] = entries[i].grd;
    m.g2[i] = entries[i].g2;
    m.gstep[i] = entries[i].gstep;
    m.dgrd[i] = entries[i].dgrd;
  }
}

}  // namespace

void computeGradient(Evaluator evaluate, const Settings& set, Minimum& m) {
  if (set.userGradient) {
    userGradientAt(evaluate, m.x, m);
    return;
  }
  const Strategy s = strategyFor(set.strategy);
  updateDerivatives(evaluate, m,
                    [&](int i, Scratch& scratch) { return gradientAlong(evaluate, set, m, i, s, scratch); });
}

// Leaves g2 as it was and sets dgrd, which computeGradient passes through unchanged.
void refineGradient(Evaluator evaluate, const Settings& set, Minimum& m) {
  if (set.userGradient) {
    userGradientAt(evaluate, m.x, m);
    return;
  }
  const int cycles = strategyFor(set.strategy).refineCycles;
  updateDerivatives(evaluate, m,
                    [&](int i, Scratch& scratch) { return refinedAlong(evaluate, set, m, i, cycles, scratch); });
}

}  // namespace kestor::minuit
