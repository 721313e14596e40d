// The global stage of a fit: MIGRAD from the current point and from quasi-random points spread over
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
// The most starts one command may ask for.
inline constexpr int multistartMostStarts = 10000;

// Minima whose objectives differ by less than this are one minimum (far below any difference of
// meaning in a chi-square, far above what two converged MIGRADs to one point differ by).
double sameMinimumTolerance(double fcn);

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

// The range [low, high] the starts of each free parameter (internal order) are spread over: its
// limits where it has them, else around its value (T0 by multistartT0HalfWidth channels, any other
// by half its magnitude or ten times its current error, whichever is more).
std::vector<std::pair<double, double>> multistartRanges(const ParameterTable& table, int spectrumCount,
                                                        const TMinuit& minuit);

// The current point, then count - 1 points of an additive quasi-random sequence (the golden-ratio
// generalisation: coordinate d of point i is frac(0.5 + i alpha_d)) mapped into the ranges, each
// kept a hair inside a limit.
std::vector<std::vector<double>> multistartPoints(const std::vector<double>& current,
                                                  const std::vector<std::pair<double, double>>& ranges,
                                                  int count);

// Runs the starts on the minimiser's threads and leaves it at the best minimum.
MultistartReport runMultistart(TMinuit& minuit, const ParameterTable& table, int spectrumCount, int count);
// What it found, to the console and the results file: the starts, how many reached the best, and
// the lowest distinct minima with their parameters.
void printMultistart(const MultistartReport& report, ReportSink& out);

}  // namespace kestor
