// What the minimiser holds after the commands of a member: every parameter with its errors and
// limits, the covariance matrix of the free parameters, the minimum and the call count.
#pragma once

#include <string>
#include <vector>

class TMinuit;

namespace kestor {

struct ParameterResult {
  int number = 0;  // 1-based, as the report numbers it
  std::string name;
  double value = 0.0;
  double error = 0.0;  // parabolic
  bool hasLimits = false;
  double lower = 0.0;
  double upper = 0.0;
  bool fixed = false;    // fixed or constant: not a free parameter of the fit
  bool atLimit = false;  // the minimiser's own test, see endsAtLimit
  bool hasMinos = false;
  double minosLower = 0.0;  // <= 0
  double minosUpper = 0.0;  // >= 0
  int freeIndex = -1;       // position among the free parameters (internal order), -1 if fixed
};

struct MinimiserResult {
  std::vector<ParameterResult> parameters;
  std::vector<int> freeParameters;  // parameter index (0-based) of each free parameter, internal order
  std::vector<double> covariance;   // free x free, row-major, internal order, external units
  double fcn = 0.0;
  double edm = 0.0;
  int calls = 0;
  int covarianceStatus = 0;  // 0 none, 1 approximate, 2 forced positive-definite, 3 accurate

  // Covariance of parameters a and b (0-based indexes); 0 when either is not free.
  double covarianceOf(int a, int b) const;
};

// A bounded parameter is at a limit when the sine transformation of its internal value has no
// slope left: |cos(internal)| < 0.001, the test MINUIT prints "AT LIMIT" on.
bool endsAtLimit(double value, double lower, double upper);

// Parameters 0 .. parameterCount-1.
MinimiserResult readMinimiserResult(const TMinuit& minuit, int parameterCount);

// The correlation matrix of the free parameters in internal order, from the covariance.
std::vector<std::vector<double>> correlationMatrix(const MinimiserResult& result);

}  // namespace kestor
