// An affine-invariant ensemble sampler (the stretch move of Goodman and Weare, 2010) of the density
// exp(-f/2), flat within box limits: the walkers in two halves, each half moved in turn against the
// other, its proposals evaluated together. Random numbers come from a counter-based generator keyed
// by the seed, the step and the walker, so a run is the same whoever evaluates the points and in what
// order.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace kestor {

// f at every point (coordinates in order), +infinity where it is not defined.
using BatchObjective = std::function<std::vector<double>(const std::vector<std::vector<double>>&)>;

struct SamplerBounds {
  std::vector<bool> limited;  // per coordinate
  std::vector<double> lower, upper;
  bool inside(const std::vector<double>& x) const;
};

struct SamplerSettings {
  int walkers = 0;  // even; 0: ensembleWalkers(dimension)
  int samples = 1000;  // kept steps per walker
  std::uint64_t seed = 1;
  double stretch = 2.0;  // the scale a of the stretch move
  // Burn-in: at least `leastBurnIn` steps and `burnInTaus` autocorrelation times of the kept steps,
  // at most `mostBurnIn` steps.
  int leastBurnIn = 100;
  double burnInTaus = 5.0;
  int mostBurnIn = 5000;
};

// Enough walkers for the dimension: at least 16 and four per coordinate, even.
int ensembleWalkers(int dimension);

struct SamplerRun {
  int walkers = 0;
  int dimension = 0;
  int samples = 0;  // kept steps
  int burnIn = 0;   // steps before them
  bool burnInCut = false;  // the burn-in stopped at mostBurnIn before it was long enough
  double acceptance = 0.0;  // accepted share of the kept steps' proposals
  long evaluations = 0;     // of f, burn-in included
  std::vector<double> points;     // [step][walker][coordinate]
  std::vector<double> objective;  // [step][walker]
  double at(int step, int walker, int coordinate) const {
    return points[(static_cast<std::size_t>(step) * walkers + walker) * dimension + coordinate];
  }
  double objectiveAt(int step, int walker) const {
    return objective[static_cast<std::size_t>(step) * walkers + walker];
  }
};

// A uniform number in (0, 1) for (seed, step, walker, slot): the same on every machine.
double counterUniform(std::uint64_t seed, std::uint64_t step, std::uint64_t walker, std::uint64_t slot);

// Starts the walkers from the normal distribution of `covariance` (row-major) about `start`, kept
// within the bounds and where f is finite, and samples. `start` must lie within the bounds.
SamplerRun sampleEnsemble(const BatchObjective& f, const std::vector<double>& start,
                          const std::vector<double>& covariance, const SamplerBounds& bounds,
                          const SamplerSettings& settings);

}  // namespace kestor
