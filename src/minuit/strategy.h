// The tolerances that MINUIT's strategy level (0 fast, 1 balanced, 2 careful) sets for the derivatives.
#pragma once

namespace kestor::minuit {

struct Strategy {
  // Numerical gradient (MIGRAD's): step iterations and the relative changes that end them.
  int gradientCycles;
  double gradientStepTolerance;
  double gradientTolerance;
  // HESSE's accurate first derivatives: step iterations.
  int refineCycles;
  // HESSE's diagonal second derivatives: step iterations and the relative changes that end them.
  int hesseCycles;
  double hesseStepTolerance;
  double hesseG2Tolerance;
};

constexpr Strategy strategyFor(int level) {
  if (level <= 0) return {2, 0.5, 0.1, 1, 3, 0.5, 0.1};
  if (level == 1) return {3, 0.3, 0.05, 2, 5, 0.3, 0.05};
  return {5, 0.1, 0.02, 6, 7, 0.1, 0.02};
}

}  // namespace kestor::minuit
