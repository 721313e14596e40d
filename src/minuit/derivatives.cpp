// Numerical first and second derivatives along each internal coordinate. Each coordinate's step iteration
// reads only the current point and writes only its own entries, so the coordinates may run side by side.
#include <algorithm>
#include <cmath>

#include "minuit/minuit_core.h"
#include "minuit/strategy.h"

namespace kestor::minuit {

void userGradientAt(Core& c, const Eigen::VectorXd& xi) {
  c.evaluate(xi, 2);
  const std::vector<double>& gin = c.lastGradient();
  for (int i = 0; i < c.n(); ++i) c.minimum.grd[i] = gin[c.table.freeExt[i]] * c.dExtDInt(i);
}

void computeGradient(Core& c) {
  if (c.settings.userGradient) {
    userGradientAt(c, c.minimum.x);
    return;
  }
  const Strategy s = strategyFor(c.settings.strategy);
  const double dfmin = 8.0 * c.settings.epsma2 * (std::abs(c.minimum.amin) + c.settings.up);
  const double verySmall = 8.0 * c.settings.epsmac * c.settings.epsmac;
  c.forEachProbe(c.n(), [&](int i, Core::Scratch& scratch) {
    Eigen::VectorXd probe = c.minimum.x;
    const double epspri = c.settings.epsma2 + std::abs(c.minimum.grd[i] * c.settings.epsma2);
    const double x0 = c.minimum.x[i];
    double previousStep = 0.0;
    for (int cycle = 0; cycle < s.gradientCycles; ++cycle) {
      const double optimal = std::sqrt(dfmin / (std::abs(c.minimum.g2[i]) + epspri));
      double step = std::max(optimal, std::abs(0.1 * c.minimum.gstep[i]));
      if (c.minimum.gstep[i] < 0.0 && step > 0.5) step = 0.5;
      step = std::min(step, 10.0 * std::abs(c.minimum.gstep[i]));
      step = std::max(step, std::max(verySmall, 8.0 * std::abs(c.settings.epsma2 * x0)));
      if (std::abs((step - previousStep) / step) < s.gradientStepTolerance) break;
      c.minimum.gstep[i] = std::copysign(step, c.minimum.gstep[i]);
      previousStep = step;
      probe[i] = x0 + step;
      const double fPlus = c.evaluateWith(scratch, probe);
      probe[i] = x0 - step;
      const double fMinus = c.evaluateWith(scratch, probe);
      probe[i] = x0;
      const double before = c.minimum.grd[i];
      c.minimum.grd[i] = (fPlus - fMinus) / (2.0 * step);
      c.minimum.g2[i] = (fPlus + fMinus - 2.0 * c.minimum.amin) / (step * step);
      if (std::abs(before - c.minimum.grd[i]) / (std::abs(c.minimum.grd[i]) + dfmin / step) < s.gradientTolerance)
        break;
    }
  });
}

void refineGradient(Core& c) {
  if (c.settings.userGradient) {
    userGradientAt(c, c.minimum.x);
    return;
  }
  const int cycles = strategyFor(c.settings.strategy).refineCycles;
  const double dfmin = 4.0 * c.settings.epsma2 * (std::abs(c.minimum.amin) + c.settings.up);
  c.forEachProbe(c.n(), [&](int i, Core::Scratch& scratch) {
    Eigen::VectorXd probe = c.minimum.x;
    const double x0 = c.minimum.x[i];
    const double dmin = 4.0 * c.settings.epsma2 * std::abs(x0);
    const double epspri = c.settings.epsma2 + std::abs(c.minimum.grd[i] * c.settings.epsma2);
    const double optimal = std::sqrt(dfmin / (std::abs(c.minimum.g2[i]) + epspri));
    double d = std::min(0.2 * std::abs(c.minimum.gstep[i]), optimal);
    d = std::max(d, dmin);
    if (d <= 0.0) d = std::max(optimal, 1e-8);
    double previousChange = 1.0e4;
    double uncertainty = 0.0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
      probe[i] = x0 + d;
      const double fPlus = c.evaluateWith(scratch, probe);
      probe[i] = x0 - d;
      const double fMinus = c.evaluateWith(scratch, probe);
      probe[i] = x0;
      const double old = c.minimum.grd[i];
      const double fresh = (fPlus - fMinus) / (2.0 * d);
      const double noise = c.settings.epsmac * (std::abs(fPlus) + std::abs(fMinus)) / d;
      uncertainty = std::max(noise, std::abs(old - fresh));
      if (fresh == 0.0) {
        c.minimum.grd[i] = fresh;
        break;
      }
      const double change = std::abs((old - fresh) / fresh);
      if (change > previousChange && cycle > 0) break;
      previousChange = change;
      c.minimum.grd[i] = fresh;
      c.minimum.gstep[i] = std::copysign(d, c.minimum.gstep[i]);
      if (change < 0.05 || std::abs(old - fresh) < noise || d < dmin) break;
      d *= 0.2;
    }
    c.minimum.dgrd[i] = uncertainty;
  });
}

}  // namespace kestor::minuit
