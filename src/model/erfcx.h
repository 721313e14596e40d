// The scaled complementary error function erfcx(z) = exp(z^2) erfc(z).
#pragma once

#include "model/vector_math.h"

namespace kestor {

// Relative error a few units in the last place for z >= 0, where it stays finite and
// never underflows (erfcx(z) ~ 1/(z sqrt(pi)) for large z). For z < 0 it is formed as
// 2 exp(z^2) - erfcx(-z) and overflows below about -26.6. Pure and allocation-free.
double erfcx(double z);

// out[i] = erfcx(z[i]) for i < n and every z[i] >= 0: the same bits as erfcx, 4 or 2 lanes at a
// time by `path`, each lane with the scalar function's operations in its order.
void erfcxNonNegativeArray(const double* z, int n, double* out, VectorPath path);

}  // namespace kestor
