// The objective at many points side by side: the values of the points given, the fixed parameters
// at their values, each call counted, +infinity where the objective throws, at any thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "minuit/TMinuit.h"

namespace {

TEST(EvaluateAt, GivesTheObjectiveAtEveryPointAtAnyThreadCount) {
  const TMinuit::FcnFunction f = [](int&, double*, double& value, double* p, int) {
    if (p[0] < -5.0) throw std::runtime_error("outside");
    value = p[0] * p[0] + 10.0 * p[1] + 100.0 * p[2];
  };
  const std::vector<std::vector<double>> points{{1.0, 2.0}, {3.0, -1.0}, {-6.0, 0.0}, {0.5, 0.25}};
  std::vector<double> first;
  for (int threads : {1, 4}) {
    TMinuit minuit;
    minuit.SetPrintLevel(-1);
    minuit.SetConcurrentFCN(f);
    minuit.SetThreads(threads);
    int ierflg = 0;
    minuit.mnparm(0, "a", 0.0, 0.1, -10.0, 10.0, ierflg);
    minuit.mnparm(1, "fixed", 7.0, 0.0, 0.0, 0.0, ierflg);  // constant: not among the point's values
    minuit.mnparm(2, "b", 0.0, 0.1, 0.0, 0.0, ierflg);
    const int before = minuit.GetNumCalls();
    const std::vector<double> values = minuit.EvaluateAt(points);
    ASSERT_EQ(values.size(), points.size());
    EXPECT_EQ(values[0], 1.0 + 70.0 + 200.0);
    EXPECT_EQ(values[1], 9.0 + 70.0 - 100.0);
    EXPECT_TRUE(std::isinf(values[2]) && values[2] > 0);
    EXPECT_EQ(values[3], 0.25 + 70.0 + 25.0);
    EXPECT_EQ(minuit.GetNumCalls() - before, 4);
    if (first.empty()) first = values;
    EXPECT_EQ(values, first) << threads;
  }
}

}  // namespace
