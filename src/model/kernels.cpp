// K(t; tau, sigma): a decay starting at t = 0 convolved with a unit-area Gaussian.
// On the early side of the peak (z >= 0) K = 0.5 exp(-t^2 / (2 sigma^2)) erfcx(z), which
// never forms a vanishing erfc or a huge exp(sigma^2 / (2 tau^2)); on the late side erfc(z)
// lies in [1, 2] and K = 0.5 exp(sigma^2 / (2 tau^2) - t / tau) erfc(z) is well conditioned.
#include "model/kernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/erfcx.h"
#include "model/exact_product.h"
#include "model/vector_math.h"

namespace kestor {
namespace {

constexpr double kSqrtTwoPi = 2.5066282746310002;
constexpr double kInverseSqrtTwo = 0.70710678118654752440;
// Below this lifetime (ns) the decay is taken as instantaneous: a Gaussian of weight tau.
constexpr double kShortLifetime = 0.01;
// At and below this z, erfc(z) is 2 in double precision: the late side needs exp alone.
constexpr double kErfcIsTwo = -6.0;

double gaussianKernel(double t, double tau, double sigma) {
  return tau / (kSqrtTwoPi * sigma) * std::exp(-(t * t) / (2.0 * (sigma * sigma)));
}

// The early side, z >= 0.
double earlyKernel(double t, double inverseSigma, double sigma, double z) {
  // The Gaussian exponent reaches about 700 before K underflows, so its rounding would
  // cost 1e-13; u^2 is carried as g + correction, with the remainders of t / sigma and u * u.
  const double u = t * inverseSigma;
  const double uRemainder = (t - u * sigma - productError(u, sigma, u * sigma)) * inverseSigma;
  const double g = u * u;
  // exp(-g / 2) underflows to 0 there, and an infinite g would turn the correction into NaN.
  if (g > 1500.0) return 0.0;
  const double correction = -0.5 * productError(u, u, g) - u * uRemainder;
  return 0.5 * std::exp(-0.5 * g) * (1.0 + correction) * erfcx(z);
}

// Below this share of sigma even an exact lifetime is a Gaussian of weight tau (its relative error
// is about tau / sigma; the closed form would overflow first).
constexpr double kExactShortOfSigma = 1e-4;

double kernel(double t, double tau, double sigma, bool exactShort) {
  if (exactShort ? !(tau >= kExactShortOfSigma * sigma) : tau < kShortLifetime) return gaussianKernel(t, tau, sigma);
  // Two reciprocals instead of four divisions; each product adds at most an ulp.
  const double inverseTau = 1.0 / tau;
  const double inverseSigma = 1.0 / sigma;
  const double z = (sigma * sigma * inverseTau - t) * inverseSigma * kInverseSqrtTwo;
  if (z >= 0.0) return earlyKernel(t, inverseSigma, sigma, z);
  // Also taken by a lifetime that is not a number, whose z is not a number either.
  const double ratio = sigma * inverseTau;
  return 0.5 * std::exp(0.5 * (ratio * ratio) - t * inverseTau) * std::erfc(z);
}

// The early side over channels [first, end): the kept channels gathered, their exp and erfcx
// batched, each value added to its channel.
struct EarlyTerm {
  double factor, sigma, inverseSigma, negligibleSquare;
};

void addEarlyRun(const double* t, const double* z, int first, int end, const EarlyTerm& term,
                 KernelWork& work, double* sum) {
  const double sigma = term.sigma;
  const double inverseSigma = term.inverseSigma;
  double* argument = work.argument.data() + first;
  double* earlyZ = work.value.data() + first;
  double* share = work.scaled.data() + first;
  int* channel = work.channel.data() + first;
  int kept = 0;
  for (int j = first; j < end; ++j) {
    // The Gaussian exponent reaches about 700 before K underflows, so its rounding would
    // cost 1e-13; u^2 is carried as g + correction, with the remainders of t / sigma and u * u.
    const double u = t[j] * inverseSigma;
    const double g = u * u;
    // exp(-g / 2) underflows to 0 beyond 1500, where an infinite g would also turn the
    // correction into NaN; a value below the negligible is left out.
    if (g > 1500.0 || g > term.negligibleSquare) continue;
    const double uRemainder = (t[j] - u * sigma - productError(u, sigma, u * sigma)) * inverseSigma;
    const double correction = -0.5 * productError(u, u, g) - u * uRemainder;
    argument[kept] = -0.5 * g;
    earlyZ[kept] = z[j];
    share[kept] = 1.0 + correction;
    channel[kept] = j;
    ++kept;
  }
  double* gaussian = work.gaussian.data() + first;
  vectorExp(argument, kept, gaussian, work.path);
  // erfcx goes where the arguments were, read by now.
  double* scaledErfc = argument;
  erfcxNonNegativeArray(earlyZ, kept, scaledErfc, work.path);
  for (int k = 0; k < kept; ++k) {
    const double kernelValue = 0.5 * gaussian[k] * share[k] * scaledErfc[k];
    sum[channel[k]] += term.factor * kernelValue;
  }
}

// The same over channels [first, end) that are all kept, with their times and z in `t` and `z`:
// no test and no gathering, so the loops vectorise; each value has addEarlyRun's bits.
void addEarlyKept(const double* t, const double* z, int first, int end, const EarlyTerm& term, KernelWork& work,
                  double* sum) {
  const double sigma = term.sigma;
  const double inverseSigma = term.inverseSigma;
  double* argument = work.argument.data();
  double* share = work.scaled.data();
  for (int j = first; j < end; ++j) {
    const double u = t[j] * inverseSigma;
    const double g = u * u;
    const double uRemainder = (t[j] - u * sigma - productError(u, sigma, u * sigma)) * inverseSigma;
    const double correction = -0.5 * productError(u, u, g) - u * uRemainder;
    argument[j] = -0.5 * g;
    share[j] = 1.0 + correction;
  }
  const int count = end - first;
  double* gaussian = work.gaussian.data();
  vectorExp(argument + first, count, gaussian + first, work.path);
  double* scaledErfc = work.value.data();
  erfcxNonNegativeArray(z + first, count, scaledErfc + first, work.path);
  for (int j = first; j < end; ++j) {
    const double kernelValue = 0.5 * gaussian[j] * share[j] * scaledErfc[j];
    sum[j] += term.factor * kernelValue;
  }
}

enum Region { ExpOnly, WithErfc, Early };

struct RunTerm {
  double factor, inverseTau, offset;
  EarlyTerm early;
};

// One run of channels [first, end) of one region, from the times and z in `work`.
void addRun(Region region, int first, int end, const RunTerm& term, KernelWork& work, double* sum) {
  const double* t = work.t.data();
  const double* z = work.z.data();
  if (region == Early) return addEarlyRun(t, z, first, end, term.early, work, sum);
  double* argument = work.argument.data();
  double* value = work.value.data();
  for (int j = first; j < end; ++j) argument[j] = term.offset - t[j] * term.inverseTau;
  const int count = end - first;
  const double factor = term.factor;
  if (region == ExpOnly) {
    vectorExp(argument + first, count, value + first, work.path);
    for (int j = first; j < end; ++j) sum[j] += factor * (0.5 * value[j] * 2.0);
  } else {
    vectorExpErfc(argument + first, z + first, count, value + first, work.path);
    for (int j = first; j < end; ++j) sum[j] += factor * (0.5 * value[j]);
  }
}

// The first index in [first, end) where `holds` is false, for a predicate that holds on a prefix.
template <class Predicate>
int partitionPoint(int first, int end, Predicate holds) {
  while (first < end) {
    const int middle = first + (end - first) / 2;
    if (holds(middle)) {
      first = middle + 1;
    } else {
      end = middle;
    }
  }
  return first;
}

// Late runs shorter than this take exp channel by channel.
constexpr int kShortestRecurrence = 16;

struct LateTerm {
  double factor, offset, inverseTau, step;
};

// The late side over channels [first, end), where the kernel is exp(offset - t / tau): from channel
// to channel the time moves by one step, so along a block of channels the value is the exp at the
// block's anchor times exp(-k step / tau), the same table for every block. The anchor is the
// block's largest value (its earliest time), so no product starts from an underflowed value; the
// anchors' exp and the table's each come from the vector library, so every value is within a few
// ulps of its own exp, however long the run. Blocks of about the square root of the run's length
// take the fewest exp.
template <class TimeAt>
void addLateRecurrence(int first, int end, bool mirrored, const LateTerm& term, TimeAt timeAt, KernelWork& work,
                       double* sum) {
  const int length = end - first;
  int block = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(length))));
  block = (block + 3) / 4 * 4;
  const int blocks = (length + block - 1) / block;
  // The table first, then the anchors, in the room of the arguments and values.
  double* argument = work.argument.data();
  double* power = work.value.data();
  const double stepExponent = term.step * term.inverseTau;
  for (int k = 0; k < block; ++k) argument[k] = -static_cast<double>(k) * stepExponent;
  vectorExp(argument, block, power, work.path);
  double* anchor = power + block;
  for (int m = 0; m < blocks; ++m) {
    const int j = mirrored ? end - 1 - m * block : first + m * block;
    argument[m] = term.offset - timeAt(j) * term.inverseTau;
  }
  vectorExp(argument, blocks, anchor, work.path);
  if (!mirrored) {
    for (int m = 0; m < blocks; ++m) {
      const double scaled = term.factor * anchor[m];
      const int low = first + m * block;
      const int count = std::min(block, end - low);
      double* out = sum + low;
      for (int k = 0; k < count; ++k) out[k] += scaled * power[k];
    }
    return;
  }
  // Mirrored, the anchor is the block's last channel: channel high - 1 - k takes power[k], so
  // the table is read backwards, from a reversed copy.
  double* reversed = work.scaled.data();
  for (int k = 0; k < block; ++k) reversed[k] = power[block - 1 - k];
  for (int m = 0; m < blocks; ++m) {
    const double scaled = term.factor * anchor[m];
    const int high = end - m * block;
    const int count = std::min(block, high - first);
    double* out = sum + high - count;
    const double* table = reversed + block - count;
    for (int k = 0; k < count; ++k) out[k] += scaled * table[k];
  }
}

}  // namespace

void KernelWork::reserveChannels(int channels) {
  const std::size_t room = static_cast<std::size_t>(channels);
  if (t.size() >= room) return;
  for (std::vector<double>* v : {&t, &z, &argument, &value, &gaussian, &scaled}) v->resize(room);
  channel.resize(room);
  region.resize(room);
}

double ExpGaussLeft(double x, double t0, double tau, double sigma, double p, bool exactShort) {
  return kernel(x - t0 + p, tau, sigma, exactShort);
}
double ExpGaussRight(double x, double t0, double tau, double sigma, double p, bool exactShort) {
  return kernel(t0 - x + p, tau, sigma, exactShort);
}

bool kernelUsesAvx2() { return vectorMathUsesAvx2(); }

bool kernelIsGaussian(double tau, double sigma, bool exactShort) {
  return exactShort ? !(tau >= kExactShortOfSigma * sigma) : !(tau >= kShortLifetime);
}

double gaussianShare(double a, double b, double sigma) {
  const double scale = kInverseSqrtTwo / sigma;
  if (a >= 0.0) return 0.5 * (std::erfc(a * scale) - std::erfc(b * scale));
  if (b <= 0.0) return 0.5 * (std::erfc(-b * scale) - std::erfc(-a * scale));
  return 1.0 - 0.5 * (std::erfc(-a * scale) + std::erfc(b * scale));
}

namespace {

// The mean of K over [t - h/2, t + h/2].
double channelKernel(double t, double tau, double sigma, double h, bool exactShort) {
  const double a = t - 0.5 * h;
  const double b = t + 0.5 * h;
  const double share = gaussianShare(a, b, sigma);
  if (kernelIsGaussian(tau, sigma, exactShort)) return tau * share / h;
  return tau * (share - (kernel(b, tau, sigma, exactShort) - kernel(a, tau, sigma, exactShort))) / h;
}

}  // namespace

double ExpGaussChannelLeft(double x, double t0, double tau, double sigma, double p, double h, bool exactShort) {
  return channelKernel(x - t0 + p, tau, sigma, h, exactShort);
}
double ExpGaussChannelRight(double x, double t0, double tau, double sigma, double p, double h, bool exactShort) {
  return channelKernel(t0 - x + p, tau, sigma, h, exactShort);
}

namespace {

// What every channel of a term shares: 1/tau, 1/sigma, the late side's exponent offset
// sigma^2 / (2 tau^2), and the u^2 = (t / sigma)^2 beyond which the early side, bounded by
// exp(-u^2 / 2), stays below `negligible`.
struct TermShape {
  double inverseTau, inverseSigma, offset, negligibleSquare;
};
TermShape termShape(double factor, double tau, double sigma, double negligible) {
  const double inverseTau = 1.0 / tau;
  const double ratio = sigma * inverseTau;
  return {inverseTau, 1.0 / sigma, 0.5 * (ratio * ratio),
          negligible > 0.0 && factor > 0.0 ? 2.0 * std::log(factor / negligible)
                                           : std::numeric_limits<double>::infinity()};
}

}  // namespace

void addKernelTerm(const double* x, int n, double t0, bool mirrored, const KernelTerm& term,
                   double negligible, KernelWork& work, double* sum) {
  const double tau = term.tau;
  const double sigma = term.sigma;
  const double p = term.position;
  const double factor = term.factor;
  if (!(tau >= kShortLifetime)) {
    // Short lifetimes and a lifetime that is not a number: the scalar kernel, channel by channel.
    for (int j = 0; j < n; ++j) {
      sum[j] += factor * kernel(mirrored ? t0 - x[j] + p : x[j] - t0 + p, tau, sigma, term.exactShort);
    }
    return;
  }
  const auto [inverseTau, inverseSigma, offset, negligibleSquare] = termShape(factor, tau, sigma, negligible);
  if (n <= 0) return;
  // The time and z of every channel first, in loops the compiler vectorises (the same operations
  // in the same order as the scalar kernel, so the same bits).
  work.reserveChannels(n);
  double* t = work.t.data();
  double* z = work.z.data();
  if (mirrored) {
    for (int j = 0; j < n; ++j) t[j] = t0 - x[j] + p;
  } else {
    for (int j = 0; j < n; ++j) t[j] = x[j] - t0 + p;
  }
  const double peakShift = sigma * sigma * inverseTau;
  for (int j = 0; j < n; ++j) z[j] = (peakShift - t[j]) * inverseSigma * kInverseSqrtTwo;
  // Then by region: the late side where exp alone is needed, the late side that needs erfc too,
  // and the early side (exp of the Gaussian exponent, then erfcx); a z that is not a number takes
  // the second. z falls with t, so on sorted channels each region is one run: the runs follow from
  // the number of region changes and the size of each region, counted in vectorised loops; other
  // channels are walked run by run. Every run is batched where it lies.
  int* region = work.region.data();
  for (int j = 0; j < n; ++j) {
    region[j] = z[j] >= 0.0 ? Early : z[j] <= kErfcIsTwo ? ExpOnly : WithErfc;
  }
  int changes = 0;
  for (int j = 1; j < n; ++j) changes += region[j] != region[j - 1];
  int size[3] = {0, 0, 0};
  for (int j = 0; j < n; ++j) {
    size[ExpOnly] += region[j] == ExpOnly;
    size[Early] += region[j] == Early;
  }
  size[WithErfc] = n - size[ExpOnly] - size[Early];
  const EarlyTerm earlyTerm{factor, sigma, inverseSigma, negligibleSquare};
  const RunTerm runTerm{factor, inverseTau, offset, earlyTerm};
  const Region firstRegion = static_cast<Region>(region[0]);
  const Region lastRegion = static_cast<Region>(region[n - 1]);
  if (changes == 0) return addRun(firstRegion, 0, n, runTerm, work, sum);
  if (changes == 1) {
    addRun(firstRegion, 0, size[firstRegion], runTerm, work, sum);
    return addRun(lastRegion, size[firstRegion], n, runTerm, work, sum);
  }
  if (changes == 2 && firstRegion != lastRegion) {
    const Region middle = static_cast<Region>(3 - firstRegion - lastRegion);
    const int a = size[firstRegion];
    const int b = a + size[middle];
    addRun(firstRegion, 0, a, runTerm, work, sum);
    addRun(middle, a, b, runTerm, work, sum);
    return addRun(lastRegion, b, n, runTerm, work, sum);
  }
  for (int first = 0; first < n;) {
    int end = first + 1;
    while (end < n && region[end] == region[first]) ++end;
    addRun(static_cast<Region>(region[first]), first, end, runTerm, work, sum);
    first = end;
  }
}

void addKernelTermOnChannels(const double* x, int n, double h, double t0, bool mirrored, const KernelTerm& term,
                             double negligible, KernelWork& work, double* sum) {
  const double tau = term.tau;
  const double sigma = term.sigma;
  const double p = term.position;
  // Short lifetimes, and inputs that are not finite numbers, whose regions need not be runs.
  if (n <= 0 || !(tau >= kShortLifetime) || !std::isfinite(tau) || !std::isfinite(sigma) || !(sigma > 0.0) ||
      !std::isfinite(t0) || !std::isfinite(p) || !(h > 0.0)) {
    return addKernelTerm(x, n, t0, mirrored, term, negligible, work, sum);
  }
  const double factor = term.factor;
  const auto [inverseTau, inverseSigma, offset, negligibleSquare] = termShape(factor, tau, sigma, negligible);
  work.reserveChannels(n);
  // Every time, z and Gaussian exponent below is formed as addKernelTerm forms it, so the bits agree.
  const double peakShift = sigma * sigma * inverseTau;
  auto timeAt = [&](int j) { return mirrored ? t0 - x[j] + p : x[j] - t0 + p; };
  auto zAt = [&](int j) { return (peakShift - timeAt(j)) * inverseSigma * kInverseSqrtTwo; };
  auto negligibleAt = [&](int j) {
    const double u = timeAt(j) * inverseSigma;
    const double g = u * u;
    return g > 1500.0 || g > negligibleSquare;
  };
  // The time rises with the channel (falls when mirrored) and z falls (rises), so each region is one
  // run whose bounds a bisection on z finds; on the early side the Gaussian exponent falls towards
  // t = 0 and rises beyond, so the channels whose value is not negligible are one run too.
  int lateFirst, lateEnd, erfcFirst, erfcEnd, earlyFirst, earlyEnd;
  if (!mirrored) {
    earlyFirst = 0;
    earlyEnd = partitionPoint(0, n, [&](int j) { return zAt(j) >= 0.0; });
    erfcFirst = earlyEnd;
    erfcEnd = partitionPoint(erfcFirst, n, [&](int j) { return zAt(j) > kErfcIsTwo; });
    lateFirst = erfcEnd;
    lateEnd = n;
  } else {
    lateFirst = 0;
    lateEnd = partitionPoint(0, n, [&](int j) { return zAt(j) <= kErfcIsTwo; });
    erfcFirst = lateEnd;
    erfcEnd = partitionPoint(erfcFirst, n, [&](int j) { return zAt(j) < 0.0; });
    earlyFirst = erfcEnd;
    earlyEnd = n;
  }
  const int turn =
      partitionPoint(earlyFirst, earlyEnd, [&](int j) { return mirrored ? timeAt(j) >= 0.0 : timeAt(j) < 0.0; });
  const int keptFirst = partitionPoint(earlyFirst, turn, negligibleAt);
  const int keptEnd = partitionPoint(turn, earlyEnd, [&](int j) { return !negligibleAt(j); });
  double* t = work.t.data();
  double* z = work.z.data();
  double* argument = work.argument.data();
  double* value = work.value.data();
  if (keptFirst < keptEnd) {
    for (int j = keptFirst; j < keptEnd; ++j) t[j] = timeAt(j);
    for (int j = keptFirst; j < keptEnd; ++j) z[j] = (peakShift - t[j]) * inverseSigma * kInverseSqrtTwo;
    addEarlyKept(t, z, keptFirst, keptEnd, EarlyTerm{factor, sigma, inverseSigma, negligibleSquare}, work, sum);
  }
  if (erfcFirst < erfcEnd) {
    for (int j = erfcFirst; j < erfcEnd; ++j) t[j] = timeAt(j);
    for (int j = erfcFirst; j < erfcEnd; ++j) {
      z[j] = (peakShift - t[j]) * inverseSigma * kInverseSqrtTwo;
      argument[j] = offset - t[j] * inverseTau;
    }
    vectorExpErfc(argument + erfcFirst, z + erfcFirst, erfcEnd - erfcFirst, value + erfcFirst, work.path);
    for (int j = erfcFirst; j < erfcEnd; ++j) sum[j] += factor * (0.5 * value[j]);
  }
  if (lateEnd - lateFirst < kShortestRecurrence) {
    for (int j = lateFirst; j < lateEnd; ++j) argument[j] = offset - timeAt(j) * inverseTau;
    vectorExp(argument + lateFirst, lateEnd - lateFirst, value + lateFirst, work.path);
    for (int j = lateFirst; j < lateEnd; ++j) sum[j] += factor * (0.5 * value[j] * 2.0);
    return;
  }
  addLateRecurrence(lateFirst, lateEnd, mirrored, LateTerm{factor, offset, inverseTau, h}, timeAt, work, sum);
}

}  // namespace kestor
