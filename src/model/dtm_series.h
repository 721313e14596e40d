// The component series of the diffusion trapping model: one free-positron component per eigenvalue
// of diffusion in a spherical grain with trapping at its surface, plus the dislocation and
// vacancy-cluster components.
#pragma once

#include "state/fit_state.h"
#include "state/report_sink.h"

namespace kestor {

// x cot x + alpha - 1, taken as alpha at x = 0.
double dtmRootFunction(double x, double alpha);

// The root of dtmRootFunction in (k pi, (k + 1) pi), k >= 0, to the last bits (Brent's method on
// a bracket holding exactly this one root). alpha must be finite and not negative (NaN otherwise);
// for alpha = 0 the first root is 0.
double dtmRoot(int k, double alpha);

// Volume fraction of the grain-boundary layer; lengths in nm.
double dtmEta(double R, double delta);
// Dimensionless trapping parameter of the grain boundary: roD in 10^14 1/m^2, nuD in m^2/s,
// delta and R in nm, D+ in cm^2/s.
double dtmAlfa(double roD, double nuD, double delta, double R, double diffusionCoefficient);
// Trapping rate of the grain boundaries in 1/ns.
double dtmBoundaryTrappingRate(double eta, double alfa, double diffusionCoefficient, double R);

// One spectrum's inputs of the series (lifetimes in ns, R in nm, KV in 1/ns, D+ in cm^2/s).
struct DtmSeriesInput {
  double tauB = 0.0;
  double tauD = 0.0;
  double R = 0.0;
  double tauV = 0.0;
  double KV = 0.0;
  double eta = 0.0;
  double alfa = 0.0;
  double diffusionCoefficient = 0.0;
};

// Called for every term computed: k from 1, lifetime in ns, intensity (scaled), root.
using DtmTermVisitor = void (*)(void* context, long k, double lifetime, double intensity, double root);

// R above 0, alfa not negative, both finite; eta in [0, 1].
bool dtmSeriesInputValid(const DtmSeriesInput& input);

// Computes the free-positron terms until the free and vacancy-cluster intensity that all further
// terms could carry is at most `cutoff` (in the units of `scale`; that last term is counted),
// stores them all (the series' arrays grow as needed), and fills the sums. The grain share of the
// terms not computed is given to the dislocation component, so the total is 1 (times `scale`) up
// to rounding. Intensities are multiplied by `scale` (1 for fractions, 100 for percent). Returns
// the number of terms the cut-off needed, kmax; where it needs more than
// DtmComponentSeries::maxTerms, stops there and returns maxTerms + 1 (kmax is maxTerms and the
// sums are meaningless). Invalid input (dtmSeriesInputValid) returns 0 with kmax 0 and every sum
// NaN, so that a model built from it is not finite.
long computeDtmSeries(const DtmSeriesInput& input, double scale, double cutoff,
                      DtmComponentSeries& series, ReportSink& out, DtmTermVisitor visitor = nullptr,
                      void* context = nullptr);

// Prints the too-many-components line (kmax as computeDtmSeries returned it) to the console of
// `out` and throws Failure (exit status 1).
[[noreturn]] void failTooManyDtmComponents(ReportSink& out, long kmax);

// Divides every intensity by the total and multiplies it by `scale`, so the total becomes `scale`.
void renormaliseDtmSeries(DtmComponentSeries& series, double scale);

// The series the model evaluation uses: fractions, at most 1e-6 dropped, renormalised to 1.
inline constexpr double dtmEvaluationCutoff = 1e-6;
// The listing's cut-off, on intensities in percent: the same terms as the evaluation's.
inline constexpr double dtmListingCutoffPercent = 1e-4;
// Invalid input leaves the NaN series of computeDtmSeries (no failure: the minimiser backs off);
// only a series longer than DtmComponentSeries::maxTerms ends the run.
void computeDtmEvaluationSeries(const DtmSeriesInput& input, DtmComponentSeries& series,
                                ReportSink& out);

}  // namespace kestor
