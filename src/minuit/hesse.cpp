// HESSE: the full matrix of second derivatives by finite differences, inverted into the error matrix.
#include <algorithm>
#include <cmath>

#include "minuit/minuit_core.h"

namespace kestor::minuit {

namespace {

struct HesseSettings {
  int cycles;
  double stepTolerance;
  double g2Tolerance;
};

HesseSettings hesseSettings(int strategy) {
  if (strategy <= 0) return {3, 0.5, 0.1};
  if (strategy == 1) return {5, 0.3, 0.05};
  return {7, 0.1, 0.02};
}

bool fail(Core& c, int level) {
  if (level >= 0) c.line("  MNHESS FAILS AND WILL RETURN DIAGONAL MATRIX. ");
  const int n = c.n();
  c.V = Eigen::MatrixXd::Zero(n, n);
  for (int i = 0; i < n; ++i) c.V(i, i) = 2.0 / (c.g2[i] > 0.0 ? c.g2[i] : 1.0);
  c.covStatus = 1;
  c.dcovar = 1.0;
  c.cstatu = "FAILED    ";
  return false;
}

}  // namespace

bool runHesse(Core& c) {
  const int n = c.n();
  const int level = c.printLevel - 2 * static_cast<int>(c.insideMinos);
  if (level >= 2) c.line("   START COVARIANCE MATRIX CALCULATION.");
  c.cfrom = "HESSE   ";
  c.nfcnfr = c.nfcn;
  c.cstatu = "OK        ";
  // The value at the current point is known after any minimisation; only a fresh point needs a call.
  if (c.amin == kUndefined) {
    if (level >= 1) c.line(" FIRST CALL TO USER FUNCTION AT NEW START POINT, WITH IFLAG=4.");
    c.storeInternal(c.x);
    c.amin = c.evaluate(c.x);
  }
  if (n == 0) return false;
  const HesseSettings s = hesseSettings(c.strategy);
  const double aimsag = std::sqrt(c.epsma2) * (std::abs(c.amin) + c.up);

  Eigen::MatrixXd h = Eigen::MatrixXd::Zero(n, n);
  Eigen::VectorXd plusValues(n);
  Eigen::VectorXd probe = c.x;
  for (int i = 0; i < n; ++i) {
    const double x0 = c.x[i];
    const double dmin = 8.0 * c.epsma2 * std::abs(x0);
    const bool bounded = c.ext(i).kind == kBounded;
    if (c.g2[i] == 0.0) {
      const double dxdi = std::abs(c.dExtDInt(i));
      const double wint = dxdi < 0.001 ? 0.01 : c.werr[i] / dxdi;
      c.g2[i] = c.up / (wint * wint);
    }
    double d = std::abs(c.gstep[i]);
    if (d <= 0.0) d = std::max(dmin, 1e-4);
    for (int cycle = 0; cycle < s.cycles; ++cycle) {
      double fPlus = 0.0, fMinus = 0.0, sag = 0.0;
      bool nonZero = false;
      for (int attempt = 0; attempt < 5; ++attempt) {
        probe[i] = x0 + d;
        fPlus = c.evaluate(probe);
        probe[i] = x0 - d;
        fMinus = c.evaluate(probe);
        probe[i] = x0;
        sag = 0.5 * (fPlus + fMinus - 2.0 * c.amin);
        if (sag != 0.0) {
          nonZero = true;
          break;
        }
        if (bounded) {
          if (d >= 0.5) break;
          d *= 10.0;
          if (d > 0.5) d = 0.51;
        } else {
          d *= 10.0;
        }
      }
      if (!nonZero) {
        char text[80];
        std::snprintf(text, sizeof text, "Second derivative zero for parameter%d", c.freeExt[i] + 1);
        c.warn("MNHESS", text);
        return fail(c, level);
      }
      const double before = c.g2[i];
      c.g2[i] = 2.0 * sag / (d * d);
      c.grd[i] = (fPlus - fMinus) / (2.0 * d);
      c.gstep[i] = std::copysign(d, c.gstep[i]);
      c.dirin[i] = d;
      plusValues[i] = fPlus;
      const double last = d;
      d = std::sqrt(2.0 * aimsag / std::abs(c.g2[i]));
      if (bounded) d = std::min(d, 0.5);
      d = std::max(d, dmin);
      if (std::abs((d - last) / d) < s.stepTolerance || std::abs((c.g2[i] - before) / c.g2[i]) < s.g2Tolerance)
        break;
      d = std::clamp(d, 0.1 * last, 102.0 * last);
    }
    h(i, i) = c.g2[i];
  }
  if (c.strategy > 0) refineGradient(c);
  c.covStatus = 3;
  c.dcovar = 0.0;
  for (int i = 1; i < n; ++i) {
    for (int j = 0; j < i; ++j) {
      probe[i] = c.x[i] + c.dirin[i];
      probe[j] = c.x[j] + c.dirin[j];
      const double f = c.evaluate(probe);
      probe[i] = c.x[i];
      probe[j] = c.x[j];
      h(i, j) = h(j, i) = (f + c.amin - plusValues[i] - plusValues[j]) / (c.dirin[i] * c.dirin[j]);
    }
  }
  const bool forced = makePositiveDefinite(c, h);
  Eigen::MatrixXd p = h;
  if (!invertSymmetric(p)) {
    c.warn("MNHESS", "Matrix inversion fails.");
    return fail(c, level);
  }
  c.V = 2.0 * p;
  c.edm = c.grd.dot(p * c.grd);
  if (!forced && c.printLevel >= 1 && !c.insideMinos) c.line(" COVARIANCE MATRIX CALCULATED SUCCESSFULLY");
  return true;
}

}  // namespace kestor::minuit
