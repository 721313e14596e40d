/*
 * Takes base-10 logarithms with a fallback: a non-positive model value gives way to bcgEstimate,
 * and plotLog returns 1.0 for a non-positive number.
 */
#include "output/curve_values.h"

#include <cmath>

namespace kestor {

double plotLog(double value) { return value > 0.0 ? std::log10(value) : 1.0; }

double initialModelLog(double modelValue, double bcgEstimate) {
  if (modelValue > 0.0) return std::log10(modelValue);
  return plotLog(bcgEstimate);
}

}  // namespace kestor
