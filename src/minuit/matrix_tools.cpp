// Forcing a symmetric matrix positive-definite, and symmetric inversion with unit-diagonal scaling.
#include <algorithm>
#include <cmath>

#include "minuit/minuit_core.h"

namespace kestor::minuit {

bool makePositiveDefinite(Core& c, Eigen::MatrixXd& m) {
  const int n = static_cast<int>(m.rows());
  if (n == 0) return false;
  const double epspd = std::max(1.0e-6, c.settings.epsma2);
  bool changed = false;
  const double dmin = m.diagonal().minCoeff();
  if (dmin <= 0.0) {
    for (int i = 0; i < n; ++i) {
      if (m(i, i) <= 0.0) {
        char text[80];
        std::snprintf(text, sizeof text, "Negative diagonal element %d in Error Matrix", c.table.freeExt[i] + 1);
        c.warn("MNPSDF", text);
      }
    }
    const double dg = 1.0 + epspd - dmin;
    char text[80];
    std::snprintf(text, sizeof text, "%g added to diagonal of error matrix", dg);
    c.warn("MNPSDF", text);
    m.diagonal().array() += dg;
    changed = true;
  }
  Eigen::VectorXd scale = m.diagonal().array().sqrt().inverse();
  Eigen::MatrixXd p = scale.asDiagonal() * m * scale.asDiagonal();
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(p, Eigen::EigenvaluesOnly);
  const Eigen::VectorXd values = solver.eigenvalues();
  const double lmin = values.minCoeff();
  const double lmax = values.maxCoeff();
  if ((lmin <= 0.0 && c.settings.warningsOn) || c.settings.printLevel >= 2) printEigenvalues(c, values);
  if (lmin > epspd * std::max(std::abs(lmax), 1.0)) {
    if (changed && c.minimum.covStatus == 3) c.minimum.covStatus = 2;
    return changed;
  }
  const double padd = 0.001 * lmax - lmin;
  m.diagonal() *= (1.0 + padd);
  c.minimum.cstatu = "NOT POSDEF";
  if (c.minimum.covStatus == 3) c.minimum.covStatus = 2;
  char text[120];
  std::snprintf(text, sizeof text, "MATRIX FORCED POS-DEF BY ADDING %f TO DIAGONAL.", padd);
  c.warn("MNPSDF", text);
  return true;
}

bool invertSymmetric(Eigen::MatrixXd& m) {
  const int n = static_cast<int>(m.rows());
  if (n == 0) return true;
  Eigen::VectorXd scale(n);
  for (int i = 0; i < n; ++i) {
    if (!(m(i, i) > 0.0)) return false;
    scale[i] = 1.0 / std::sqrt(m(i, i));
  }
  Eigen::MatrixXd p = scale.asDiagonal() * m * scale.asDiagonal();
  Eigen::FullPivLU<Eigen::MatrixXd> lu(p);
  if (!lu.isInvertible()) return false;
  Eigen::MatrixXd inv = lu.inverse();
  if (!inv.allFinite()) return false;
  inv = 0.5 * (inv + inv.transpose()).eval();
  m = scale.asDiagonal() * inv * scale.asDiagonal();
  return true;
}

}  // namespace kestor::minuit
