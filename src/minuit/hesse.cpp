// HESSE: the full matrix of second derivatives by finite differences, inverted into the error matrix.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "minuit/minuit_core.h"
#include "minuit/strategy.h"

namespace kestor::minuit {

namespace {

// One parameter's diagonal step iteration, worked on copies so that it can run beside the others; the
// state is updated from it in parameter order, as far as the first parameter whose derivative stays zero.
struct Diagonal {
  double g2, grd, gstep, dirin, fPlus;
  bool zero = false;  // the second derivative stayed zero
};

Diagonal diagonalOf(const Core& c, int i, const Strategy& s, double aimsag, Core::Scratch& scratch) {
  Diagonal r{c.minimum.g2[i], c.minimum.grd[i], c.minimum.gstep[i], c.minimum.dirin[i], 0.0};
  Eigen::VectorXd probe = c.minimum.x;
  const double x0 = c.minimum.x[i];
  const double dmin = 8.0 * c.settings.epsma2 * std::abs(x0);
  const bool bounded = c.ext(i).kind == kBounded;
  if (r.g2 == 0.0) {
    const double dxdi = std::abs(c.dExtDInt(i));
    const double wint = dxdi < 0.001 ? 0.01 : c.minimum.werr[i] / dxdi;
    r.g2 = c.settings.up / (wint * wint);
  }
  double d = std::abs(r.gstep);
  if (d <= 0.0) d = std::max(dmin, 1e-4);
  for (int cycle = 0; cycle < s.hesseCycles; ++cycle) {
    double fPlus = 0.0, fMinus = 0.0, sag = 0.0;
    bool nonZero = false;
    for (int attempt = 0; attempt < 5; ++attempt) {
      probe[i] = x0 + d;
      fPlus = c.evaluateWith(scratch, probe);
      probe[i] = x0 - d;
      fMinus = c.evaluateWith(scratch, probe);
      probe[i] = x0;
      sag = 0.5 * (fPlus + fMinus - 2.0 * c.minimum.amin);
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
      r.zero = true;
      return r;
    }
    const double before = r.g2;
    r.g2 = 2.0 * sag / (d * d);
    r.grd = (fPlus - fMinus) / (2.0 * d);
    r.gstep = std::copysign(d, r.gstep);
    r.dirin = d;
    r.fPlus = fPlus;
    const double last = d;
    d = std::sqrt(2.0 * aimsag / std::abs(r.g2));
    if (bounded) d = std::min(d, 0.5);
    d = std::max(d, dmin);
    if (std::abs((d - last) / d) < s.hesseStepTolerance || std::abs((r.g2 - before) / r.g2) < s.hesseG2Tolerance) break;
    d = std::clamp(d, 0.1 * last, 102.0 * last);
  }
  return r;
}

bool fail(Core& c, int level) {
  if (level >= 0) c.line("  MNHESS FAILS AND WILL RETURN DIAGONAL MATRIX. ");
  const int n = c.n();
  c.minimum.V = Eigen::MatrixXd::Zero(n, n);
  for (int i = 0; i < n; ++i) c.minimum.V(i, i) = 2.0 / (c.minimum.g2[i] > 0.0 ? c.minimum.g2[i] : 1.0);
  c.minimum.covStatus = 1;
  c.minimum.dcovar = 1.0;
  c.minimum.cstatu = "FAILED    ";
  return false;
}

}  // namespace

bool runHesse(Core& c) {
  const int n = c.n();
  const int level = c.settings.printLevel - 2 * static_cast<int>(c.insideMinos);
  if (level >= 2) c.line("   START COVARIANCE MATRIX CALCULATION.");
  c.minimum.cfrom = "HESSE   ";
  c.counters.nfcnfr = c.counters.nfcn;
  c.minimum.cstatu = "OK        ";
  // The value at the current point is known after any minimisation; only a fresh point needs a call.
  if (c.minimum.amin == kUndefined) {
    if (level >= 1) c.line(" FIRST CALL TO USER FUNCTION AT NEW START POINT, WITH IFLAG=4.");
    c.storeInternal(c.minimum.x);
    c.minimum.amin = c.evaluate(c.minimum.x);
  }
  if (n == 0) return false;
  const Strategy s = strategyFor(c.settings.strategy);
  const double aimsag = std::sqrt(c.settings.epsma2) * (std::abs(c.minimum.amin) + c.settings.up);

  // Diagonal: every parameter's iteration side by side, taken over in order. Calls that parameters after a
  // failing one made are not counted: one after another they are never made.
  std::vector<Diagonal> diagonal(n);
  std::vector<int> diagonalCalls(n, 0);
  const int callsBefore = c.counters.nfcn;
  bool failed = false;  // only read when the parameters run one after another
  c.forEachProbe(n, [&](int i, Core::Scratch& scratch) {
    if (failed) return;
    const int before = scratch.calls;
    diagonal[i] = diagonalOf(c, i, s, aimsag, scratch);
    diagonalCalls[i] = scratch.calls - before;
    if (!c.parallel()) failed = diagonal[i].zero;
  });
  c.counters.nfcn = callsBefore;
  Eigen::MatrixXd h = Eigen::MatrixXd::Zero(n, n);
  Eigen::VectorXd plusValues(n);
  for (int i = 0; i < n; ++i) {
    const Diagonal& r = diagonal[i];
    c.counters.nfcn += diagonalCalls[i];
    c.minimum.g2[i] = r.g2;
    c.minimum.grd[i] = r.grd;
    c.minimum.gstep[i] = r.gstep;
    c.minimum.dirin[i] = r.dirin;
    if (r.zero) {
      char text[80];
      std::snprintf(text, sizeof text, "Second derivative zero for parameter%d", c.table.freeExt[i] + 1);
      c.warn("MNHESS", text);
      return fail(c, level);
    }
    plusValues[i] = r.fPlus;
    h(i, i) = r.g2;
  }
  if (c.settings.strategy > 0) refineGradient(c);
  c.minimum.covStatus = 3;
  c.minimum.dcovar = 0.0;
  // Off-diagonal: one call per pair (i, j), j < i, each independent of the others.
  std::vector<std::pair<int, int>> pairs;
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) pairs.emplace_back(i, j);
  c.forEachProbe(static_cast<int>(pairs.size()), [&](int k, Core::Scratch& scratch) {
    const auto [i, j] = pairs[k];
    Eigen::VectorXd probe = c.minimum.x;
    probe[i] += c.minimum.dirin[i];
    probe[j] += c.minimum.dirin[j];
    const double f = c.evaluateWith(scratch, probe);
    h(i, j) = h(j, i) =
        (f + c.minimum.amin - plusValues[i] - plusValues[j]) / (c.minimum.dirin[i] * c.minimum.dirin[j]);
  });
  const bool forced = makePositiveDefinite(c, h);
  Eigen::MatrixXd p = h;
  if (!invertSymmetric(p)) {
    c.warn("MNHESS", "Matrix inversion fails.");
    return fail(c, level);
  }
  c.minimum.V = 2.0 * p;
  c.minimum.edm = c.minimum.grd.dot(p * c.minimum.grd);
  if (!forced && c.settings.printLevel >= 1 && !c.insideMinos) c.line(" COVARIANCE MATRIX CALCULATED SUCCESSFULLY");
  return true;
}

}  // namespace kestor::minuit
