// The rounding error of a double product, exactly: a * b == p + productError(a, b, p)
// for p = a * b (barring overflow and underflow).
#pragma once

#include <cmath>

namespace kestor {

inline double productError(double a, double b, double p) {
#if defined(__FMA__)
  return std::fma(a, b, -p);
#else
  // Without a hardware fused multiply-add, std::fma is a slow library call: Dekker's
  // product splits each factor into two 26-bit halves whose partial products are exact.
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double aScaled = kSplitter * a;
  const double aHigh = aScaled - (aScaled - a);
  const double aLow = a - aHigh;
  const double bScaled = kSplitter * b;
  const double bHigh = bScaled - (bScaled - b);
  const double bLow = b - bHigh;
  return ((aHigh * bHigh - p) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
#endif
}

}  // namespace kestor
