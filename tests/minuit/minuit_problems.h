// Reference problems for the minimiser tests, the same as in tools/minuit_reference.py.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "minuit/TMinuit.h"

namespace kestor::test {

struct ParameterSpec {
  std::string name;
  double start, step, lower = 0.0, upper = 0.0;
  bool fixed = false;
};

struct Problem {
  std::string key;
  TMinuit::FcnType fcn;
  std::vector<ParameterSpec> parameters;
};

// P1 Rosenbrock, P2 quadratic least squares, P3 exponential + background (P3b bounded, P3c B fixed),
// P4 polynomial of degree 5 (6 parameters), P5 two exponentials + linear background (P5b bounded).
const std::vector<Problem>& referenceProblems();
const Problem& problemByKey(const std::string& key);

// Defines the problem's parameters quietly (print level -1) and fixes those marked fixed.
void defineProblem(TMinuit& minuit, const Problem& problem);

// Exact least-squares solution of P2 / P4 (values and covariance), from the normal equations.
struct LinearSolution {
  std::vector<double> values;
  std::vector<std::vector<double>> covariance;
  double chi2;
};
LinearSolution exactLinearSolution(const std::string& key);

// Collects what MINUIT prints, through SetPrintStream.
class PrintCapture {
 public:
  PrintCapture();
  ~PrintCapture();
  PrintCapture(const PrintCapture&) = delete;
  PrintCapture& operator=(const PrintCapture&) = delete;
  std::FILE* stream() const { return file_; }
  std::string text() const;

 private:
  std::FILE* file_;
};

// Results of MIGRAD, HESSE and MINOS in turn.
struct FitSummary {
  int migradStatus = -1, hesseStatus = -1, minosStatus = -1;
  int migradCalls = 0, hesseCalls = 0, minosCalls = 0;
  double fmin = 0.0, edm = 0.0;
  int istat = -1;
  std::vector<double> migradValues, migradErrors;
  std::vector<double> values, errors, minosMinus, minosPlus;
};
FitSummary runMigradHesseMinos(const Problem& problem);

}  // namespace kestor::test
