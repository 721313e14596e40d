// HESSE on an objective that sums blocks: the mixed derivatives of parameters of two different
// blocks are taken as zero, not computed; the matrix is the one computed in full, with fewer calls.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "minuit/TMinuit.h"

namespace {

// Parameter 0 is common; parameters 1 + 2b and 2 + 2b belong to block b of three.
void blocks(int&, double*, double& f, double* p, int) {
  f = 0.0;
  for (int b = 0; b < 3; ++b) {
    const double u = p[1 + 2 * b] - 1.0 - b, v = p[2 + 2 * b] + 0.5 * b;
    f += u * u * (2.0 + b) + v * v + 0.8 * u * v + 0.3 * (p[0] - 2.0) * u + std::pow(u, 4);
  }
  f += (p[0] - 2.0) * (p[0] - 2.0);
}

struct Hessian {
  std::vector<double> covariance;
  int calls = 0;
};

Hessian hesse(bool withBlocks) {
  TMinuit minuit;
  minuit.SetPrintLevel(-1);
  minuit.SetFCN(blocks);
  int flag = 0;
  const char* const names[] = {"p0", "p1", "p2", "p3", "p4", "p5", "p6"};
  for (int k = 0; k < 7; ++k) minuit.mnparm(k, names[k], 0.5, 0.1, 0, 0, flag);
  if (withBlocks) {
    for (int k = 1; k < 7; ++k) minuit.SetParameterBlock(k, (k - 1) / 2);
  }
  minuit.Command("MIGRAD");
  const int before = minuit.GetNumCalls();
  EXPECT_EQ(minuit.Command("HESSE"), 0);
  Hessian h;
  h.calls = minuit.GetNumCalls() - before;
  h.covariance.resize(49);
  minuit.mnemat(h.covariance.data(), 7);
  return h;
}

TEST(HesseBlocks, PairsOfDifferentBlocksAreNotProbedAndTheMatrixStaysTheSame) {
  const Hessian full = hesse(false);
  const Hessian sparse = hesse(true);
  // Three blocks of two: 3 x 4 pairs lie across blocks.
  EXPECT_EQ(full.calls - sparse.calls, 12);
  for (int i = 0; i < 49; ++i) {
    EXPECT_NEAR(sparse.covariance[i], full.covariance[i], 1e-7 * std::abs(full.covariance[i]) + 1e-12) << i;
  }
}

}  // namespace
