/*
 * Computes exp, erfc and their product over arrays, choosing between a 2-lane and a 4-lane
 * implementation at run time. The public functions dispatch on a path, either given by the caller
 * or detected from the processor. Each implementation handles full vectors first and then passes
 * the remainder through a padded local buffer to the same library function. Off x86-64 the path is
 * ignored and plain scalar loops run.
 */
#include "model/vector_math.h"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>

// libmvec's entry points, named by the vector function ABI: b = SSE2 (2 lanes), d = AVX2 (4 lanes).
extern "C" {
__m128d _ZGVbN2v_exp(__m128d);
__m128d _ZGVbN2v_erfc(__m128d);
// Declared for AVX2 as they are built, so that every compiler passes their vectors in registers.
__attribute__((target("avx2"))) __m256d _ZGVdN4v_exp(__m256d);
__attribute__((target("avx2"))) __m256d _ZGVdN4v_erfc(__m256d);
}
#endif

namespace kestor {
namespace {

#if defined(__x86_64__)
// The remainder of an array is copied into a full vector padded with zeros, so that every lane
// the library sees holds a defined argument.
template <int Lanes, class Body>
void byVectors(int n, Body body) {
  // With 2 lanes and n = 5 the body is called with (0, 2), (2, 2) and (4, 1). With n = 0 it is not
  // called.
  int i = 0;
  for (; i + Lanes <= n; i += Lanes) body(i, Lanes);
  if (i < n) body(i, n - i);
}

void expSse2(const double* a, int n, double* out) {
  byVectors<2>(n, [&](int i, int count) {
    alignas(16) double in[2] = {0.0, 0.0};
    for (int k = 0; k < count; ++k) in[k] = a[i + k];
    alignas(16) double result[2];
    _mm_store_pd(result, _ZGVbN2v_exp(_mm_load_pd(in)));
    // Only count results are copied back, so the result of a padding lane never lands in out
    // beyond n.
    for (int k = 0; k < count; ++k) out[i + k] = result[k];
  });
}

void expErfcSse2(const double* a, const double* z, int n, double* out) {
  byVectors<2>(n, [&](int i, int count) {
    alignas(16) double inA[2] = {0.0, 0.0};
    alignas(16) double inZ[2] = {0.0, 0.0};
    for (int k = 0; k < count; ++k) {
      inA[k] = a[i + k];
      inZ[k] = z[i + k];
    }
    alignas(16) double result[2];
    // Both inputs of a block are read before its results are written, so out may be the same array
    // as a or z.
    _mm_store_pd(result, _mm_mul_pd(_ZGVbN2v_exp(_mm_load_pd(inA)), _ZGVbN2v_erfc(_mm_load_pd(inZ))));
    for (int k = 0; k < count; ++k) out[i + k] = result[k];
  });
}

void erfcSse2(const double* z, int n, double* out) {
  byVectors<2>(n, [&](int i, int count) {
    alignas(16) double in[2] = {0.0, 0.0};
    for (int k = 0; k < count; ++k) in[k] = z[i + k];
    alignas(16) double result[2];
    _mm_store_pd(result, _ZGVbN2v_erfc(_mm_load_pd(in)));
    for (int k = 0; k < count; ++k) out[i + k] = result[k];
  });
}

// The attribute allows AVX2 and FMA instructions in this function whatever the rest of the file is
// built for, so it may run only where hasAvx2 is true.
__attribute__((target("avx2,fma"))) void erfcAvx2(const double* z, int n, double* out) {
  int i = 0;
  // The caller's arrays need no particular alignment, hence the unaligned load and store. For n =
  // 10 this loop covers 0 to 7 and leaves two elements.
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, _ZGVdN4v_erfc(_mm256_loadu_pd(z + i)));
  if (i < n) {
    alignas(32) double in[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; i + k < n; ++k) in[k] = z[i + k];
    alignas(32) double result[4];
    _mm256_store_pd(result, _ZGVdN4v_erfc(_mm256_load_pd(in)));
    for (int k = 0; i + k < n; ++k) out[i + k] = result[k];
  }
}

__attribute__((target("avx2,fma"))) void expAvx2(const double* a, int n, double* out) {
  int i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, _ZGVdN4v_exp(_mm256_loadu_pd(a + i)));
  // The remainder also goes through the vector function, not std::erfc, whose last bits may differ
  // from those of the full blocks.
  if (i < n) {
    alignas(32) double in[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; i + k < n; ++k) in[k] = a[i + k];
    alignas(32) double result[4];
    _mm256_store_pd(result, _ZGVdN4v_exp(_mm256_load_pd(in)));
    for (int k = 0; i + k < n; ++k) out[i + k] = result[k];
  }
}

__attribute__((target("avx2,fma"))) void expErfcAvx2(const double* a, const double* z, int n,
                                                      double* out) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d e = _ZGVdN4v_exp(_mm256_loadu_pd(a + i));
    _mm256_storeu_pd(out + i, _mm256_mul_pd(e, _ZGVdN4v_erfc(_mm256_loadu_pd(z + i))));
  }
  // Padding lanes compute exp(0) * erfc(0) = 1, which stays in the local buffer.
  if (i < n) {
    alignas(32) double inA[4] = {0.0, 0.0, 0.0, 0.0};
    alignas(32) double inZ[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; i + k < n; ++k) {
      inA[k] = a[i + k];
      inZ[k] = z[i + k];
    }
    alignas(32) double result[4];
    const __m256d e = _ZGVdN4v_exp(_mm256_load_pd(inA));
    _mm256_store_pd(result, _mm256_mul_pd(e, _ZGVdN4v_erfc(_mm256_load_pd(inZ))));
    for (int k = 0; i + k < n; ++k) out[i + k] = result[k];
  }
}

// Both features are tested because the 4-lane functions are compiled for AVX2 and FMA together.
bool hasAvx2() {
  // Decided once; the answer never changes while the program runs.
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return avx2;
}
#endif

}  // namespace

VectorPath detectedVectorPath() {
#if defined(__x86_64__)
  return hasAvx2() ? VectorPath::Avx2 : VectorPath::Sse2;
#else
  return VectorPath::Sse2;
#endif
}

void vectorExp(const double* a, int n, double* out, VectorPath path) {
#if defined(__x86_64__)
  // The path is taken as given, without asking the processor again. Callers that pass Avx2
  // themselves must have it from detectedVectorPath or an equal test.
  if (path == VectorPath::Avx2) return expAvx2(a, n, out);
  return expSse2(a, n, out);
#else
  (void)path;
  for (int i = 0; i < n; ++i) out[i] = std::exp(a[i]);
#endif
}

void vectorExp(const double* a, int n, double* out) { vectorExp(a, n, out, detectedVectorPath()); }

void vectorExpErfc(const double* a, const double* z, int n, double* out, VectorPath path) {
#if defined(__x86_64__)
  if (path == VectorPath::Avx2) return expErfcAvx2(a, z, n, out);
  return expErfcSse2(a, z, n, out);
#else
  (void)path;
  for (int i = 0; i < n; ++i) out[i] = std::exp(a[i]) * std::erfc(z[i]);
#endif
}

void vectorExpErfc(const double* a, const double* z, int n, double* out) {
  vectorExpErfc(a, z, n, out, detectedVectorPath());
}

void vectorErfc(const double* z, int n, double* out, VectorPath path) {
#if defined(__x86_64__)
  if (path == VectorPath::Avx2) return erfcAvx2(z, n, out);
  return erfcSse2(z, n, out);
#else
  (void)path;
  for (int i = 0; i < n; ++i) out[i] = std::erfc(z[i]);
#endif
}

bool vectorMathUsesAvx2() { return detectedVectorPath() == VectorPath::Avx2; }

}  // namespace kestor
