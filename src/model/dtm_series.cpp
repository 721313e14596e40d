#include "model/dtm_series.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "state/failure.h"

namespace kestor {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double epsilon = std::numeric_limits<double>::epsilon();
constexpr long maxTerms = DtmComponentSeries::maxTerms;

// Makes room for term k (1-based). Doubling keeps the growth to a few steps over a fit.
void makeRoom(DtmComponentSeries& series, long k) {
  const std::size_t room = series.root.size();
  if (static_cast<std::size_t>(k) <= room) return;
  const std::size_t grown = std::min<std::size_t>(
      std::max<std::size_t>(2 * room, DtmComponentSeries::initialTerms), static_cast<std::size_t>(maxTerms));
  for (std::vector<double>* field : {&series.root, &series.coefficient, &series.lifetime, &series.intensity}) {
    field->resize(grown);
  }
}

// (sin x - x cos x) / x for |x| < 1 by its Taylor series, sum of (-1)^(n+1) 2n / (2n+1)! x^(2n):
// the difference cancels to x^2 / 3 near 0, where the first root of a small alpha lies.
double sinMinusXCosOverX(double x) {
  const double x2 = x * x;
  double sum = 0.0;
  double power = x2;
  double factorial = 6.0;  // (2n + 1)!
  for (int n = 1; n <= 10; ++n) {
    const double term = 2.0 * n / factorial * power;
    sum += n % 2 == 1 ? term : -term;
    power *= x2;
    factorial *= (2.0 * n + 2.0) * (2.0 * n + 3.0);
  }
  return sum;
}

// In (0, pi) the roots of x cot x + alpha - 1 are those of (sin x - x cos x) / x - alpha sin x / x,
// which rises from -alpha at 0 to 1 at pi.
double firstIntervalFunction(double x, double alpha) {
  if (x == 0.0) return -alpha;
  if (x < 1.0) return sinMinusXCosOverX(x) - alpha * std::sin(x) / x;
  return (1.0 - alpha) * std::sin(x) / x - std::cos(x);
}

// In (k pi, (k + 1) pi), k >= 1, the roots are those of x cos x + (alpha - 1) sin x, which has no
// poles and takes the values (-1)^k k pi and (-1)^(k+1) (k + 1) pi at the ends.
double laterIntervalFunction(double x, double alpha) {
  return x * std::cos(x) + (alpha - 1.0) * std::sin(x);
}

// Brent's method on [a, b], f(a) and f(b) of opposite signs (or one of them 0): inverse quadratic
// or secant steps inside the bracket, bisection whenever they do not shrink it fast enough, to
// the last bits of the root. Ends with plain bisection in case the step rule ever stalls.
template <class Function>
double brentRoot(Function f, double a, double b, double fa, double fb) {
  if (fa == 0.0) return a;
  if (fb == 0.0) return b;
  double c = a, fc = fa, d = b - a, e = d;
  for (int iteration = 0; iteration < 200; ++iteration) {
    if ((fb > 0.0) == (fc > 0.0)) {
      c = a;
      fc = fa;
      d = e = b - a;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tolerance = 2.0 * epsilon * std::fabs(b) + 1e-300;
    const double half = 0.5 * (c - b);
    if (std::fabs(half) <= tolerance || fb == 0.0) return b;
    if (std::fabs(e) < tolerance || std::fabs(fa) <= std::fabs(fb)) {
      d = e = half;
    } else {
      const double s = fb / fa;
      double p, q;
      if (a == c) {
        p = 2.0 * half * s;
        q = 1.0 - s;
      } else {
        const double qa = fa / fc;
        const double r = fb / fc;
        p = s * (2.0 * half * qa * (qa - r) - (b - a) * (r - 1.0));
        q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0) q = -q;
      else p = -p;
      if (2.0 * p < std::min(3.0 * half * q - std::fabs(tolerance * q), std::fabs(e * q))) {
        e = d;
        d = p / q;
      } else {
        d = e = half;
      }
    }
    a = b;
    fa = fb;
    b += std::fabs(d) > tolerance ? d : (half > 0.0 ? tolerance : -tolerance);
    fb = f(b);
  }
  for (;;) {
    const double middle = 0.5 * (b + c);
    if (middle == b || middle == c) return b;
    const double fm = f(middle);
    if (fm == 0.0) return middle;
    if ((fm > 0.0) == (fb > 0.0)) {
      b = middle;
      fb = fm;
    } else {
      c = middle;
    }
  }
}

}  // namespace

double dtmRootFunction(double x, double alpha) {
  if (x == 0.0) return alpha;
  return x * std::cos(x) / std::sin(x) + alpha - 1.0;
}

double dtmRoot(int k, double alpha) {
  if (!(alpha >= 0.0) || !std::isfinite(alpha) || k < 0) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (k == 0) {
    auto f = [alpha](double x) { return firstIntervalFunction(x, alpha); };
    return brentRoot(f, 0.0, pi, -alpha, 1.0);
  }
  auto f = [alpha](double x) { return laterIntervalFunction(x, alpha); };
  const double sign = k % 2 == 0 ? 1.0 : -1.0;
  return brentRoot(f, k * pi, (k + 1) * pi, sign * k * pi, -sign * (k + 1) * pi);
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

bool dtmSeriesInputValid(const DtmSeriesInput& in) {
  return in.R > 0.0 && std::isfinite(in.R) && in.alfa >= 0.0 && std::isfinite(in.alfa) &&
         in.eta >= 0.0 && in.eta <= 1.0;
}

long computeDtmSeries(const DtmSeriesInput& in, double scale, double cutoff,
                      DtmComponentSeries& series, ReportSink& /*out*/, DtmTermVisitor visitor,
                      void* context) {
  if (!dtmSeriesInputValid(in)) {
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    series.kmax = 0;
    series.freeIntensity = series.meanFreeLifetime = notANumber;
    series.dislocationIntensity = series.vacancyIntensity = series.totalIntensity = notANumber;
    return 0;
  }
  const double lambdaB = 1.0 / in.tauB;
  const double lambdaD = 1.0 / in.tauD;
  const double lambdaV = 1.0 / in.tauV;
  const double alfa = in.alfa;
  // Diffusion rate of the grain, 1/ns per unit root squared.
  const double diffusionRate = 1e5 * in.diffusionCoefficient / (in.R * in.R);
  const double grainFraction = 1.0 - in.eta;
  // lambda_k - lambdaD = a_k + shift, with a_k the diffusion part of lambda_k.
  const double shift = lambdaB + in.KV - lambdaD;
  const double tolerance = cutoff / scale;

  // The component k takes the share w_k = kappa c_k / a_k = 3 (1 - eta) alfa c_k / beta_k^2 of the
  // positrons; the shares add up to 1 - eta exactly, so what the terms not computed carry is known.
  // Of w_k, the part w_k a_k / (lambda_k - lambdaD) is trapped at the dislocations,
  // w_k KV / (lambda_k - lambdaV) in the vacancy clusters, and the rest annihilates free.
  double unassigned = grainFraction;
  double freeSum = 0.0;
  double lifetimeSum = 0.0;
  double dislocationSum = 0.0;
  double vacancySum = 0.0;
  long k = 0;
  for (;;) {
    ++k;
    if (k > maxTerms) break;  // needs more terms than a series may have
    const double beta = dtmRoot(static_cast<int>(k - 1), alfa);
    const double c = 2.0 * alfa / (beta * beta + (alfa - 1.0) * alfa);
    // At alfa = 0 the first root is 0 and the shares take their limit: all positrons of the
    // grain in the first component.
    const double share =
        alfa == 0.0 ? (k == 1 ? grainFraction : 0.0) : 3.0 * grainFraction * alfa * c / (beta * beta);
    const double diffusion = diffusionRate * beta * beta;
    const double lambda = diffusion + (in.KV + lambdaB);
    const double tau = 1.0 / lambda;
    const double dislocationPart = share * diffusion / (lambda - lambdaD);
    const double vacancyPart = in.KV == 0.0 ? 0.0 : share * in.KV / (lambda - lambdaV);
    // share - dislocationPart - vacancyPart, without the cancellation.
    const double freePart = share * shift / (lambda - lambdaD) - vacancyPart;
    const double intensity = freePart * scale;
    unassigned -= share;
    makeRoom(series, k);
    const std::size_t i = static_cast<std::size_t>(k - 1);
    series.root[i] = beta;
    series.coefficient[i] = c;
    series.lifetime[i] = tau;
    series.intensity[i] = intensity;
    freeSum += intensity;
    lifetimeSum += intensity * tau;
    dislocationSum += dislocationPart;
    vacancySum += vacancyPart;
    if (visitor) visitor(context, k, tau, intensity, beta);
    // The terms after k have larger rates and together the share `unassigned`, so their free
    // and vacancy-cluster intensities are bounded by it over this term's rate differences.
    const double left = std::max(unassigned, 0.0);
    if (left == 0.0) break;
    if (lambda > lambdaD && (in.KV == 0.0 || lambda > lambdaV) &&
        std::fabs(shift) * left <= tolerance * (lambda - lambdaD) &&
        in.KV * left <= tolerance * (lambda - lambdaV)) {
      break;
    }
  }
  series.kmax = static_cast<int>(std::min(k, maxTerms));
  series.freeIntensity = freeSum;
  series.meanFreeLifetime = lifetimeSum / freeSum;
  // The share of the terms not computed goes to the dislocations, where nearly all of it ends.
  series.dislocationIntensity = (in.eta + dislocationSum + std::max(unassigned, 0.0)) * scale;
  series.vacancyIntensity = vacancySum * scale;
  series.totalIntensity = freeSum + series.dislocationIntensity + series.vacancyIntensity;
  return k;
}

void failTooManyDtmComponents(ReportSink& out, long kmax) {
  out.consoleOnly("error - DTM - too many free positron components (%ld), maximum number is %ld\n", kmax,
                  maxTerms);
  if (out.console) std::fflush(out.console);
  throw Failure(formatText("diffusion trapping model: more than %ld free-positron components needed, at "
                           "most %ld are possible",
                           maxTerms, maxTerms),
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
  if (needed > maxTerms) failTooManyDtmComponents(out, needed);
  renormaliseDtmSeries(series, 1.0);
}

}  // namespace kestor
