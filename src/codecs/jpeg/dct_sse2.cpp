// SSE2 kernels of TpelDCT (every x86-64 processor has SSE2).
#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#include "codecs/jpeg/dct.h"
#include "codecs/jpeg/dct_simd.h"

namespace pelmora::jpeg {

namespace {

// The AAN flow graph on 8 vectors; lane i of every vector is one independent 1-D transform.
inline void AanPass(__m128* d) {
  const __m128 k0707 = _mm_set1_ps(0.707106781f), k0382 = _mm_set1_ps(0.382683433f);
  const __m128 k0541 = _mm_set1_ps(0.541196100f), k1306 = _mm_set1_ps(1.306562965f);
  const __m128 tmp0 = _mm_add_ps(d[0], d[7]), tmp7 = _mm_sub_ps(d[0], d[7]);
  const __m128 tmp1 = _mm_add_ps(d[1], d[6]), tmp6 = _mm_sub_ps(d[1], d[6]);
  const __m128 tmp2 = _mm_add_ps(d[2], d[5]), tmp5 = _mm_sub_ps(d[2], d[5]);
  const __m128 tmp3 = _mm_add_ps(d[3], d[4]), tmp4 = _mm_sub_ps(d[3], d[4]);
  const __m128 tmp10 = _mm_add_ps(tmp0, tmp3), tmp13 = _mm_sub_ps(tmp0, tmp3);
  const __m128 tmp11 = _mm_add_ps(tmp1, tmp2), tmp12 = _mm_sub_ps(tmp1, tmp2);
  d[0] = _mm_add_ps(tmp10, tmp11);
  d[4] = _mm_sub_ps(tmp10, tmp11);
  const __m128 z1 = _mm_mul_ps(_mm_add_ps(tmp12, tmp13), k0707);
  d[2] = _mm_add_ps(tmp13, z1);
  d[6] = _mm_sub_ps(tmp13, z1);
  const __m128 o10 = _mm_add_ps(tmp4, tmp5), o11 = _mm_add_ps(tmp5, tmp6),
               o12 = _mm_add_ps(tmp6, tmp7);
  const __m128 z5 = _mm_mul_ps(_mm_sub_ps(o10, o12), k0382);
  const __m128 z2 = _mm_add_ps(_mm_mul_ps(k0541, o10), z5);
  const __m128 z4 = _mm_add_ps(_mm_mul_ps(k1306, o12), z5);
  const __m128 z3 = _mm_mul_ps(o11, k0707);
  const __m128 z11 = _mm_add_ps(tmp7, z3), z13 = _mm_sub_ps(tmp7, z3);
  d[5] = _mm_add_ps(z13, z2);
  d[3] = _mm_sub_ps(z13, z2);
  d[1] = _mm_add_ps(z11, z4);
  d[7] = _mm_sub_ps(z11, z4);
}

// Transposes the 8 x 8 matrix held as lo[r] (columns 0-3) and hi[r] (columns 4-7).
inline void Transpose(__m128* lo, __m128* hi) {
  // Treats the block as four 4 x 4 quadrants: a top-left, b top-right, c bottom-left and d
  // bottom-right, each transposed in place.
  __m128 a[4] = {lo[0], lo[1], lo[2], lo[3]}, b[4] = {hi[0], hi[1], hi[2], hi[3]};
  __m128 c[4] = {lo[4], lo[5], lo[6], lo[7]}, d[4] = {hi[4], hi[5], hi[6], hi[7]};
  _MM_TRANSPOSE4_PS(a[0], a[1], a[2], a[3]);
  _MM_TRANSPOSE4_PS(b[0], b[1], b[2], b[3]);
  _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]);
  _MM_TRANSPOSE4_PS(d[0], d[1], d[2], d[3]);
  // Transposing the whole matrix also swaps the off-diagonal quadrants, so c moves to the
  // top-right and b to the bottom-left.
  for (int i = 0; i < 4; ++i) {
    lo[i] = a[i];
    hi[i] = c[i];
    lo[i + 4] = b[i];
    hi[i + 4] = d[i];
  }
}

// The transform of one block into lo[r] (columns 0-3 of row r) and hi[r] (columns 4-7).
inline void TransformBlock(const uint8_t* samples, ptrdiff_t stride, __m128* lo, __m128* hi) {
  // SSE2 has no byte-to-int32 widening, so the bytes are zero-extended by unpacking with zero
  // twice, first to 16 bits and then to 32, before the level shift by 128.
  const __m128i zero = _mm_setzero_si128(), shift = _mm_set1_epi32(128);
  for (int r = 0; r < 8; ++r) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + r * stride));
    const __m128i words = _mm_unpacklo_epi8(bytes, zero);
    lo[r] = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_unpacklo_epi16(words, zero), shift));
    hi[r] = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_unpackhi_epi16(words, zero), shift));
  }
  // Each pass runs on both halves because one vector holds only four columns.
  AanPass(lo);  // columns
  AanPass(hi);
  Transpose(lo, hi);
  AanPass(lo);  // rows (now held as columns)
  AanPass(hi);
  Transpose(lo, hi);
}

// One row per step: lo supplies columns 0-3 and hi columns 4-7. The aligned loads need the
// multipliers on a 16-byte boundary. The conversions round in the current mode, and packs
// saturates to int16 while writing the row's eight coefficients contiguously.
inline void QuantiseBlock(const float* multipliers, const __m128* lo, const __m128* hi,
                          int16_t* out) {
  for (int r = 0; r < 8; ++r) {
    const __m128i a = _mm_cvtps_epi32(_mm_mul_ps(lo[r], _mm_load_ps(multipliers + r * 8)));
    const __m128i b = _mm_cvtps_epi32(_mm_mul_ps(hi[r], _mm_load_ps(multipliers + r * 8 + 4)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * 8), _mm_packs_epi32(a, b));
  }
}

}  // namespace

void ForwardDctSse2(const float* multipliers, const uint8_t* samples, ptrdiff_t stride,
                    int16_t* out) {
  __m128 lo[8], hi[8];
  TransformBlock(samples, stride, lo, hi);
  QuantiseBlock(multipliers, lo, hi, out);
}

// Stores the floats before any multiply, in natural order, eight per row in two halves.
void ForwardOutputsSse2(const uint8_t* samples, ptrdiff_t stride, float* outputs) {
  __m128 lo[8], hi[8];
  TransformBlock(samples, stride, lo, hi);
  for (int r = 0; r < 8; ++r) {
    _mm_storeu_ps(outputs + r * 8, lo[r]);
    _mm_storeu_ps(outputs + r * 8 + 4, hi[r]);
  }
}

// Loads the floats back exactly as ForwardOutputsSse2 stored them, so the result matches
// ForwardDctSse2 on the same block.
void QuantiseSse2(const float* multipliers, const float* outputs, int16_t* out) {
  __m128 lo[8], hi[8];
  for (int r = 0; r < 8; ++r) {
    lo[r] = _mm_loadu_ps(outputs + r * 8);
    hi[r] = _mm_loadu_ps(outputs + r * 8 + 4);
  }
  QuantiseBlock(multipliers, lo, hi, out);
}

}  // namespace pelmora::jpeg
#endif
