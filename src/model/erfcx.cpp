// erfcx(z) = f(z) / (1 + 2z) with f smooth and bounded on [0, inf), expanded in Chebyshev
// polynomials of y = (z - 4) / (z + 4). The coefficients and their truncation error
// (1.4e-18) come from tools/erfcx_chebyshev.py.
#include "model/erfcx.h"

#include <cmath>

#include "model/exact_product.h"

namespace kestor {
namespace {

constexpr double kMapScale = 4.0;
constexpr double kInverseSqrtPi = 0.56418958354775628695;
constexpr double kChebyshev[] = {
    1.17748320053744869863,
    -7.26079662030190047836e-3,
    -8.1265123236184997858e-2,
    6.00921280412222499974e-2,
    -2.8753935580276660271e-2,
    1.0595663363472860014e-2,
    -3.13692729455426423827e-3,
    7.45649437253618404312e-4,
    -1.36969650301005406814e-4,
    1.71838616003009371129e-5,
    -7.15836462345034686333e-7,
    -2.42613994424495320144e-7,
    5.57657093957035640393e-8,
    -2.10578695138094948135e-9,
    -1.17178893518849568494e-9,
    1.90983551724566879201e-10,
    1.40887176420881296646e-11,
    -6.90110832048081495534e-12,
    9.16795836411129328615e-14,
    2.14545082865545529912e-13,
    -1.47165750270106242243e-14,
    -6.66867511877040792428e-15,
    7.5045985098800830242e-16,
    2.22009300666632003438e-16,
    -3.17048989563308884684e-17,
    -8.19357030988433244307e-18,
};
constexpr int kTerms = sizeof(kChebyshev) / sizeof(kChebyshev[0]);

double erfcxNonNegative(double z) {
  // Beyond 1e8 the first asymptotic term is exact to double precision (next term 1/(2z^2)).
  if (z > 1e8) return kInverseSqrtPi / z;
  const double y = (z - kMapScale) / (z + kMapScale);
  const double twoY = 2.0 * y;
  double next = 0.0;  // Clenshaw recurrence, b(k+1) and b(k+2)
  double afterNext = 0.0;
  for (int k = kTerms - 1; k >= 1; --k) {
    const double current = twoY * next - afterNext + kChebyshev[k];
    afterNext = next;
    next = current;
  }
  const double f = y * next - afterNext + kChebyshev[0];
  return f / (1.0 + 2.0 * z);
}

}  // namespace

double erfcx(double z) {
  if (z >= 0.0) return erfcxNonNegative(z);
  if (std::isnan(z)) return z;
  // z^2 is carried with its rounding remainder: exp(z^2) reaches 1e300 and would lose 1e-13.
  const double square = z * z;
  const double remainder = productError(z, z, square);
  return 2.0 * std::exp(square) * (1.0 + remainder) - erfcxNonNegative(-z);
}

}  // namespace kestor
