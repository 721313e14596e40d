// MIGRAD from many starts: the minimiser ends at the lowest minimum any start reached, with that
// start's state, and the same bits at any thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "minuit/TMinuit.h"

namespace {

// Two wells in x: the upper one at x near +1, the lower near -1; y is a plain bowl tied to x.
void twoWells(int&, double*, double& f, double* p, int) {
  const double x = p[0], y = p[1];
  f = 5.0 * (x * x - 1.0) * (x * x - 1.0) + 0.8 * x + (y - 0.5 * x) * (y - 0.5 * x);
}

void defineWells(TMinuit& minuit) {
  int ierflg = 0;
  minuit.mnparm(0, "x", 1.0, 0.1, 0.0, 0.0, ierflg);
  minuit.mnparm(1, "y", 0.0, 0.1, 0.0, 0.0, ierflg);
  minuit.SetPrintLevel(-1);
}

struct Outcome {
  std::vector<TMinuit::StartResult> starts;
  double fmin = 0.0, edm = 0.0, x = 0.0, y = 0.0, xError = 0.0;
  int calls = 0;
};

Outcome multistart(int threads, const std::vector<std::vector<double>>& starts,
               TMinuit::FcnFunction fcn = twoWells) {
  TMinuit minuit;
  defineWells(minuit);
  minuit.SetConcurrentFCN(std::move(fcn));
  minuit.SetThreads(threads);
  Outcome run;
  run.starts = minuit.Multistart(starts);
  double errdef = 0;
  int npari = 0, nparx = 0, istat = 0;
  minuit.mnstat(run.fmin, run.edm, errdef, npari, nparx, istat);
  minuit.GetParameter(0, run.x, run.xError);
  double yError = 0;
  minuit.GetParameter(1, run.y, yError);
  run.calls = minuit.GetNumCalls();
  return run;
}

const std::vector<std::vector<double>> wellStarts{{1.0, 0.0}, {1.2, 1.0}, {-1.5, 0.0}, {0.9, -2.0}};

TEST(Multistart, EndsAtTheLowestMinimumWithItsState) {
  const Outcome run = multistart(1, wellStarts);
  ASSERT_EQ(run.starts.size(), wellStarts.size());
  double lowest = run.starts[0].fmin;
  for (const TMinuit::StartResult& s : run.starts) {
    EXPECT_TRUE(s.converged);
    lowest = std::min(lowest, s.fmin);
  }
  // The first start stays in the upper well; the third reaches the lower one.
  EXPECT_GT(run.starts[0].values[0], 0.0);
  EXPECT_LT(run.starts[2].values[0], 0.0);
  EXPECT_EQ(run.fmin, lowest);
  EXPECT_EQ(run.fmin, run.starts[2].fmin);
  EXPECT_EQ(run.x, run.starts[2].values[0]);
  EXPECT_LT(run.edm, 1e-4);
  // Every start's calls are counted.
  int calls = 0;
  for (const TMinuit::StartResult& s : run.starts) calls += s.calls;
  EXPECT_EQ(run.calls, calls);
}

TEST(Multistart, HesseAfterItWorksAtTheChosenMinimum) {
  TMinuit minuit;
  defineWells(minuit);
  minuit.SetFCN(twoWells);
  minuit.Multistart(wellStarts);
  EXPECT_EQ(minuit.Command("HESSE"), 0);
  double fmin = 0, edm = 0, errdef = 0;
  int npari = 0, nparx = 0, istat = 0;
  minuit.mnstat(fmin, edm, errdef, npari, nparx, istat);
  EXPECT_EQ(istat, 3);
  double x = 0, error = 0;
  minuit.GetParameter(0, x, error);
  EXPECT_LT(x, 0.0);
  // The curvature of the lower well in x (y follows x): about 1/sqrt(second derivative / 2).
  EXPECT_GT(error, 0.05);
  EXPECT_LT(error, 0.5);
}

TEST(Multistart, AnyThreadCountGivesTheSameBits) {
  std::vector<std::vector<double>> starts;
  for (int i = 0; i < 12; ++i) starts.push_back({-2.0 + 0.37 * i, std::sin(i)});
  const Outcome one = multistart(1, starts);
  const Outcome many = multistart(6, starts);
  ASSERT_EQ(one.starts.size(), many.starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    EXPECT_EQ(one.starts[i].fmin, many.starts[i].fmin) << i;
    EXPECT_EQ(one.starts[i].values, many.starts[i].values) << i;
    EXPECT_EQ(one.starts[i].calls, many.starts[i].calls) << i;
  }
  EXPECT_EQ(one.fmin, many.fmin);
  EXPECT_EQ(one.x, many.x);
  EXPECT_EQ(one.calls, many.calls);
}

TEST(Multistart, AStartWhoseObjectiveThrowsIsMarkedAndTheOthersStand) {
  // The objective refuses the region x < -1.2, where the third start begins.
  const auto refusing = [](int& n, double* g, double& f, double* p, int flag) {
    if (p[0] < -1.2) throw std::runtime_error("outside the model's domain");
    twoWells(n, g, f, p, flag);
  };
  const Outcome run = multistart(1, wellStarts, refusing);
  EXPECT_TRUE(run.starts[2].failed);
  EXPECT_FALSE(run.starts[0].failed);
  EXPECT_EQ(run.fmin, std::min({run.starts[0].fmin, run.starts[1].fmin, run.starts[3].fmin}));
}

TEST(RefreshMinimum, TheNewObjectivesValueBecomesTheReference) {
  double scale = 1.0;
  TMinuit minuit;
  defineWells(minuit);
  minuit.SetFCN([&scale](int& n, double* g, double& f, double* p, int flag) {
    twoWells(n, g, f, p, flag);
    f *= scale;
  });
  EXPECT_EQ(minuit.Command("MIGRAD"), 0);
  double fmin = 0, edm = 0, errdef = 0;
  int npari = 0, nparx = 0, istat = 0;
  minuit.mnstat(fmin, edm, errdef, npari, nparx, istat);
  scale = 3.0;
  const double refreshed = minuit.RefreshMinimum();
  EXPECT_DOUBLE_EQ(refreshed, 3.0 * fmin);
  // HESSE compares with the new function: the errors shrink by sqrt(3), not to nothing.
  double x = 0, before = 0, after = 0;
  minuit.GetParameter(0, x, before);
  EXPECT_EQ(minuit.Command("HESSE"), 0);
  minuit.GetParameter(0, x, after);
  EXPECT_NEAR(after, before / std::sqrt(3.0), 0.05 * after);
  EXPECT_EQ(minuit.Command("MIGRAD"), 0);
}

}  // namespace
