// exp and erfc over arrays, from glibc's vector math library (libmvec): 4 lanes with AVX2 where the
// processor has it, else 2 lanes with SSE2, which every x86-64 has. Elsewhere the scalar functions.
#pragma once

namespace kestor {

// The instructions the array functions use: Avx2 only where the processor has AVX2 and FMA.
// Elsewhere than on x86-64 both name the scalar functions.
enum class VectorPath { Sse2, Avx2 };
// The widest path this processor runs, decided once.
VectorPath detectedVectorPath();

// out[i] = exp(a[i]) for i < n.
void vectorExp(const double* a, int n, double* out, VectorPath path);
void vectorExp(const double* a, int n, double* out);
// out[i] = exp(a[i]) * erfc(z[i]) for i < n.
void vectorExpErfc(const double* a, const double* z, int n, double* out, VectorPath path);
void vectorExpErfc(const double* a, const double* z, int n, double* out);
// out[i] = erfc(z[i]) for i < n: the bits of vectorExpErfc with exponents 0.
void vectorErfc(const double* z, int n, double* out, VectorPath path);
// Whether the 4-lane AVX2 functions are used on this processor.
bool vectorMathUsesAvx2();

}  // namespace kestor
