/*
 * Copies the minimiser's state into plain data once its commands have run; the other functions
 * work on that data alone. readMinimiserResult links parameter index and free index in both
 * directions, so that covarianceOf can go from a parameter to its matrix element, while
 * correlationMatrix stays in free order.
 */
#include "fit/minimiser_result.h"

#include <cmath>

#include "minuit/TMinuit.h"

namespace kestor {

double MinimiserResult::covarianceOf(int a, int b) const {
  // With 3 free parameters, free indexes 1 and 2 address element 1 * 3 + 2 = 5.
  const int i = parameters[static_cast<std::size_t>(a)].freeIndex;
  const int j = parameters[static_cast<std::size_t>(b)].freeIndex;
  if (i < 0 || j < 0) return 0.0;
  const std::size_t n = freeParameters.size();
  return covariance[static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j)];
}

bool endsAtLimit(double value, double lower, double upper) {
  if (!(upper > lower)) return false;
  // With limits 0 and 10, the value 9.999999 gives a sine of 0.9999998 and a cos^2 of about 4e-7,
  // so it is at the limit; 9.99999 gives about 4e-6 and is not.
  const double sine = 2.0 * (value - lower) / (upper - lower) - 1.0;
  // cos^2 = 1 - sin^2 < 1e-6
  return 1.0 - sine * sine < 1e-6;
}

MinimiserResult readMinimiserResult(const TMinuit& minuit, int parameterCount) {
  MinimiserResult result;
  double errdef = 0.0;
  int free = 0, highest = 0;
  minuit.mnstat(result.fcn, result.edm, errdef, free, highest, result.covarianceStatus);
  result.calls = minuit.GetNumCalls();
  result.freeParameters.assign(static_cast<std::size_t>(free), -1);
  for (int k = 0; k < parameterCount; ++k) {
    ParameterResult p;
    p.number = k + 1;
    int internal = 0;
    minuit.mnpout(k, p.name, p.value, p.error, p.lower, p.upper, internal);
    p.hasLimits = p.upper > p.lower;
    // MINUIT numbers the free parameters from 1 and gives 0 for a constant one, hence the step
    // down to freeIndex.
    p.fixed = internal <= 0;
    if (!p.fixed) {
      p.freeIndex = internal - 1;
      if (p.freeIndex < free) result.freeParameters[static_cast<std::size_t>(p.freeIndex)] = k;
      p.atLimit = p.hasLimits && endsAtLimit(p.value, p.lower, p.upper);
      double eplus = 0, eminus = 0, eparab = 0, globcc = 0;
      minuit.mnerrs(k, eplus, eminus, eparab, globcc);
      // MINOS leaves both zero where it did not run.
      p.hasMinos = eplus != 0.0 || eminus != 0.0;
      p.minosLower = eminus;
      p.minosUpper = eplus;
    }
    result.parameters.push_back(p);
  }
  result.covariance.assign(static_cast<std::size_t>(free) * static_cast<std::size_t>(free), 0.0);
  if (free > 0) minuit.mnemat(result.covariance.data(), free);
  return result;
}

std::vector<std::vector<double>> correlationMatrix(const MinimiserResult& result) {
  const std::size_t n = result.freeParameters.size();
  std::vector<std::vector<double>> matrix(n, std::vector<double>(n, 0.0));
  auto at = [&](std::size_t i, std::size_t j) { return result.covariance[i * n + j]; };
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const double scale = std::sqrt(at(i, i) * at(j, j));
      // Variances 4 and 9 with covariance 3 give 3 / 6 = 0.5. A zero or negative product of
      // variances fails the test on scale, which yields 0 instead of a NaN or a division by zero.
      matrix[i][j] = i == j ? 1.0 : scale > 0.0 ? at(i, j) / scale : 0.0;
    }
  }
  return matrix;
}

}  // namespace kestor
