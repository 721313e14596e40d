// The global stage of a fit: MIGRAD from the current point and from points spread over
// the free parameters, the minimiser left at the lowest minimum found.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "minuit/TMinuit.h"
#include "state/fit_state.h"

namespace kestor {

// T0 is entered in channels and has no limits: its starts spread this far on each side.
inline constexpr double multistartT0HalfWidth = 25.0;
// A lifetime without limits starts between its value divided and multiplied by this.
inline constexpr double multistartLifetimeFactor = 3.0;

// Minima whose objectives differ by less than this are one minimum (far below any difference of
// meaning in a chi-square, far above what two converged MIGRADs to one point differ by).
double sameMinimumTolerance(double fcn);

// How the starts of one free parameter are spread: uniformly in [low, high], or in its logarithm.
struct StartRange {
  double low = 0.0;
  double high = 0.0;
  bool logarithmic = false;
  bool limited = false;  // the range is the parameter's limits
};

// Where the starts go, by free parameter in the minimiser's internal order.
struct StartSpace {
  std::vector<StartRange> ranges;
  // Free parameters (internal indexes) of each set of intensities in %: a start puts them on the
  // simplex, so that the last intensity of the set (100 % minus the others) is not negative.
  std::vector<std::vector<int>> intensitySets;
};

// The ranges: a parameter's limits where it has them (a lifetime with limits above 0 on a log scale),
// else around its value: T0 by multistartT0HalfWidth channels, a lifetime by multistartLifetimeFactor,
// any other by half its magnitude or ten times its current error, whichever is more.
StartSpace multistartSpace(const ParameterTable& table, int spectrumCount, const StartDesign& design,
                           const TMinuit& minuit);

// The current point, then count - 1 points of a Latin hypercube: each parameter's range is cut
// into count - 1 equal strata and every stratum holds one start, at its centre, the strata of the
// parameters paired by fixed pseudo-random permutations; so every parameter's range is covered
// evenly at any count, and the same points come out on every machine. Each is kept a hair inside
// its range.
std::vector<std::vector<double>> multistartPoints(const std::vector<double>& current, const StartSpace& space,
                                                  int count);

struct MultistartMinimum {
  double fcn = 0.0;
  int count = 0;  // starts that ended there
  std::vector<std::pair<std::string, double>> parameters;  // free parameters by the minimiser's name
};

struct MultistartReport {
  int starts = 0;
  int converged = 0;
  int reachedBest = 0;                   // converged starts at the lowest minimum
  std::vector<MultistartMinimum> minima;  // distinct converged minima, lowest first
  std::vector<bool> shown;  // per free parameter: on the console line (not background or T0)
};

// Runs the starts on the minimiser's threads and leaves it at the best minimum.
MultistartReport runMultistart(TMinuit& minuit, const ParameterTable& table, int spectrumCount,
                               const StartDesign& design, int count);
// What it found, to the console and the results file: the starts, how many reached the best, and
// the lowest distinct minima with their parameters.
void printMultistart(const MultistartReport& report, ReportSink& out);

}  // namespace kestor
