// AVX2 kernels of TpelDCT, compiled for that target only; TpelDCT calls them after the processor
// reported AVX2. No FMA: a fused multiply-add would round differently from the plain path.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "codecs/jpeg/dct_simd.h"

// Lets the compiler emit AVX2 instructions inside each function marked with it, while the rest of
// the program keeps its baseline target.
#define PEL_AVX2 __attribute__((target("avx2")))

namespace pelmora::jpeg {

namespace {

// Lane i of d[0..7] is one independent 1-D transform. The outputs overwrite d in natural index
// order: the even ones come from the sums tmp0..tmp3 and the odd ones from the differences
// tmp4..tmp7.
PEL_AVX2 inline void AanPass(__m256* d) {
  const __m256 k0707 = _mm256_set1_ps(0.707106781f), k0382 = _mm256_set1_ps(0.382683433f);
  const __m256 k0541 = _mm256_set1_ps(0.541196100f), k1306 = _mm256_set1_ps(1.306562965f);
  const __m256 tmp0 = _mm256_add_ps(d[0], d[7]), tmp7 = _mm256_sub_ps(d[0], d[7]);
  const __m256 tmp1 = _mm256_add_ps(d[1], d[6]), tmp6 = _mm256_sub_ps(d[1], d[6]);
  const __m256 tmp2 = _mm256_add_ps(d[2], d[5]), tmp5 = _mm256_sub_ps(d[2], d[5]);
  const __m256 tmp3 = _mm256_add_ps(d[3], d[4]), tmp4 = _mm256_sub_ps(d[3], d[4]);
  const __m256 tmp10 = _mm256_add_ps(tmp0, tmp3), tmp13 = _mm256_sub_ps(tmp0, tmp3);
  const __m256 tmp11 = _mm256_add_ps(tmp1, tmp2), tmp12 = _mm256_sub_ps(tmp1, tmp2);
  d[0] = _mm256_add_ps(tmp10, tmp11);
  d[4] = _mm256_sub_ps(tmp10, tmp11);
  const __m256 z1 = _mm256_mul_ps(_mm256_add_ps(tmp12, tmp13), k0707);
  d[2] = _mm256_add_ps(tmp13, z1);
  d[6] = _mm256_sub_ps(tmp13, z1);
  const __m256 o10 = _mm256_add_ps(tmp4, tmp5), o11 = _mm256_add_ps(tmp5, tmp6),
               o12 = _mm256_add_ps(tmp6, tmp7);
  // z5 is computed once and added into both z2 and z4.
  const __m256 z5 = _mm256_mul_ps(_mm256_sub_ps(o10, o12), k0382);
  const __m256 z2 = _mm256_add_ps(_mm256_mul_ps(k0541, o10), z5);
  const __m256 z4 = _mm256_add_ps(_mm256_mul_ps(k1306, o12), z5);
  const __m256 z3 = _mm256_mul_ps(o11, k0707);
  const __m256 z11 = _mm256_add_ps(tmp7, z3), z13 = _mm256_sub_ps(tmp7, z3);
  d[5] = _mm256_add_ps(z13, z2);
  d[3] = _mm256_sub_ps(z13, z2);
  d[1] = _mm256_add_ps(z11, z4);
  d[7] = _mm256_sub_ps(z11, z4);
}

// Transposes the 8 x 8 float matrix in r in place, with r[i] as row i. The unpacks and shuffles
// build 4 x 4 transposes inside each 128-bit half. permute2f128 then joins the low halves (0x20)
// for rows 0-3 and the high halves (0x31) for rows 4-7.
PEL_AVX2 inline void Transpose(__m256* r) {
  const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
  const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
  const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
  const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
  // 0x44 takes elements 0-1 of each source and 0xEE takes elements 2-3, which completes the 4 x 4
  // transposes begun by the unpacks.
  const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
  const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
  r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
  r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
  r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
  r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
  r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
  r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
  r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
  r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// Integer form for the inverse transform. The casts only reinterpret the bits, so 32-bit integers
// pass through the float shuffles unchanged.
PEL_AVX2 inline void Transpose(__m256i* r) {
  __m256 f[8];
  for (int i = 0; i < 8; ++i) f[i] = _mm256_castsi256_ps(r[i]);
  Transpose(f);
  for (int i = 0; i < 8; ++i) r[i] = _mm256_castps_si256(f[i]);
}

// x / 2^n truncated toward zero.
template <int n>
PEL_AVX2 inline __m256i DivPow2(__m256i x) {
  // bias is 2^n - 1 for negative x and 0 otherwise, so the arithmetic shift rounds toward zero
  // instead of down. For n = 6 and x = -65 this gives (-65 + 63) >> 6 = -1, where -65 >> 6 alone
  // would give -2.
  const __m256i bias = _mm256_srli_epi32(_mm256_srai_epi32(x, 31), 32 - n);
  return _mm256_srai_epi32(_mm256_add_epi32(x, bias), n);
}

PEL_AVX2 inline __m256i add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
PEL_AVX2 inline __m256i sub(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
// T(a x c): the product divided by 64, truncated toward zero.
PEL_AVX2 inline __m256i mulT(__m256i a, __m256i c) { return DivPow2<6>(_mm256_mullo_epi32(a, c)); }

}  // namespace

namespace {

// Level-shifts the samples by 128, so 0..255 becomes -128..127, and leaves coefficient (u, v) in
// lane v of d[u]. The first pass runs down the columns, the transpose turns rows into lanes for
// the second pass, and the last transpose restores row order.
PEL_AVX2 inline void TransformBlock(const uint8_t* samples, ptrdiff_t stride, __m256* d) {
  const __m256i shift = _mm256_set1_epi32(128);
  for (int r = 0; r < 8; ++r) {
    // Each row is read as exactly 8 bytes, so only 8 bytes per row are touched, whatever the
    // stride.
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + r * stride));
    d[r] = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_cvtepu8_epi32(bytes), shift));
  }
  AanPass(d);  // columns
  Transpose(d);
  AanPass(d);  // rows (held as columns)
  Transpose(d);
}

// Handles two rows per step. The aligned loads need multipliers on a 32-byte boundary, as
// ForwardMultipliers is declared. cvtps_epi32 rounds in the current rounding mode (nearest-even by
// default), and packs saturates to the int16 range.
PEL_AVX2 inline void QuantiseBlock(const float* multipliers, const __m256* d, int16_t* out) {
  for (int r = 0; r < 8; r += 2) {
    const __m256i a = _mm256_cvtps_epi32(_mm256_mul_ps(d[r], _mm256_load_ps(multipliers + r * 8)));
    const __m256i b =
        _mm256_cvtps_epi32(_mm256_mul_ps(d[r + 1], _mm256_load_ps(multipliers + r * 8 + 8)));
    // packs works per 128-bit lane: reorder the 64-bit quarters afterwards.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
    // One 32-byte store writes rows r and r + 1 together, so out must hold 64 contiguous int16
    // values.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r * 8), packed);
  }
}

}  // namespace

PEL_AVX2 void ForwardDctAvx2(const float* multipliers, const uint8_t* samples, ptrdiff_t stride,
                             int16_t* out) {
  __m256 d[8];
  TransformBlock(samples, stride, d);
  QuantiseBlock(multipliers, d, out);
}

PEL_AVX2 void ForwardOutputsAvx2(const uint8_t* samples, ptrdiff_t stride, float* outputs) {
  __m256 d[8];
  TransformBlock(samples, stride, d);
  for (int r = 0; r < 8; ++r) _mm256_storeu_ps(outputs + r * 8, d[r]);
}

// Reloading the stored floats is exact, so this gives the same bits as the tail of ForwardDctAvx2
// for outputs written by ForwardOutputsAvx2.
PEL_AVX2 void QuantiseAvx2(const float* multipliers, const float* outputs, int16_t* out) {
  __m256 d[8];
  for (int r = 0; r < 8; ++r) d[r] = _mm256_loadu_ps(outputs + r * 8);
  QuantiseBlock(multipliers, d, out);
}

PEL_AVX2 void InverseDctAvx2(const int32_t* multipliers, const int16_t* coef, uint8_t* samples,
                             ptrdiff_t stride) {
  // Rows of the block become lanes: X[k] holds coefficient k of each of the 8 rows.
  __m256i X[8];
  // Multiplies each coefficient by its de-quantisation multiplier in natural order, before the
  // transpose. mullo keeps only the low 32 bits of each product.
  for (int r = 0; r < 8; ++r) {
    const __m256i c =
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + r * 8)));
    X[r] = _mm256_mullo_epi32(
        c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(multipliers + r * 8)));
  }
  Transpose(X);
  // c1, c2 and c3 are factors in 64ths, applied only through mulT, which truncates each product
  // toward zero.
  const __m256i c1 = _mm256_set1_epi32(35), c2 = _mm256_set1_epi32(45), c3 = _mm256_set1_epi32(84);
  __m256i ws[8];
  {
    // First pass: lane j carries row j. The even inputs X[0], X[4], X[2], X[6] and the odd inputs
    // X[1], X[5], X[3], X[7] combine into ws[0..7]. ws[0]/ws[7], ws[1]/ws[6] and ws[3]/ws[4] share
    // K and A, L + H and F2, and P and I, differing only in the sign of the second term.
    const __m256i F = mulT(sub(X[1], X[7]), c1);
    const __m256i G = mulT(sub(X[5], X[3]), c3);
    const __m256i H = mulT(sub(X[2], X[6]), c2);
    const __m256i I = mulT(add(F, G), c2);
    const __m256i J = mulT(sub(sub(add(X[1], X[7]), X[5]), X[3]), c2);
    const __m256i K = add(add(add(add(X[0], X[4]), X[2]), X[6]), H);
    const __m256i A = sub(add(add(add(add(add(F, I), X[5]), X[3]), X[1]), X[7]), G);
    const __m256i L = sub(X[0], X[4]);
    const __m256i F2 = sub(add(add(F, I), J), G);
    const __m256i P = sub(sub(sub(add(X[0], X[4]), X[2]), X[6]), H);
    ws[0] = add(K, A);
    ws[1] = add(add(L, H), F2);
    ws[2] = sub(add(add(L, I), J), H);
    ws[3] = add(P, I);
    ws[4] = sub(P, I);
    ws[5] = sub(sub(sub(L, H), I), J);
    ws[6] = sub(add(L, H), F2);
    ws[7] = sub(K, A);
  }
  Transpose(ws);  // lanes are columns again; ws[r] is row r
  // 526336 is 128 × 4096 + 2048. Added through w and V to every output, it restores the level
  // shift of 128 and, for non-negative sums, turns the truncating divide by 4096 below into
  // rounding to nearest.
  const __m256i bias = _mm256_set1_epi32(526336);
  // a to h take the roles that X[0], X[4], X[2], X[6], X[1], X[5], X[3], X[7] had in the first
  // pass. The second pass therefore repeats the same graph down the columns, with lanes as
  // columns.
  const __m256i a = ws[0], e = ws[1], c = ws[2], g = ws[3], b = ws[4], f = ws[5], d = ws[6],
                h = ws[7];
  const __m256i l = mulT(sub(e, h), c1);
  const __m256i m = mulT(sub(f, g), c3);
  const __m256i o = mulT(sub(c, d), c2);
  const __m256i t = mulT(add(l, m), c2);
  const __m256i u = mulT(sub(sub(add(e, h), f), g), c2);
  const __m256i w = add(add(a, b), bias);
  const __m256i C = add(add(c, d), o);
  const __m256i F = sub(add(add(add(add(add(f, l), t), g), e), h), m);
  const __m256i V = sub(add(bias, a), b);
  const __m256i L = sub(add(add(l, t), u), m);
  const __m256i rows[8] = {add(add(w, C), F), add(add(V, o), L), sub(add(add(V, t), u), o),
                           sub(add(w, t), C), sub(sub(w, C), t), sub(sub(sub(V, o), t), u),
                           sub(add(V, o), L), sub(add(w, C), F)};
  for (int r = 0; r < 8; r += 2) {
    // DivPow2<12> removes the 12 fraction bits. packs and then packus both saturate, so every
    // sample clamps to 0..255.
    const __m256i s0 = DivPow2<12>(rows[r]), s1 = DivPow2<12>(rows[r + 1]);
    const __m256i words = _mm256_packs_epi32(s0, s1);  // [r0 lo, r1 lo | r0 hi, r1 hi]
    const __m256i bytes = _mm256_packus_epi16(words, words);
    // bytes: lane 0 = r0[0..3] r1[0..3] (x2), lane 1 = r0[4..7] r1[4..7] (x2)
    const __m128i lo = _mm256_castsi256_si128(bytes), hi = _mm256_extracti128_si256(bytes, 1);
    const __m128i row01 = _mm_unpacklo_epi32(lo, hi);  // r0[0..3] r0[4..7] r1[0..3] r1[4..7]
    // Each store writes 8 bytes of one row; the second row comes from the upper half of row01.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(samples + r * stride), row01);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(samples + (r + 1) * stride),
                     _mm_srli_si128(row01, 8));
  }
}

}  // namespace pelmora::jpeg
#endif
