// exp and erfc over arrays, from glibc's vector math library (libmvec): 4 lanes with AVX2 where the
// processor has it, else 2 lanes with SSE2, which every x86-64 has. Elsewhere the scalar functions.
#pragma once

namespace kestor {

// out[i] = exp(a[i]) for i < n.
void vectorExp(const double* a, int n, double* out);
// out[i] = exp(a[i]) * erfc(z[i]) for i < n.
void vectorExpErfc(const double* a, const double* z, int n, double* out);
// Whether the 4-lane AVX2 functions are used on this processor.
bool vectorMathUsesAvx2();

}  // namespace kestor
