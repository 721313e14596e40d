// Threads never change a fit: MIGRAD, HESSE and MINOS with 8 threads print and return exactly what one
// thread does, on the reference problems, on problems with many parameters and when MINOS finds a new minimum.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "minuit/minuit_core.h"
#include "minuit_problems.h"

namespace kestor::test {
namespace {

// A coupled, non-quadratic bowl in all parameters the objective is given.
void manyParameters(int&, double*, double& f, double* p, int) {
  f = 0.0;
  const int n = static_cast<int>(p[0]);  // parameter 1 is a constant holding the count
  for (int i = 1; i <= n; ++i) {
    const double d = p[i] - std::sin(i);
    f += d * d / (1.0 + 0.1 * i) + 0.05 * p[i] * p[i] * p[i] * p[i];
    if (i < n) f += 0.3 * (p[i] - p[i + 1]) * (p[i] - p[i + 1]);
  }
}

Problem manyParameterProblem(int n) {
  Problem p{std::string("many").append(std::to_string(n)), manyParameters, {{"count", double(n), 0.0}}};
  for (int i = 1; i <= n; ++i) p.parameters.push_back({std::string("p").append(std::to_string(i)), 0.0, 0.1});
  return p;
}

// Two wells: MIGRAD settles in the upper one at x = 1; MINOS on x walks over the barrier into the lower one.
void twoWells(int&, double*, double& f, double* p, int) {
  const double x = p[1];
  f = p[0] * p[0] + 0.5 * (x * x - 1.0) * (x * x - 1.0) + 0.2 * x + (p[2] - 0.5 * x) * (p[2] - 0.5 * x);
}

struct Outcome {
  std::string printout;
  std::vector<double> values, errors, minosPlus, minosMinus, covariance;
  double fmin = 0.0, edm = 0.0;
  int calls = 0, istat = 0;
  std::vector<int> status;
};

Outcome fit(const Problem& problem, int threads, int level, const std::vector<std::string>& commands) {
  PrintCapture capture;
  TMinuit minuit;
  minuit.SetPrintStream(capture.stream());
  defineProblem(minuit, problem);
  minuit.SetConcurrentFCN(problem.fcn);
  minuit.SetThreads(threads);
  if (level != 1) minuit.Command(("SET PRINT " + std::to_string(level)).c_str());
  Outcome o;
  for (const std::string& c : commands) o.status.push_back(minuit.Command(c.c_str()));
  o.printout = capture.text();
  const int n = static_cast<int>(problem.parameters.size());
  for (int k = 0; k < n; ++k) {
    double value, error, plus, minus, parabolic, gcc;
    minuit.GetParameter(k, value, error);
    minuit.mnerrs(k, plus, minus, parabolic, gcc);
    o.values.push_back(value);
    o.errors.push_back(error);
    o.minosPlus.push_back(plus);
    o.minosMinus.push_back(minus);
  }
  const int free = minuit.GetNumFreePars();
  o.covariance.assign(static_cast<size_t>(free) * free, 0.0);
  if (free > 0) minuit.mnemat(o.covariance.data(), free);
  double up;
  int npari, nparx;
  minuit.mnstat(o.fmin, o.edm, up, npari, nparx, o.istat);
  o.calls = minuit.GetNumCalls();
  return o;
}

// Exact equality throughout: the same bytes, the same doubles, the same call count.
void expectSame(const Outcome& one, const Outcome& many) {
  EXPECT_EQ(one.printout, many.printout);
  EXPECT_EQ(one.values, many.values);
  EXPECT_EQ(one.errors, many.errors);
  EXPECT_EQ(one.minosPlus, many.minosPlus);
  EXPECT_EQ(one.minosMinus, many.minosMinus);
  EXPECT_EQ(one.covariance, many.covariance);
  EXPECT_EQ(one.fmin, many.fmin);
  EXPECT_EQ(one.edm, many.edm);
  EXPECT_EQ(one.calls, many.calls);
  EXPECT_EQ(one.istat, many.istat);
  EXPECT_EQ(one.status, many.status);
}

const std::vector<std::string> kFullRun = {"MIGRAD", "HESSE", "MINOS"};

TEST(MinimiserThreads, ReferenceProblemsGiveTheOneThreadResultsWithEightThreads) {
  for (const Problem& problem : referenceProblems()) {
    for (int level : {1, 3}) {  // at level 3 MINOS prints its inner MIGRADs and runs one search at a time
      SCOPED_TRACE(problem.key + " level " + std::to_string(level));
      expectSame(fit(problem, 1, level, kFullRun), fit(problem, 8, level, kFullRun));
    }
  }
}

TEST(MinimiserThreads, OneThreadWithAConcurrentObjectiveIsTheSerialPath) {
  // The golden printouts are made without threads; a concurrent objective on one thread changes nothing.
  const Problem& p3 = problemByKey("P3");
  PrintCapture capture;
  TMinuit minuit;
  minuit.SetPrintStream(capture.stream());
  defineProblem(minuit, p3);
  for (const std::string& c : kFullRun) minuit.Command(c.c_str());
  EXPECT_EQ(capture.text(), fit(p3, 1, 1, kFullRun).printout);
}

TEST(MinimiserThreads, StrategiesAndCommandSequencesGiveTheSameResults) {
  const Problem& p5b = problemByKey("P5b");
  const std::vector<std::vector<std::string>> sessions = {
      {"SET STRATEGY 0", "MIGRAD", "MINOS"},
      {"SET STRATEGY 2", "MIGRAD", "HESSE", "MINOS 0 2 4 2"},
      {"MIGRAD", "MINOS 15"},  // searches that run out of calls
      {"MINIMIZE", "FIX 2", "MIGRAD", "RELEASE 2", "HESSE", "MINOS"},
      {"SET PRINT 2", "MIGRAD", "MINOS"},
  };
  for (const auto& session : sessions) {
    SCOPED_TRACE(session.front());
    expectSame(fit(p5b, 1, 1, session), fit(p5b, 8, 1, session));
  }
}

TEST(MinimiserThreads, ManyParametersGiveTheSameResults) {
  const Problem many = manyParameterProblem(20);
  const Outcome one = fit(many, 1, 1, kFullRun);
  EXPECT_EQ(one.status, (std::vector<int>{0, 0, 0}));
  expectSame(one, fit(many, 8, 1, kFullRun));
}

TEST(MinimiserThreads, NewMinimumInMinosContinuesAsOneThreadDoes) {
  const Problem wells{"wells", twoWells, {{"y", 0.3, 0.1}, {"x", 1.0, 0.1}, {"z", 0.4, 0.1}}};
  const Outcome one = fit(wells, 1, 1, kFullRun);
  ASSERT_NE(one.printout.find(" NEW MINIMUM FOUND.  GO BACK TO MINIMIZATION STEP."), std::string::npos);
  EXPECT_LT(one.values[1], 0.0);  // the lower well
  expectSame(one, fit(wells, 8, 1, kFullRun));
}

TEST(MinimiserThreads, HundredAndTwentyParametersFitWithMinuitsColumns) {
  const Problem many = manyParameterProblem(120);
  const std::vector<std::string> run = {"MIGRAD", "HESSE", "MINOS 0 2 61 121"};
  const Outcome one = fit(many, 1, 1, run);
  EXPECT_EQ(one.status, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(one.istat, 3);
  EXPECT_NE(one.printout.find(" EXTERNAL ERROR MATRIX.    NDIM= 121    NPAR=120    ERR DEF=1"), std::string::npos);
  // Three-digit external numbers keep the four-column number field of the parameter table.
  EXPECT_NE(one.printout.find("\n 121  p120    "), std::string::npos);
  for (int k : {1, 60, 120}) {
    EXPECT_GT(one.minosPlus[k], 0.0);
    EXPECT_LT(one.minosMinus[k], 0.0);
  }
  expectSame(one, fit(many, 8, 1, run));
}

}  // namespace
}  // namespace kestor::test

namespace kestor::minuit {
namespace {

// The two probes of a central difference run side by side; when both fail, the failure is the
// one at the first point, as when they run one after the other.
TEST(MinimiserThreads, APairOfProbesFailsAsTheFirstOneDoes) {
  Core core(10, 10);
  ASSERT_EQ(core.defineParameter(0, "x", 1.0, 0.1, 0.0, 0.0), 0);
  core.objective.concurrent = true;
  core.objective.tasks.setThreads(4);
  core.objective.fcn = [](int&, double*, double& f, double* par, int) {
    if (par[0] > 2.0) throw std::runtime_error(par[0] > 3.0 ? "at a" : "at b");
    f = par[0] * par[0];
  };
  Scratch scratch{std::vector<double>(10, 0.0), std::vector<double>(10, 0.0), 0};
  const Evaluator evaluate = core.evaluator();
  Eigen::VectorXd a(1), b(1);
  a << 1.5;
  b << 0.5;
  double fa = 0.0, fb = 0.0;
  evaluate.withBoth(scratch, a, b, fa, fb);
  EXPECT_EQ(fa, 2.25);
  EXPECT_EQ(fb, 0.25);
  EXPECT_EQ(scratch.calls, 2);
  a << 3.5;
  b << 2.5;
  for (int round = 0; round < 50; ++round) {
    try {
      evaluate.withBoth(scratch, a, b, fa, fb);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), "at a");
    }
  }
}

}  // namespace
}  // namespace kestor::minuit
