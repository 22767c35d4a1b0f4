#include "analysis/difference_sums.h"

#include "platform/cpu_features.h"

#if defined(__x86_64__)
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 warns about the deliberately undefined start values inside its own AVX-512 headers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#define PELMORA_X86_PATHS 1
#endif

namespace pelmora {

namespace {

void AddPlain(const uint8_t* a, const uint8_t* b, size_t pixels, DifferenceSums& sums) {
  uint64_t rgb = 0, gray = 0;
  for (size_t i = 0; i < pixels; ++i, a += 3, b += 3) {
    const int db = a[0] - b[0], dg = a[1] - b[1], dr = a[2] - b[2];
    rgb += static_cast<uint64_t>(dr * dr + dg * dg + db * db);
    const int s = dr + dg + db;
    gray += static_cast<uint64_t>(s * s);
  }
  sums.rgb += rgb;
  sums.gray += gray;
}

#ifdef PELMORA_X86_PATHS

// AVX2: sixteen pixels (48 bytes) per block. For every byte k of the block the differences d(k),
// d(k+1), d(k+2) come from three overlapping loads widened to 16 bits; d(k)² feeds the RGB sum
// and, where k starts a pixel, (d(k) + d(k+1) + d(k+2))² the gray sum. Pixel starts fall on
// every third byte, so the three 16-byte thirds of a block each have their own lane mask.
// Lanes hold 32-bit partial sums; a block adds at most 3 x 2 x 765² to a gray lane, so they are
// emptied into 64 bits every 512 blocks.
__attribute__((target("avx2"))) inline __m256i Widen16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("avx2"))) inline uint64_t LaneTotal(__m256i v) {
  const __m256i wide = _mm256_add_epi64(_mm256_cvtepu32_epi64(_mm256_castsi256_si128(v)),
                                        _mm256_cvtepu32_epi64(_mm256_extracti128_si256(v, 1)));
  const __m128i half =
      _mm_add_epi64(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(half)) +
         static_cast<uint64_t>(_mm_extract_epi64(half, 1));
}

__attribute__((target("avx2"))) void AddAvx2(const uint8_t* a, const uint8_t* b, size_t pixels,
                                             DifferenceSums& sums) {
  constexpr size_t kBlockPixels = 16;
  constexpr size_t kBlocksPerFlush = 512;
  // -1 in the lanes of bytes that start a pixel: (16 x third + lane) divisible by 3.
  alignas(32) static constexpr int16_t kStarts[3][16] = {
      {-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1},
      {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0},
      {0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0}};
  const __m256i masks[3] = {_mm256_load_si256(reinterpret_cast<const __m256i*>(kStarts[0])),
                            _mm256_load_si256(reinterpret_cast<const __m256i*>(kStarts[1])),
                            _mm256_load_si256(reinterpret_cast<const __m256i*>(kStarts[2]))};
  // Each block reads two bytes past its end; the last pixels are left to the plain loop.
  const size_t blocks = pixels > kBlockPixels ? (pixels - 1) / kBlockPixels : 0;
  size_t done = 0;
  while (done < blocks) {
    const size_t run = blocks - done < kBlocksPerFlush ? blocks - done : kBlocksPerFlush;
    __m256i rgb = _mm256_setzero_si256();
    __m256i gray = _mm256_setzero_si256();
    for (size_t i = 0; i < run; ++i) {
      const uint8_t* pa = a + (done + i) * 3 * kBlockPixels;
      const uint8_t* pb = b + (done + i) * 3 * kBlockPixels;
      for (int third = 0; third < 3; ++third, pa += 16, pb += 16) {
        const __m256i d0 = _mm256_sub_epi16(Widen16(pa), Widen16(pb));
        const __m256i d1 = _mm256_sub_epi16(Widen16(pa + 1), Widen16(pb + 1));
        const __m256i d2 = _mm256_sub_epi16(Widen16(pa + 2), Widen16(pb + 2));
        const __m256i t = _mm256_add_epi16(_mm256_add_epi16(d0, d1), d2);
        rgb = _mm256_add_epi32(rgb, _mm256_madd_epi16(d0, d0));
        gray = _mm256_add_epi32(gray, _mm256_madd_epi16(_mm256_and_si256(t, masks[third]), t));
      }
    }
    sums.rgb += LaneTotal(rgb);
    sums.gray += LaneTotal(gray);
    done += run;
  }
  const size_t tail = blocks * kBlockPixels;
  AddPlain(a + tail * 3, b + tail * 3, pixels - tail, sums);
}

// AVX-512: 32 pixels (96 bytes) per block, widened to three vectors of 32 signed 16-bit
// differences. Their squares feed the RGB sum directly; two-source word permutes gather the
// blue, green and red differences of the 32 pixels into one vector each, whose sum squared
// feeds the gray sum. A block adds at most 3 x 2 x 255² to an RGB lane and 2 x 765² to a gray
// lane, so the 32-bit lanes are emptied every 1024 blocks.
__attribute__((target("avx512f,avx512bw"))) inline __m512i Widen32(const uint8_t* p) {
  return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

__attribute__((target("avx512f,avx512bw"))) inline uint64_t LaneTotal512(__m512i v) {
  const __m512i wide = _mm512_add_epi64(_mm512_cvtepu32_epi64(_mm512_castsi512_si256(v)),
                                        _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(v, 1)));
  return static_cast<uint64_t>(_mm512_reduce_add_epi64(wide));
}

struct PlaneIndexes {
  alignas(64) int16_t low[3][32];   // word 3j + c of the first two vectors
  alignas(64) int16_t high[3][32];  // the same word counted in the third vector
  uint32_t fromThird[3];            // lanes whose word lies in the third vector
};

constexpr PlaneIndexes MakePlaneIndexes() {
  PlaneIndexes p{};
  for (int c = 0; c < 3; ++c) {
    for (int j = 0; j < 32; ++j) {
      const int word = 3 * j + c;
      p.low[c][j] = static_cast<int16_t>(word < 64 ? word : 0);
      p.high[c][j] = static_cast<int16_t>(word >= 64 ? word - 64 : 0);
      if (word >= 64) p.fromThird[c] |= 1u << j;
    }
  }
  return p;
}

__attribute__((target("avx512f,avx512bw"))) void AddAvx512(const uint8_t* a, const uint8_t* b,
                                                           size_t pixels, DifferenceSums& sums) {
  constexpr size_t kBlockPixels = 32;
  constexpr size_t kBlocksPerFlush = 1024;
  static constexpr PlaneIndexes kPlanes = MakePlaneIndexes();
  __m512i low[3], high[3];
  for (int c = 0; c < 3; ++c) {
    low[c] = _mm512_load_si512(kPlanes.low[c]);
    high[c] = _mm512_load_si512(kPlanes.high[c]);
  }
  const size_t blocks = pixels / kBlockPixels;
  size_t done = 0;
  while (done < blocks) {
    const size_t run = blocks - done < kBlocksPerFlush ? blocks - done : kBlocksPerFlush;
    __m512i rgb = _mm512_setzero_si512();
    __m512i gray = _mm512_setzero_si512();
    for (size_t i = 0; i < run; ++i) {
      const uint8_t* pa = a + (done + i) * 3 * kBlockPixels;
      const uint8_t* pb = b + (done + i) * 3 * kBlockPixels;
      const __m512i d0 = _mm512_sub_epi16(Widen32(pa), Widen32(pb));
      const __m512i d1 = _mm512_sub_epi16(Widen32(pa + 32), Widen32(pb + 32));
      const __m512i d2 = _mm512_sub_epi16(Widen32(pa + 64), Widen32(pb + 64));
      rgb = _mm512_add_epi32(rgb, _mm512_madd_epi16(d0, d0));
      rgb = _mm512_add_epi32(rgb, _mm512_madd_epi16(d1, d1));
      rgb = _mm512_add_epi32(rgb, _mm512_madd_epi16(d2, d2));
      __m512i s = _mm512_setzero_si512();
      for (int c = 0; c < 3; ++c) {
        const __m512i plane = _mm512_mask_permutexvar_epi16(
            _mm512_permutex2var_epi16(d0, low[c], d1), kPlanes.fromThird[c], high[c], d2);
        s = _mm512_add_epi16(s, plane);
      }
      gray = _mm512_add_epi32(gray, _mm512_madd_epi16(s, s));
    }
    sums.rgb += LaneTotal512(rgb);
    sums.gray += LaneTotal512(gray);
    done += run;
  }
  const size_t tail = blocks * kBlockPixels;
  AddAvx2(a + tail * 3, b + tail * 3, pixels - tail, sums);
}

#endif  // PELMORA_X86_PATHS

}  // namespace

bool DifferencePathAvailable(DifferencePath path) {
  switch (path) {
    case DifferencePath::kPlain: return true;
#ifdef PELMORA_X86_PATHS
    case DifferencePath::kAvx2: return ProcessorFeatures().avx2;
    case DifferencePath::kAvx512: {
      const CpuFeatures& cpu = ProcessorFeatures();
      return cpu.avx2 && cpu.avx512f && cpu.avx512bw;
    }
#endif
    default: return false;
  }
}

void AddRowDifferencesWith(DifferencePath path, const uint8_t* a, const uint8_t* b, size_t pixels,
                           DifferenceSums& sums) {
#ifdef PELMORA_X86_PATHS
  if (path == DifferencePath::kAvx512 && DifferencePathAvailable(path))
    return AddAvx512(a, b, pixels, sums);
  if (path != DifferencePath::kPlain && DifferencePathAvailable(DifferencePath::kAvx2))
    return AddAvx2(a, b, pixels, sums);
#endif
  AddPlain(a, b, pixels, sums);
}

void AddRowDifferences(const uint8_t* a, const uint8_t* b, size_t pixels, DifferenceSums& sums) {
  static const DifferencePath best =
      DifferencePathAvailable(DifferencePath::kAvx512) ? DifferencePath::kAvx512
      : DifferencePathAvailable(DifferencePath::kAvx2) ? DifferencePath::kAvx2
                                                       : DifferencePath::kPlain;
  AddRowDifferencesWith(best, a, b, pixels, sums);
}

}  // namespace pelmora
