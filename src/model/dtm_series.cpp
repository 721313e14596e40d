#include "model/dtm_series.h"

#include <cmath>

#include "state/failure.h"

namespace kestor {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int maxIterations = 50000;
// A safety net far beyond any physical series: the terms fall off as the sixth power of the root.
constexpr long maxTerms = 1000000;

[[noreturn]] void failRootSearch(ReportSink& out, double alpha, double x1, double x2, double xl,
                                 double xh, double fl, double fh, double f, const char* reason) {
  out.consoleOnly("\n");
  out.consoleOnly("alpha = %lf\n", alpha);
  out.consoleOnly("x1 = %lf x2 = %lf\n", x1, x2);
  out.consoleOnly("xl = %lf xh = %lf\n", xl, xh);
  out.consoleOnly("fl = %lf fh = %lf\n", fl, fh);
  out.consoleOnly("f = %lf\n", f);
  out.consoleOnly("%s", reason);
  if (out.console) std::fflush(out.console);
  throw Failure(formatText("diffusion trapping model: the root search did not converge "
                           "(alpha = %g)",
                           alpha),
                1);
}

}  // namespace

double dtmRootFunction(double x, double alpha) {
  if (x == 0.0) return alpha;
  return x * std::cos(x) / std::sin(x) + alpha - 1.0;
}

double rtflsp(int k, double alpha, ReportSink& out) {
  auto f = [alpha](double x) { return dtmRootFunction(x, alpha); };
  const double b = k * pi;
  double e = 0.05;
  double x1 = b + 0.05;
  double x2 = b + 3.0915926535897933;
  // Without a sign change (alpha not finite, or below 0 for the first root) the offsets would
  // shrink for ever.
  while (f(x1) < 0.0) {
    if (e == 0.0) {
      failRootSearch(out, alpha, x1, x2, x2, x1, f(x2), f(x1), f(x1), "No sign change found in rtflsp");
    }
    e /= 2.0;
    x1 = b + e;
  }
  while (f(x2) > 0.0) {
    if (e == 0.0) {
      failRootSearch(out, alpha, x1, x2, x2, x1, f(x2), f(x1), f(x2), "No sign change found in rtflsp");
    }
    e /= 2.0;
    x2 = (pi - e) + b;
  }
  double xl = x2;
  double fl = f(x2);
  double xh = x1;
  double fh = f(x1);
  double dx = xh - xl;
  double fr = 0.0;
  for (int j = 1; j <= maxIterations; ++j) {
    const double r = xl + dx * fl / (fl - fh);
    fr = f(r);
    double d;
    if (fr < 0.0) {
      d = xl - r;
      xl = r;
      fl = fr;
    } else {
      d = xh - r;
      xh = r;
      fh = fr;
    }
    dx = xh - xl;
    if (std::fabs(d) < 1e-8 || fr == 0.0) return r;
  }
  failRootSearch(out, alpha, x1, x2, xl, xh, fl, fh, fr,
                 "Maximum number of iterations exceeded in rtflsp");
}

double rtflsp(int k, double alpha) {
  ReportSink console;
  return rtflsp(k, alpha, console);
}

double dtmEta(double R, double delta) {
  const double outer = (R + delta) * (R + delta) * (R + delta);
  return (outer - R * R * R) / outer;
}

double dtmAlfa(double roD, double nuD, double delta, double R, double diffusionCoefficient) {
  return roD * nuD * 1e14 * delta * 1e-9 * R * 1e-9 / (diffusionCoefficient * 1e-4);
}

double dtmBoundaryTrappingRate(double eta, double alfa, double diffusionCoefficient, double R) {
  return (1.0 - eta) * 3.0 * alfa * diffusionCoefficient / (R * R) * 1e5;
}

long computeDtmSeries(const DtmSeriesInput& in, double scale, double cutoff,
                      DtmComponentSeries& series, ReportSink& out, DtmTermVisitor visitor,
                      void* context) {
  const double lambdaB = 1.0 / in.tauB;
  const double lambdaD = 1.0 / in.tauD;
  const double lambdaV = 1.0 / in.tauV;
  const double kappa = dtmBoundaryTrappingRate(in.eta, in.alfa, in.diffusionCoefficient, in.R);
  const double alfa = in.alfa;

  double freeSum = 0.0;
  double lifetimeSum = 0.0;
  double dislocationSum = 0.0;
  double vacancySum = 0.0;
  long k = 0;
  for (;;) {
    ++k;
    const double beta = rtflsp(static_cast<int>(k - 1), alfa, out);
    const double c = 2.0 * alfa / (beta * beta + (alfa - 1.0) * alfa);
    const double tau = 1.0 / (1e5 * beta * beta * in.diffusionCoefficient / (in.R * in.R) +
                              (in.KV + lambdaB));
    const double lambda = 1.0 / tau;
    const double intensity =
        c * kappa *
        (1.0 / (lambda - lambdaB - in.KV) - 1.0 / (lambda - lambdaD) -
         in.KV / ((lambda - lambdaV) * (lambda - lambdaB - in.KV))) *
        scale;
    if (k <= DtmComponentSeries::capacity) {
      const int i = static_cast<int>(k - 1);
      series.root[i] = beta;
      series.coefficient[i] = c;
      series.lifetime[i] = tau;
      series.intensity[i] = intensity;
      freeSum += intensity;
      lifetimeSum += intensity * tau;
      dislocationSum += c / (lambda - lambdaD);
      vacancySum += c * in.KV / ((lambda - lambdaB - in.KV) * (lambda - lambdaV));
    }
    if (visitor) visitor(context, k, tau, intensity, beta);
    // Written as "not above" so that a term that is not a number ends the series too.
    if (!(intensity > cutoff) || k >= maxTerms) break;
  }
  series.kmax = static_cast<int>(k < DtmComponentSeries::capacity ? k : DtmComponentSeries::capacity);
  series.freeIntensity = freeSum;
  series.meanFreeLifetime = lifetimeSum / freeSum;
  series.dislocationIntensity = (kappa * dislocationSum + in.eta) * scale;
  series.vacancyIntensity = kappa * vacancySum * scale;
  series.totalIntensity = freeSum + series.dislocationIntensity + series.vacancyIntensity;
  return k;
}

void failTooManyDtmComponents(ReportSink& out, long kmax) {
  out.consoleOnly("error - DTM - too many free positron components (%ld), maximum number is %ld\n", kmax,
                  static_cast<long>(DtmComponentSeries::capacity));
  if (out.console) std::fflush(out.console);
  throw Failure(formatText("diffusion trapping model: %ld free-positron components needed, at "
                           "most %d are possible",
                           kmax, DtmComponentSeries::capacity),
                1);
}

void renormaliseDtmSeries(DtmComponentSeries& series, double scale) {
  const double total = series.totalIntensity;
  double freeSum = 0.0;
  for (int i = 0; i < series.kmax; ++i) {
    series.intensity[i] = series.intensity[i] / total * scale;
    freeSum += series.intensity[i];
  }
  series.freeIntensity = freeSum;
  series.dislocationIntensity = series.dislocationIntensity / total * scale;
  series.vacancyIntensity = series.vacancyIntensity / total * scale;
  series.totalIntensity = series.dislocationIntensity + series.freeIntensity + series.vacancyIntensity;
}

void computeDtmEvaluationSeries(const DtmSeriesInput& input, DtmComponentSeries& series,
                                ReportSink& out) {
  const long needed = computeDtmSeries(input, 1.0, dtmEvaluationCutoff, series, out);
  if (needed > DtmComponentSeries::capacity) failTooManyDtmComponents(out, needed);
  renormaliseDtmSeries(series, 1.0);
}

}  // namespace kestor
