// erfcx(z) = f(z) / (1 + 2z) with f smooth and bounded on [0, inf). With y = (z - 4) / (z + 4)
// in [-1, 1), f is one polynomial of degree 11 per eighth of that interval, in the local
// variable s in [-1, 1]. The table and its truncation error (2.3e-18 relative) come from
// tools/erfcx_chebyshev.py.
#include "model/erfcx.h"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "model/exact_product.h"

namespace kestor {
namespace {

// z = 4 lands on y = 0, so half of the pieces cover [0, 4). The table holds f in terms of this y,
// so changing the value alone invalidates it.
constexpr double kMapScale = 4.0;
// Beyond this the first asymptotic term is exact to double precision (next term 1/(2z^2)).
constexpr double kAsymptotic = 1e8;
constexpr double kInverseSqrtPi = 0.56418958354775628695;
constexpr int kPieces = 8;
// Row p holds f for y from -1 + p/4 to -1 + (p + 1)/4, and entry k is the factor of s^k. Row 4
// starts at z = 4 and row 7 at z = 28.
constexpr double kPieceCoefficients[kPieces][12] = {
    {1.16245117605342116, 1.154938980786852589e-1, -3.936502733246733987e-2, 6.75693819009921265e-3, -7.698356173007208572e-4, 6.188653010725288611e-5, -3.467547666736635277e-6, 1.214571911767577167e-7, -1.389616076411757307e-9, -8.627836853089030469e-11, 3.479583119209071306e-12, 4.533487176028197649e-14},
    {1.279490594689407007, 1.882026987008330232e-2, -1.310196939028078968e-2, 2.584023850865537668e-3, -3.268711529353235694e-4, 2.971090435903078657e-5, -1.968635354497837911e-6, 9.027257227081184226e-8, -2.291257267962804211e-9, -1.467746648236045218e-11, 3.263781915515967788e-12, -5.950187364251209879e-14},
    {1.281001229532471789, -1.100222596350915986e-2, -3.481808684795442494e-3, 8.889243465111025981e-4, -1.251882144046544011e-4, 1.263843262331092839e-5, -9.613582372507455456e-7, 5.425553286961174146e-8, -2.066046809344272893e-9, 3.333958081695207019e-11, 1.402050582192878823e-12, -9.410296952095025125e-14},
    {1.250527263239039439, -1.741962378806818855e-2, -3.395065954861054616e-4, 2.660162136945380013e-4, -4.345843564669376984e-5, 4.80981559641876426e-6, -4.074077594352515765e-7, 2.68714441042866572e-8, -1.329685442730667634e-9, 4.276453620379068602e-11, -2.888664168383075944e-13, -5.179612366572120061e-14},
    {1.215893744665951771, -1.66587892821127647e-2, 5.164627979648054287e-4, 5.84447772850468009e-5, -1.360341243891218811e-5, 1.664968647726403405e-6, -1.530109062275265332e-7, 1.125815982553190857e-8, -6.626093308223486103e-10, 2.960440804637607651e-11, -8.266233360936613468e-13, -1.26819796596338079e-15},
    {1.184936692938823649, -1.421866144104230251e-2, 6.43629434562492838e-4, -3.001850696210321468e-6, -3.615900648237707348e-6, 5.307527464787927541e-7, -5.244986832064063242e-8, 4.146177120309980989e-9, -2.717309720893772388e-10, 1.461201932111199029e-11, -6.073504405855530736e-13, 1.569879388965667663e-14},
    {1.159006113914546563, -1.176187491837934881e-2, 5.710690338692654834e-4, -1.718611778881094341e-5, -5.473572492038043086e-7, 1.529223487447939107e-7, -1.68269736258453724e-8, 1.401940731012646447e-9, -9.762291848664123678e-11, 5.801998083228121765e-12, -2.911594311722472574e-13, 1.154125433084489547e-14},
    {1.137624367296343019, -9.69180451240673759e-3, 4.638019262415876557e-4, -1.75030657278853603e-5, 2.753948048718871872e-7, 3.469348717173813312e-8, -5.056898444693609458e-9, 4.502639600091882514e-10, -3.251663344371627988e-11, 2.027662385405002172e-12, -1.112255685020425399e-13, 5.227633373432980024e-15},
};

// z must be a number and not negative, or the table index is meaningless. For z = 4, y = 0, scaled
// = 4, piece = 4 and s = -1; row 4 then sums to about 1.2330, and dividing by 9 gives 0.1370.
double erfcxNonNegative(double z) {
  // The test comes before the mapping because an infinite z would make y infinity over infinity, a
  // NaN; here it gives 0.
  if (z > kAsymptotic) return kInverseSqrtPi / z;
  const double y = (z - kMapScale) / (z + kMapScale);
  const double scaled = (y + 1.0) * (0.5 * kPieces);  // in [0, kPieces)
  int piece = static_cast<int>(scaled);
  // Even at z = 1e8 scaled is about 8 - 3.2e-7, so the clamp takes effect only if kAsymptotic
  // grows until y rounds to 1. The index would then be 8, one row past the table.
  if (piece > kPieces - 1) piece = kPieces - 1;
  // Stretches the position inside the piece from [0, 1) to [-1, 1): scaled = 6.25 gives piece 6
  // and s = -0.5.
  const double s = 2.0 * (scaled - piece) - 1.0;
  const double* c = kPieceCoefficients[piece];
  // Estrin's scheme: short dependency chains instead of one long Horner chain.
  const double s2 = s * s;
  const double s4 = s2 * s2;
  // low, middle and high cover the powers 0 to 3, 4 to 7 and 8 to 11, the last two still lacking
  // s^4 and s^8. Regrouping changes the rounding, so an edit here must be repeated in both lane
  // functions.
  const double low = (c[0] + c[1] * s) + (c[2] + c[3] * s) * s2;
  const double middle = (c[4] + c[5] * s) + (c[6] + c[7] * s) * s2;
  const double high = (c[8] + c[9] * s) + (c[10] + c[11] * s) * s2;
  const double f = (low + middle * s4) + high * (s4 * s4);
  return f / (1.0 + 2.0 * z);
}

#if defined(__x86_64__)
// The lanes repeat erfcxNonNegative operation by operation (no fused multiply-add: the AVX2 function
// is built without FMA, so the compiler cannot contract a product and a sum). A lane beyond the
// asymptotic bound evaluates the polynomial at 0 and takes the asymptotic value instead; a lane's
// coefficients are gathered by its piece, or broadcast when all lanes share one piece, as
// neighbouring channels do.
__m128d erfcxLanesSse2(__m128d z) {
  const __m128d far = _mm_cmpgt_pd(z, _mm_set1_pd(kAsymptotic));
  // Far lanes become 0 and so map to piece 0. An infinite z left in place would give a NaN, whose
  // conversion to int yields the most negative integer, and the row lookup would leave the table.
  const __m128d near = _mm_andnot_pd(far, z);
  const __m128d scale = _mm_set1_pd(kMapScale);
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d two = _mm_set1_pd(2.0);
  const __m128d y = _mm_div_pd(_mm_sub_pd(near, scale), _mm_add_pd(near, scale));
  const __m128d scaled = _mm_mul_pd(_mm_add_pd(y, one), _mm_set1_pd(0.5 * kPieces));
  // Truncation equals floor because scaled is not negative. The clamp works on doubles since SSE2
  // has no packed minimum for 32-bit integers.
  const __m128d piece = _mm_min_pd(_mm_cvtepi32_pd(_mm_cvttpd_epi32(scaled)), _mm_set1_pd(kPieces - 1));
  const __m128i index = _mm_cvttpd_epi32(piece);
  const double* row0 = kPieceCoefficients[_mm_cvtsi128_si32(index)];
  // Shifting by 4 bytes brings the second lane's index into the low position, the one
  // _mm_cvtsi128_si32 reads.
  const double* row1 = kPieceCoefficients[_mm_cvtsi128_si32(_mm_srli_si128(index, 4))];
  __m128d c[12];
  for (int k = 0; k < 12; ++k) c[k] = _mm_set_pd(row1[k], row0[k]);
  const __m128d s = _mm_sub_pd(_mm_mul_pd(two, _mm_sub_pd(scaled, piece)), one);
  const __m128d s2 = _mm_mul_pd(s, s);
  const __m128d s4 = _mm_mul_pd(s2, s2);
  __m128d pair[3];
  for (int p = 0; p < 3; ++p) {
    const __m128d* d = c + 4 * p;
    pair[p] = _mm_add_pd(_mm_add_pd(d[0], _mm_mul_pd(d[1], s)),
                         _mm_mul_pd(_mm_add_pd(d[2], _mm_mul_pd(d[3], s)), s2));
  }
  const __m128d low = pair[0];
  const __m128d middle = pair[1];
  const __m128d high = pair[2];
  const __m128d f = _mm_add_pd(_mm_add_pd(low, _mm_mul_pd(middle, s4)), _mm_mul_pd(high, _mm_mul_pd(s4, s4)));
  const __m128d value = _mm_div_pd(f, _mm_add_pd(one, _mm_mul_pd(two, near)));
  // Divides by z, as near is 0 in the far lanes. A lane with z = 0 gets infinity here, which the
  // mask below discards.
  const __m128d asymptotic = _mm_div_pd(_mm_set1_pd(kInverseSqrtPi), z);
  return _mm_or_pd(_mm_and_pd(far, asymptotic), _mm_andnot_pd(far, value));
}

// The attribute lets this function use AVX2 whatever the build's baseline, so it may run only on a
// processor that has it.
__attribute__((target("avx2"))) __m256d erfcxLanesAvx2(__m256d z) {
  const __m256d far = _mm256_cmp_pd(z, _mm256_set1_pd(kAsymptotic), _CMP_GT_OQ);
  const __m256d near = _mm256_andnot_pd(far, z);
  const __m256d scale = _mm256_set1_pd(kMapScale);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d two = _mm256_set1_pd(2.0);
  const __m256d y = _mm256_div_pd(_mm256_sub_pd(near, scale), _mm256_add_pd(near, scale));
  const __m256d scaled = _mm256_mul_pd(_mm256_add_pd(y, one), _mm256_set1_pd(0.5 * kPieces));
  const __m256d piece =
      _mm256_min_pd(_mm256_cvtepi32_pd(_mm256_cvttpd_epi32(scaled)), _mm256_set1_pd(kPieces - 1));
  const __m128i index = _mm256_cvttpd_epi32(piece);
  const __m256d s = _mm256_sub_pd(_mm256_mul_pd(two, _mm256_sub_pd(scaled, piece)), one);
  const __m256d s2 = _mm256_mul_pd(s, s);
  const __m256d s4 = _mm256_mul_pd(s2, s2);
  // All 16 mask bits are set only when the four indices equal the one in lane 0.
  const bool onePiece = _mm_movemask_epi8(_mm_cmpeq_epi32(index, _mm_shuffle_epi32(index, 0))) == 0xFFFF;
  __m256d c[12];
  if (onePiece) {
    const double* row = kPieceCoefficients[_mm_cvtsi128_si32(index)];
    for (int k = 0; k < 12; ++k) c[k] = _mm256_broadcast_sd(row + k);
  } else {
    // The masked form: the plain one starts from an undefined register, which GCC 12 warns about.
    const __m128i rows = _mm_mullo_epi32(index, _mm_set1_epi32(12));
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    for (int k = 0; k < 12; ++k) {
      // rows counts doubles from the table's start: piece 3 gives 36, and with k = 2 element 38 is
      // read, row 3, column 2. The 12 in rows must stay the row length.
      c[k] = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), &kPieceCoefficients[0][k], rows, all, 8);
    }
  }
  __m256d pair[3];
  for (int p = 0; p < 3; ++p) {
    const __m256d* d = c + 4 * p;
    pair[p] = _mm256_add_pd(_mm256_add_pd(d[0], _mm256_mul_pd(d[1], s)),
                            _mm256_mul_pd(_mm256_add_pd(d[2], _mm256_mul_pd(d[3], s)), s2));
  }
  const __m256d low = pair[0];
  const __m256d middle = pair[1];
  const __m256d high = pair[2];
  const __m256d f = _mm256_add_pd(_mm256_add_pd(low, _mm256_mul_pd(middle, s4)),
                                  _mm256_mul_pd(high, _mm256_mul_pd(s4, s4)));
  const __m256d value = _mm256_div_pd(f, _mm256_add_pd(one, _mm256_mul_pd(two, near)));
  const __m256d asymptotic = _mm256_div_pd(_mm256_set1_pd(kInverseSqrtPi), z);
  return _mm256_blendv_pd(value, asymptotic, far);
}

// Whole vectors, then the remainder padded with zeros.
void erfcxSse2(const double* z, int n, double* out) {
  int i = 0;
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, erfcxLanesSse2(_mm_loadu_pd(z + i)));
  // For n = 5 the loop handles elements 0 to 3 and this line element 4. Only the low lane is
  // stored, so out[n] is not touched.
  if (i < n) _mm_store_sd(out + i, erfcxLanesSse2(_mm_set_pd(0.0, z[i])));
}

__attribute__((target("avx2"))) void erfcxAvx2(const double* z, int n, double* out) {
  int i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, erfcxLanesAvx2(_mm256_loadu_pd(z + i)));
  if (i < n) {
    // The aligned load and store below need the 32-byte alignment. Zero is a valid argument, so
    // the padding lanes stay inside the table and the copy back drops them.
    alignas(32) double in[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; i + k < n; ++k) in[k] = z[i + k];
    alignas(32) double result[4];
    _mm256_store_pd(result, erfcxLanesAvx2(_mm256_load_pd(in)));
    for (int k = 0; i + k < n; ++k) out[i + k] = result[k];
  }
}
#endif

}  // namespace

double erfcx(double z) {
  if (z >= 0.0) return erfcxNonNegative(z);
  // A NaN fails the test above and must leave here, before the last line passes it on to the cast
  // to int.
  if (std::isnan(z)) return z;
  // z^2 is carried with its rounding remainder: exp(z^2) reaches 1e300 and would lose 1e-13.
  const double square = z * z;
  // exp(square + remainder) is taken as exp(square) (1 + remainder). Near z = -26 the square is
  // about 676 and the remainder at most 5.7e-14, so the dropped second-order term is far below
  // double precision.
  const double remainder = productError(z, z, square);
  return 2.0 * std::exp(square) * (1.0 + remainder) - erfcxNonNegative(-z);
}

void erfcxNonNegativeArray(const double* z, int n, double* out, VectorPath path) {
#if defined(__x86_64__)
  // The caller must pass this path only where the processor supports AVX2; any other value takes
  // SSE2, which every x86-64 processor has.
  if (path == VectorPath::Avx2) return erfcxAvx2(z, n, out);
  return erfcxSse2(z, n, out);
#else
  (void)path;
  for (int i = 0; i < n; ++i) out[i] = erfcxNonNegative(z[i]);
#endif
}

}  // namespace kestor
