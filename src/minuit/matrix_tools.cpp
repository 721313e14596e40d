// Forcing a symmetric matrix positive-definite, symmetric inversion with unit-diagonal scaling, and the
// error matrix in external coordinates.
#include <algorithm>
#include <cmath>

#include "minuit/minuit_core.h"

namespace kestor::minuit {

// Returns true if it changed m. Repairs happen in two stages: a shift that makes the diagonal
// positive, then a stretch of the diagonal if the scaled matrix still has too small an eigenvalue.
// covStatus is only ever lowered, from 3 to 2.
bool makePositiveDefinite(Printout& out, const Settings& s, const ParameterTable& t, Minimum& state,
                          Eigen::MatrixXd& m) {
  const int n = static_cast<int>(m.rows());
  if (n == 0) return false;
  const double epspd = std::max(1.0e-6, s.epsma2);
  bool changed = false;
  const double dmin = m.diagonal().minCoeff();
  if (dmin <= 0.0) {
    for (int i = 0; i < n; ++i) {
      if (m(i, i) <= 0.0) {
        char text[80];
        std::snprintf(text, sizeof text, "Negative diagonal element %d in Error Matrix", t.freeExt[i] + 1);
        out.warn("MNPSDF", text);
      }
    }
    // Lifts the smallest diagonal element to 1 + epspd: a dmin of -2 gives dg = 3 + epspd.
    const double dg = 1.0 + epspd - dmin;
    char text[80];
    std::snprintf(text, sizeof text, "%g added to diagonal of error matrix", dg);
    out.warn("MNPSDF", text);
    m.diagonal().array() += dg;
    changed = true;
  }
  // Needs the positive diagonal secured above. Scaling to ones on the diagonal makes the
  // eigenvalue test independent of the parameters' units.
  Eigen::VectorXd scale = m.diagonal().array().sqrt().inverse();
  Eigen::MatrixXd p = scale.asDiagonal() * m * scale.asDiagonal();
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(p, Eigen::EigenvaluesOnly);
  const Eigen::VectorXd values = solver.eigenvalues();
  const double lmin = values.minCoeff();
  const double lmax = values.maxCoeff();
  if ((lmin <= 0.0 && out.warningsOn) || s.printLevel >= 2) printEigenvalues(out, values);
  if (lmin > epspd * std::max(std::abs(lmax), 1.0)) {
    if (changed && state.covStatus == 3) state.covStatus = 2;
    return changed;
  }
  // Stretching the diagonal by 1 + padd adds padd to every eigenvalue of the scaled matrix, so the
  // smallest becomes 0.001 * lmax: eigenvalues -0.1 and 2.1 give padd 0.1021 and a new minimum of
  // 0.0021.
  const double padd = 0.001 * lmax - lmin;
  m.diagonal() *= (1.0 + padd);
  state.cstatu = "NOT POSDEF";
  if (state.covStatus == 3) state.covStatus = 2;
  char text[120];
  std::snprintf(text, sizeof text, "MATRIX FORCED POS-DEF BY ADDING %f TO DIAGONAL.", padd);
  out.warn("MNPSDF", text);
  return true;
}

Eigen::MatrixXd externalCovariance(const Settings& s, const ParameterTable& t, const Minimum& m) {
  const int n = t.n();
  Eigen::MatrixXd e = Eigen::MatrixXd::Zero(n, n);
  // Without a matrix of matching size the result is all zeros.
  if (m.covStatus < 1 || m.V.rows() != n) return e;
  Eigen::VectorXd d(n);
  for (int i = 0; i < n; ++i) d[i] = t.dExtDInt(i, m.x[i]);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) e(i, j) = d[i] * m.V(i, j) * d[j] * s.up;
  return e;
}

// Inverts in place; on failure it returns false and leaves m as it was.
bool invertSymmetric(Eigen::MatrixXd& m) {
  const int n = static_cast<int>(m.rows());
  if (n == 0) return true;
  Eigen::VectorXd scale(n);
  for (int i = 0; i < n; ++i) {
    // Written negated so that NaN is rejected too.
    if (!(m(i, i) > 0.0)) return false;
    scale[i] = 1.0 / std::sqrt(m(i, i));
  }
  Eigen::MatrixXd p = scale.asDiagonal() * m * scale.asDiagonal();
  Eigen::FullPivLU<Eigen::MatrixXd> lu(p);
  if (!lu.isInvertible()) return false;
  Eigen::MatrixXd inv = lu.inverse();
  if (!inv.allFinite()) return false;
  inv = 0.5 * (inv + inv.transpose()).eval();
  // Applying the same scale again on both sides undoes the scaling, since the inverse of S m S is
  // S^-1 m^-1 S^-1.
  m = scale.asDiagonal() * inv * scale.asDiagonal();
  return true;
}

}  // namespace kestor::minuit
