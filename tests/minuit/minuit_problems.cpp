/*
 * Holds the fixed data sets and chi-square functions that the minimiser tests fit, and the helpers
 * that drive TMinuit over them. makeProblems pairs the objectives with start values, steps and
 * limits; referenceProblems builds that list once and problemByKey searches it.
 * runMigradHesseMinos hands a problem to defineProblem, then runs three commands on the same
 * minimiser, so that each starts from the state the previous one left. exactLinearSolution
 * bypasses the minimiser and solves P2 and P4 in closed form from the same data and sigmas.
 */
#include "minuit_problems.h"

#include <Eigen/Dense>

#include <cmath>
#include <stdexcept>

namespace kestor::test {

namespace {

const double kY2[10] = {1.2, 2.9, 7.1, 13.2, 20.8, 31.1, 43.0, 56.8, 73.2, 91.0};
const double kY3[20] = {1020, 849, 688, 560, 474, 396, 314, 260, 230, 189,
                        146,  129, 121, 93,  71,  73,  70,  48,  40,  50};
// round(5000 e^(-t/3) + 1500 e^(-t/10) + 30 + 0.3 t + 15 sin(1.3 t)), t = 0..79
const double kY5[80] = {6530, 4985, 3834, 2971, 2341, 1889, 1547, 1267, 1041, 880, 769, 675, 579, 494,
                        442,  412,  376,  325,  281,  263,  257,  237,  201,  175, 172, 175, 160, 132,
                        116,  122,  128,  115,  91,   82,   94,   101,  87,   66,  64,  78,  84,  69,
                        51,   54,   71,   74,   57,   43,   50,   67,   68,   50,  39,  50,  66,  63,
                        45,   38,   52,   66,   59,   41,   38,   55,   67,   57,  39,  41,  58,  67,
                        54,   39,   44,   62,   67,   52,   39,   48,   65,   67};

// The points i = 0..20 run from -1 to 1 in steps of 0.1.
double x4(int i) { return -1.0 + i / 10.0; }
// The scatter is 0.05 cos(7i), a fixed function of i, so the data are the same on every run.
double y4(int i) {
  const double x = x4(i);
  return 1 + 0.5 * x - 0.3 * x * x + 0.2 * x * x * x + 0.1 * std::pow(x, 4) - 0.05 * std::pow(x, 5) +
         0.05 * std::cos(7.0 * i);
}

void rosenbrock(int&, double*, double& f, double* p, int) {
  f = (1 - p[0]) * (1 - p[0]) + 100 * (p[1] - p[0] * p[0]) * (p[1] - p[0] * p[0]);
}

void quadratic(int&, double*, double& f, double* p, int) {
  f = 0.0;
  for (int i = 0; i < 10; ++i) {
    const double r = (kY2[i] - (p[0] + p[1] * i + p[2] * i * i)) / 0.5;
    f += r * r;
  }
}

// Each residual is divided by the square root of the count, taken as its standard deviation. This
// needs counts above zero; the smallest in kY3 is 40.
void exponential(int&, double*, double& f, double* p, int) {
  f = 0.0;
  for (int i = 0; i < 20; ++i) {
    const double r = (kY3[i] - (p[0] * std::exp(-i / p[1]) + p[2])) / std::sqrt(kY3[i]);
    f += r * r;
  }
}

void polynomial(int&, double*, double& f, double* p, int) {
  f = 0.0;
  for (int i = 0; i < 21; ++i) {
    double model = 0.0, power = 1.0;
    // power goes from x^k to x^(k+1) after each term, so it has to restart at 1 for every point.
    for (int k = 0; k < 6; ++k, power *= x4(i)) model += p[k] * power;
    const double r = (y4(i) - model) / 0.05;
    f += r * r;
  }
}

// The 15 sin(1.3 t) in kY5 has no counterpart in this model, so chi-square stays above zero even
// at the best fit.
void twoExponentials(int&, double*, double& f, double* p, int) {
  f = 0.0;
  for (int t = 0; t < 80; ++t) {
    const double model = p[0] * std::exp(-t / p[1]) + p[2] * std::exp(-t / p[3]) + p[4] + p[5] * t;
    const double r = (kY5[t] - model) / std::sqrt(kY5[t]);
    f += r * r;
  }
}

std::vector<Problem> makeProblems() {
  const std::vector<ParameterSpec> exp3 = {{"A", 800, 10}, {"tau", 3, 0.1}, {"B", 10, 1}};
  const std::vector<ParameterSpec> exp5 = {{"A1", 4000, 100}, {"tau1", 2, 0.1}, {"A2", 1000, 50},
                                           {"tau2", 8, 0.5},  {"B", 20, 2},     {"C", 0.1, 0.05}};
  std::vector<Problem> list;
  list.push_back({"P1", rosenbrock, {{"x", -1.2, 0.1}, {"y", 1.0, 0.1}}});
  list.push_back({"P2", quadratic, {{"a", 0, 0.1}, {"b", 0, 0.1}, {"c", 0, 0.1}}});
  list.push_back({"P3", exponential, exp3});
  list.push_back({"P3b", exponential, {{"A", 800, 10}, {"tau", 3, 0.1, 0.5, 10}, {"B", 10, 1, 0, 50}}});
  list.push_back({"P3c", exponential, {{"A", 800, 10}, {"tau", 3, 0.1}, {"B", 20, 1, 0, 0, true}}});
  std::vector<ParameterSpec> poly;
  for (int k = 0; k < 6; ++k) poly.push_back({std::string("a").append(std::to_string(k)), 0, 0.1});
  list.push_back({"P4", polynomial, poly});
  list.push_back({"P5", twoExponentials, exp5});
  // P5b keeps the starts and steps of P5 and adds limits around them: tau2, for example, starts at
  // 8 between 4 and 40.
  std::vector<ParameterSpec> exp5b = exp5;
  exp5b[1].lower = 0.5, exp5b[1].upper = 8;
  exp5b[3].lower = 4, exp5b[3].upper = 40;
  exp5b[4].lower = 0, exp5b[4].upper = 100;
  list.push_back({"P5b", twoExponentials, exp5b});
  return list;
}

}  // namespace

const std::vector<Problem>& referenceProblems() {
  static const std::vector<Problem> problems = makeProblems();
  return problems;
}

const Problem& problemByKey(const std::string& key) {
  for (const Problem& p : referenceProblems())
    if (p.key == key) return p;
  throw std::invalid_argument("no problem " + key);
}

void defineProblem(TMinuit& minuit, const Problem& problem) {
  minuit.SetFCN(problem.fcn);
  // Silences the definitions and the FIX command; the caller's level is put back at the end.
  const int old = minuit.SetPrintLevel(-1);
  int ierflg = 0;
  std::string fixes = "FIX";
  for (size_t k = 0; k < problem.parameters.size(); ++k) {
    const ParameterSpec& s = problem.parameters[k];
    minuit.mnparm(static_cast<int>(k), s.name, s.start, s.step, s.lower, s.upper, ierflg);
    // Commands number parameters from 1 but mnparm takes k from 0: in P3c, B has k = 2 and the
    // command becomes "FIX 3".
    if (s.fixed) fixes.append(" ").append(std::to_string(k + 1));
  }
  if (fixes != "FIX") minuit.Command(fixes.c_str());
  minuit.SetPrintLevel(old);
}

// Weighted least squares: with D the design matrix, the covariance is the inverse of D^T D and the
// solution is that inverse times D^T y. A key other than P2 selects P4.
LinearSolution exactLinearSolution(const std::string& key) {
  const bool p2 = key == "P2";
  const int points = p2 ? 10 : 21, terms = p2 ? 3 : 6;
  const double sigma = p2 ? 0.5 : 0.05;
  Eigen::MatrixXd design(points, terms);
  Eigen::VectorXd y(points);
  for (int i = 0; i < points; ++i) {
    const double x = p2 ? i : x4(i);
    // Data and design rows are both divided by sigma, so the normal matrix carries the weights,
    // its inverse needs no further factor, and the squared residual norm is chi-square itself.
    y[i] = (p2 ? kY2[i] : y4(i)) / sigma;
    for (int k = 0; k < terms; ++k) design(i, k) = std::pow(x, k) / sigma;
  }
  const Eigen::MatrixXd normal = design.transpose() * design;
  const Eigen::MatrixXd covariance = normal.inverse();
  const Eigen::VectorXd a = covariance * design.transpose() * y;
  LinearSolution s;
  s.values.assign(a.data(), a.data() + terms);
  s.covariance.assign(terms, std::vector<double>(terms));
  for (int i = 0; i < terms; ++i)
    for (int j = 0; j < terms; ++j) s.covariance[i][j] = covariance(i, j);
  s.chi2 = (y - design * a).squaredNorm();
  return s;
}

PrintCapture::PrintCapture() : file_(std::tmpfile()) {}
PrintCapture::~PrintCapture() {
  if (file_) std::fclose(file_);
}
// Returns all that was printed since construction, so a later call repeats the earlier text and
// adds to it.
std::string PrintCapture::text() const {
  std::fflush(file_);
  // The position equals the length only while the stream stands at its end. The fseek below puts
  // it back there after the read, which C also requires before the stream may be written again.
  const long end = std::ftell(file_);
  std::string out(static_cast<size_t>(end), '\0');
  std::rewind(file_);
  const size_t got = std::fread(out.data(), 1, out.size(), file_);
  out.resize(got);
  std::fseek(file_, 0, SEEK_END);
  return out;
}

FitSummary runMigradHesseMinos(const Problem& problem) {
  TMinuit minuit;
  minuit.SetPrintLevel(-1);
  defineProblem(minuit, problem);
  FitSummary s;
  const size_t n = problem.parameters.size();
  // Called between commands, because the next one replaces the values and errors held by the
  // minimiser.
  auto read = [&](std::vector<double>& values, std::vector<double>& errors) {
    values.resize(n);
    errors.resize(n);
    for (size_t k = 0; k < n; ++k) minuit.GetParameter(static_cast<int>(k), values[k], errors[k]);
  };
  // GetNumCalls is a running total, so the cost of one command is the difference across it.
  int calls = minuit.GetNumCalls();
  minuit.mncomd("MIGRAD", s.migradStatus);
  s.migradCalls = minuit.GetNumCalls() - calls;
  read(s.migradValues, s.migradErrors);
  calls = minuit.GetNumCalls();
  minuit.mncomd("HESSE", s.hesseStatus);
  s.hesseCalls = minuit.GetNumCalls() - calls;
  read(s.values, s.errors);
  calls = minuit.GetNumCalls();
  minuit.mncomd("MINOS", s.minosStatus);
  s.minosCalls = minuit.GetNumCalls() - calls;
  s.minosMinus.assign(n, 0.0);
  s.minosPlus.assign(n, 0.0);
  for (size_t k = 0; k < n; ++k) {
    double parabolic, gcc;
    // The positive error comes first in the argument list, the negative one second.
    minuit.mnerrs(static_cast<int>(k), s.minosPlus[k], s.minosMinus[k], parabolic, gcc);
  }
  double up;
  int npari, nparx;
  // Read after MINOS, so fmin, edm and istat describe the final state, including a lower minimum
  // if MINOS came upon one.
  minuit.mnstat(s.fmin, s.edm, up, npari, nparx, s.istat);
  return s;
}

}  // namespace kestor::test
