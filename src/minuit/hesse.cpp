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

Diagonal diagonalOf(const Evaluator& evaluate, const Settings& set, const Minimum& m, int i, const Strategy& s,
                    double aimsag, Scratch& scratch) {
  Diagonal r{m.g2[i], m.grd[i], m.gstep[i], m.dirin[i], 0.0};
  Eigen::VectorXd probe = m.x;
  const double x0 = m.x[i];
  const double dmin = 8.0 * set.epsma2 * std::abs(x0);
  const bool bounded = evaluate.table().ext(i).kind == kBounded;
  if (r.g2 == 0.0) {
    const double dxdi = std::abs(evaluate.table().dExtDInt(i, x0));
    const double wint = dxdi < 0.001 ? 0.01 : m.werr[i] / dxdi;
    r.g2 = set.up / (wint * wint);
  }
  double d = std::abs(r.gstep);
  if (d <= 0.0) d = std::max(dmin, 1e-4);
  for (int cycle = 0; cycle < s.hesseCycles; ++cycle) {
    double fPlus = 0.0, fMinus = 0.0, sag = 0.0;
    bool nonZero = false;
    for (int attempt = 0; attempt < 5; ++attempt) {
      probe[i] = x0 + d;
      fPlus = evaluate.with(scratch, probe);
      probe[i] = x0 - d;
      fMinus = evaluate.with(scratch, probe);
      probe[i] = x0;
      sag = 0.5 * (fPlus + fMinus - 2.0 * m.amin);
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

bool fail(Printout& out, Minimum& m, int level) {
  if (level >= 0) out.line("  MNHESS FAILS AND WILL RETURN DIAGONAL MATRIX. ");
  const int n = static_cast<int>(m.x.size());
  m.V = Eigen::MatrixXd::Zero(n, n);
  for (int i = 0; i < n; ++i) m.V(i, i) = 2.0 / (m.g2[i] > 0.0 ? m.g2[i] : 1.0);
  m.covStatus = 1;
  m.dcovar = 1.0;
  m.cstatu = "FAILED    ";
  return false;
}

// The matrix at the current point, whose function value is known; `announce` prints the success line.
bool hesseAt(Evaluator evaluate, Printout& out, const Settings& set, Minimum& m, int level, bool announce) {
  const int n = evaluate.table().n();
  if (n == 0) return false;
  const Strategy s = strategyFor(set.strategy);
  const double aimsag = std::sqrt(set.epsma2) * (std::abs(m.amin) + set.up);

  // Diagonal: every parameter's iteration side by side, taken over in order. Calls that parameters after a
  // failing one made are not counted: one after another they are never made.
  std::vector<Diagonal> diagonal(n);
  std::vector<int> diagonalCalls(n, 0);
  const int callsBefore = evaluate.nfcn();
  bool failed = false;  // only read when the parameters run one after another
  evaluate.forEachProbe(n, [&](int i, Scratch& scratch) {
    if (failed) return;
    const int before = scratch.calls;
    diagonal[i] = diagonalOf(evaluate, set, m, i, s, aimsag, scratch);
    diagonalCalls[i] = scratch.calls - before;
    if (!evaluate.parallel()) failed = diagonal[i].zero;
  });
  evaluate.nfcn() = callsBefore;
  Eigen::MatrixXd h = Eigen::MatrixXd::Zero(n, n);
  Eigen::VectorXd plusValues(n);
  for (int i = 0; i < n; ++i) {
    const Diagonal& r = diagonal[i];
    evaluate.nfcn() += diagonalCalls[i];
    m.g2[i] = r.g2;
    m.grd[i] = r.grd;
    m.gstep[i] = r.gstep;
    m.dirin[i] = r.dirin;
    if (r.zero) {
      char text[80];
      std::snprintf(text, sizeof text, "Second derivative zero for parameter%d", evaluate.table().freeExt[i] + 1);
      out.warn("MNHESS", text);
      return fail(out, m, level);
    }
    plusValues[i] = r.fPlus;
    h(i, i) = r.g2;
  }
  if (set.strategy > 0) refineGradient(evaluate, set, m);
  m.covStatus = 3;
  m.dcovar = 0.0;
  // Off-diagonal: one call per pair (i, j), j < i, each independent of the others; a pair of
  // parameters of two different blocks of the objective has a mixed derivative of zero.
  std::vector<std::pair<int, int>> pairs;
  const ParameterTable& table = evaluate.table();
  for (int i = 1; i < n; ++i) {
    const int blockI = table.ext(i).block;
    for (int j = 0; j < i; ++j) {
      const int blockJ = table.ext(j).block;
      if (blockI >= 0 && blockJ >= 0 && blockI != blockJ) continue;
      pairs.emplace_back(i, j);
    }
  }
  evaluate.forEachProbe(static_cast<int>(pairs.size()), [&](int k, Scratch& scratch) {
    const auto [i, j] = pairs[k];
    Eigen::VectorXd probe = m.x;
    probe[i] += m.dirin[i];
    probe[j] += m.dirin[j];
    const double f = evaluate.with(scratch, probe);
    h(i, j) = h(j, i) = (f + m.amin - plusValues[i] - plusValues[j]) / (m.dirin[i] * m.dirin[j]);
  });
  const bool forced = makePositiveDefinite(out, set, evaluate.table(), m, h);
  Eigen::MatrixXd p = h;
  if (!invertSymmetric(p)) {
    out.warn("MNHESS", "Matrix inversion fails.");
    return fail(out, m, level);
  }
  m.V = 2.0 * p;
  m.edm = m.grd.dot(p * m.grd);
  if (!forced && announce) out.line(" COVARIANCE MATRIX CALCULATED SUCCESSFULLY");
  return true;
}

}  // namespace

bool runHesse(Core& c) {
  const int level = c.settings.printLevel - 2 * static_cast<int>(c.insideMinos);
  if (level >= 2) c.out.line("   START COVARIANCE MATRIX CALCULATION.");
  c.minimum.cfrom = "HESSE   ";
  c.counters.nfcnfr = c.counters.nfcn;
  c.minimum.cstatu = "OK        ";
  // The value at the current point is known after any minimisation; only a fresh point needs a call.
  if (c.minimum.amin == kUndefined) {
    if (level >= 1) c.out.line(" FIRST CALL TO USER FUNCTION AT NEW START POINT, WITH IFLAG=4.");
    c.storeInternal(c.minimum.x);
    c.minimum.amin = c.evaluator()(c.minimum.x);
  }
  return hesseAt(c.evaluator(), c.out, c.settings, c.minimum, level, c.settings.printLevel >= 1 && !c.insideMinos);
}

}  // namespace kestor::minuit
