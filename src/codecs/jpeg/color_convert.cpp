#include "codecs/jpeg/color_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "codecs/jpeg/simd_level.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#include <tmmintrin.h>
#define PEL_SSE2 1
#endif

namespace pelmora::jpeg {

namespace {

uint8_t RoundToByte(long double v) {
  const long double r = std::nearbyintl(v);  // halves to even
  return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

// value = numerator / 10000 exactly; rounding is unambiguous unless the remainder is a half,
// because the extended-precision evaluation is within 1e-15 of the exact decimal value.
inline bool RoundTenThousandths(int numerator, uint8_t& out) {
  const int q = numerator / 10000;
  const int rem = numerator - q * 10000;
  if (rem == 5000) return false;
  out = static_cast<uint8_t>(q + (rem > 5000));
  return true;
}

inline uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

Ycc RgbToYccPlain(int r, int g, int b) {
  const long double R = r, G = g, B = b;
  Ycc out;
  out.y = RoundToByte(0.2989L * R + 0.5867L * G + 0.1144L * B);
  out.cb = RoundToByte(-0.1687L * R - 0.3312L * G + 0.5L * B + 127.5L);
  out.cr = RoundToByte(0.5L * R - 0.4183L * G - 0.0816L * B + 127.5L);
  return out;
}

namespace {

// Ties are rare except for a few colours (black has Cb = Cr = 127.5) that fill whole areas:
// their extended-precision results are remembered.
struct TieCache {
  uint32_t key[1024];
  Ycc value[1024];
  TieCache() { std::fill(std::begin(key), std::end(key), UINT32_MAX); }
};

Ycc ResolveTie(int r, int g, int b) {
  thread_local TieCache cache;
  const uint32_t k = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
  const uint32_t slot = (k * 2654435761u) >> 22;
  if (cache.key[slot] != k) {
    cache.key[slot] = k;
    cache.value[slot] = RgbToYccPlain(r, g, b);
  }
  return cache.value[slot];
}

}  // namespace

Ycc RgbToYcc(int r, int g, int b) {
  Ycc out;
  if (RoundTenThousandths(2989 * r + 5867 * g + 1144 * b, out.y) &&
      RoundTenThousandths(-1687 * r - 3312 * g + 5000 * b + 1275000, out.cb) &&
      RoundTenThousandths(5000 * r - 4183 * g - 816 * b + 1275000, out.cr))
    return out;
  return ResolveTie(r, g, b);
}

namespace {

#ifdef PEL_SSE2
// numerator / 10000 rounded half to even for numerators in 0 .. 4 million, with a mask of the
// lanes that are exact halves (those take the extended-precision path). In single precision
// (N + 0.5) / 10000 stays at least 5e-5 away from an integer while its error is below 3e-5, so
// truncating it gives the exact quotient.
inline __m128i RoundQuotient(__m128i n, __m128i& ties) {
  const __m128 q = _mm_cvtepi32_ps(_mm_cvttps_epi32(
      _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(n), _mm_set1_ps(0.5f)), _mm_set1_ps(0.0001f))));
  const __m128i rem = _mm_sub_epi32(n, _mm_cvtps_epi32(_mm_mul_ps(q, _mm_set1_ps(10000.0f))));
  ties = _mm_or_si128(ties, _mm_cmpeq_epi32(rem, _mm_set1_epi32(5000)));
  const __m128i up = _mm_cmpgt_epi32(rem, _mm_set1_epi32(5000));  // -1 where rounding up
  return _mm_sub_epi32(_mm_cvtps_epi32(q), up);
}

// Converts eight pixels given as 16-bit lanes; pixels whose value is an exact half somewhere
// take the extended-precision path.
inline void ConvertEight(__m128i R, __m128i G, __m128i B, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i kY = _mm_set_epi16(5867, 2989, 5867, 2989, 5867, 2989, 5867, 2989);
  const __m128i kCb = _mm_set_epi16(-3312, -1687, -3312, -1687, -3312, -1687, -3312, -1687);
  const __m128i kCr = _mm_set_epi16(-4183, 5000, -4183, 5000, -4183, 5000, -4183, 5000);
  // (B, 0) pairs times (k, 0): B x k exactly.
  const __m128i kBy = _mm_set1_epi32(1144), kBcb = _mm_set1_epi32(5000);
  const __m128i kBcr = _mm_set1_epi32(0xFFFF & -816), offset = _mm_set1_epi32(1275000);
  const __m128i rgLo = _mm_unpacklo_epi16(R, G), rgHi = _mm_unpackhi_epi16(R, G);
  const __m128i bLo = _mm_unpacklo_epi16(B, zero), bHi = _mm_unpackhi_epi16(B, zero);
  __m128i tiesLo = zero, tiesHi = zero;  // pixels 0-3 and 4-7
  const __m128i y0 =
      RoundQuotient(_mm_add_epi32(_mm_madd_epi16(rgLo, kY), _mm_madd_epi16(bLo, kBy)), tiesLo);
  const __m128i y1 =
      RoundQuotient(_mm_add_epi32(_mm_madd_epi16(rgHi, kY), _mm_madd_epi16(bHi, kBy)), tiesHi);
  const __m128i cb0 = RoundQuotient(
      _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(rgLo, kCb), _mm_madd_epi16(bLo, kBcb)), offset),
      tiesLo);
  const __m128i cb1 = RoundQuotient(
      _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(rgHi, kCb), _mm_madd_epi16(bHi, kBcb)), offset),
      tiesHi);
  const __m128i cr0 = RoundQuotient(
      _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(rgLo, kCr), _mm_madd_epi16(bLo, kBcr)), offset),
      tiesLo);
  const __m128i cr1 = RoundQuotient(
      _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(rgHi, kCr), _mm_madd_epi16(bHi, kBcr)), offset),
      tiesHi);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(y), _mm_packus_epi16(_mm_packs_epi32(y0, y1), zero));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(cb),
                   _mm_packus_epi16(_mm_packs_epi32(cb0, cb1), zero));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(cr),
                   _mm_packus_epi16(_mm_packs_epi32(cr0, cr1), zero));
  const int tieLanes =
      _mm_movemask_ps(_mm_castsi128_ps(tiesLo)) | (_mm_movemask_ps(_mm_castsi128_ps(tiesHi)) << 4);
  if (tieLanes) {
    alignas(16) uint16_t r[8], g[8], b[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(r), R);
    _mm_store_si128(reinterpret_cast<__m128i*>(g), G);
    _mm_store_si128(reinterpret_cast<__m128i*>(b), B);
    for (int i = 0; i < 8; ++i) {
      if (!(tieLanes >> i & 1)) continue;
      const Ycc v = ResolveTie(r[i], g[i], b[i]);
      y[i] = v.y, cb[i] = v.cb, cr[i] = v.cr;
    }
  }
}

// Eight pixels per step, gathered into lanes one by one; returns the pixels done.
int BgrRowToYccSse2(const uint8_t* bgr, int pixelBytes, int width, uint8_t* y, uint8_t* cb,
                    uint8_t* cr) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    alignas(16) uint16_t r[8], g[8], b[8];
    const uint8_t* p = bgr + static_cast<ptrdiff_t>(x) * pixelBytes;
    for (int i = 0; i < 8; ++i, p += pixelBytes) b[i] = p[0], g[i] = p[1], r[i] = p[2];
    ConvertEight(_mm_load_si128(reinterpret_cast<const __m128i*>(r)),
                 _mm_load_si128(reinterpret_cast<const __m128i*>(g)),
                 _mm_load_si128(reinterpret_cast<const __m128i*>(b)), y + x, cb + x, cr + x);
  }
  return x;
}

// Sixteen pixels per step, separated into channels with byte shuffles (SSSE3). The pixel size
// is a template argument so that the shuffle masks are built once, outside the loop, and the
// chunk loops unroll.
template <int kPixelBytes>
__attribute__((target("ssse3"))) int BgrRowToYccSsse3(const uint8_t* bgr, int width, uint8_t* y,
                                                      uint8_t* cb, uint8_t* cr) {
  constexpr int kChunks = kPixelBytes == 3 ? 3 : 4;
  // mask[c][chunk]: byte i of channel c comes from byte kPixelBytes x i + c of the 16 pixels.
  __m128i mask[3][kChunks];
  for (int c = 0; c < 3; ++c)
    for (int chunk = 0; chunk < kChunks; ++chunk) {
      alignas(16) int8_t bytes[16];
      for (int i = 0; i < 16; ++i) {
        const int at = kPixelBytes * i + c - 16 * chunk;
        bytes[i] = static_cast<int8_t>(at >= 0 && at < 16 ? at : -128);
      }
      mask[c][chunk] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
    }
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8_t* p = bgr + static_cast<ptrdiff_t>(x) * kPixelBytes;
    __m128i in[kChunks];
    for (int k = 0; k < kChunks; ++k)
      in[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i channel[3];
    for (int c = 0; c < 3; ++c) {
      __m128i v = _mm_shuffle_epi8(in[0], mask[c][0]);
      for (int k = 1; k < kChunks; ++k) v = _mm_or_si128(v, _mm_shuffle_epi8(in[k], mask[c][k]));
      channel[c] = v;
    }
    // channel 0 is blue, 1 green, 2 red.
    ConvertEight(_mm_unpacklo_epi8(channel[2], zero), _mm_unpacklo_epi8(channel[1], zero),
                 _mm_unpacklo_epi8(channel[0], zero), y + x, cb + x, cr + x);
    ConvertEight(_mm_unpackhi_epi8(channel[2], zero), _mm_unpackhi_epi8(channel[1], zero),
                 _mm_unpackhi_epi8(channel[0], zero), y + x + 8, cb + x + 8, cr + x + 8);
  }
  return x;
}
#endif

}  // namespace

void BgrRowToYcc(const uint8_t* bgr, int pixelBytes, int width, uint8_t* y, uint8_t* cb,
                 uint8_t* cr) {
  int x = 0;
#ifdef PEL_SSE2
  if (VectorLevel() >= 2 && pixelBytes == 3) x = BgrRowToYccSsse3<3>(bgr, width, y, cb, cr);
  if (VectorLevel() >= 2 && pixelBytes == 4) x = BgrRowToYccSsse3<4>(bgr, width, y, cb, cr);
  if (VectorLevel() >= 1)
    x += BgrRowToYccSse2(bgr + static_cast<ptrdiff_t>(x) * pixelBytes, pixelBytes, width - x, y + x,
                         cb + x, cr + x);
  bgr += static_cast<ptrdiff_t>(x) * pixelBytes;
#endif
  for (; x < width; ++x, bgr += pixelBytes) {
    const Ycc v = RgbToYcc(bgr[2], bgr[1], bgr[0]);
    y[x] = v.y;
    cb[x] = v.cb;
    cr[x] = v.cr;
  }
}

void BgrRowToYccPlain(const uint8_t* bgr, int pixelBytes, int width, uint8_t* y, uint8_t* cb,
                      uint8_t* cr) {
  for (int x = 0; x < width; ++x, bgr += pixelBytes) {
    const Ycc v = RgbToYccPlain(bgr[2], bgr[1], bgr[0]);
    y[x] = v.y;
    cb[x] = v.cb;
    cr[x] = v.cr;
  }
}

void HalveRow(const uint8_t* in, int count, uint8_t* out) {
  for (int k = 0; k < count; ++k) out[k] = static_cast<uint8_t>((in[2 * k] + in[2 * k + 1]) >> 1);
}

void AverageRows(const uint8_t* a, const uint8_t* b, int count, uint8_t* out) {
  for (int k = 0; k < count; ++k) out[k] = static_cast<uint8_t>((a[k] + b[k]) >> 1);
}

void YccToBgrPlain(int y, int cb, int cr, uint8_t* bgr) {
  // floor division by 16384 is an arithmetic shift.
  bgr[0] = Clamp((16384 * y + 29016 * (cb - 128)) >> 14);
  bgr[1] = Clamp((16384 * y - 5662 * (cb - 128) - 11706 * (cr - 128)) >> 14);
  bgr[2] = Clamp((16384 * y + 22974 * (cr - 128)) >> 14);
}

void YccRowToBgrPlain(const uint8_t* y, int yFactor, const uint8_t* cb, int cbFactor,
                      const uint8_t* cr, int crFactor, int width, uint8_t* bgr) {
  for (int x = 0; x < width; ++x, bgr += 3)
    YccToBgrPlain(y[x / yFactor], cb[x / cbFactor], cr[x / crFactor], bgr);
}

namespace {

// Per-sample terms of the conversion: B = Y + floor(29016 (Cb - 128) / 16384) because 16384 Y
// is a multiple of the divisor; G needs the sum of both chroma terms before the division.
struct Terms {
  int16_t blue[256], red[256];
  int32_t greenCb[256], greenCr[256];
  Terms() {
    for (int i = 0; i < 256; ++i) {
      blue[i] = static_cast<int16_t>((29016 * (i - 128)) >> 14);
      red[i] = static_cast<int16_t>((22974 * (i - 128)) >> 14);
      greenCb[i] = -5662 * (i - 128);
      greenCr[i] = -11706 * (i - 128);
    }
  }
};
const Terms kTerms;

#ifdef PEL_SSE2
// 16 pixels at a time while at least one more pixel follows (each pixel is stored as 4 bytes,
// the fourth overwritten by the next pixel); returns the pixels done. Same arithmetic as the
// tables: B = Y + floor(29016 c / 16384) is the high half of (4 c) x 29016.
int YccRowToBgrSse2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool halfChroma,
                    int width, uint8_t* bgr) {
  const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128);
  const __m128i kB = _mm_set1_epi16(29016), kR = _mm_set1_epi16(22974);
  const __m128i kG = _mm_set_epi16(-11706, -5662, -11706, -5662, -11706, -5662, -11706, -5662);
  int x = 0;
  for (; x + 17 <= width; x += 16) {
    __m128i cbv, crv;
    if (halfChroma) {
      const __m128i b8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2));
      const __m128i r8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2));
      cbv = _mm_unpacklo_epi8(b8, b8);
      crv = _mm_unpacklo_epi8(r8, r8);
    } else {
      cbv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x));
      crv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x));
    }
    const __m128i yv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
    __m128i out[2][3];
    for (int half = 0; half < 2; ++half) {
      auto widen = [&](__m128i v) {
        return half ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
      };
      const __m128i Y = widen(yv);
      const __m128i Cb = _mm_sub_epi16(widen(cbv), c128), Cr = _mm_sub_epi16(widen(crv), c128);
      const __m128i B = _mm_add_epi16(Y, _mm_mulhi_epi16(_mm_slli_epi16(Cb, 2), kB));
      const __m128i R = _mm_add_epi16(Y, _mm_mulhi_epi16(_mm_slli_epi16(Cr, 2), kR));
      const __m128i g0 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(Cb, Cr), kG), 14);
      const __m128i g1 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(Cb, Cr), kG), 14);
      const __m128i G = _mm_add_epi16(Y, _mm_packs_epi32(g0, g1));
      out[half][0] = B, out[half][1] = G, out[half][2] = R;
    }
    const __m128i B8 = _mm_packus_epi16(out[0][0], out[1][0]);
    const __m128i G8 = _mm_packus_epi16(out[0][1], out[1][1]);
    const __m128i R8 = _mm_packus_epi16(out[0][2], out[1][2]);
    const __m128i bgLo = _mm_unpacklo_epi8(B8, G8), bgHi = _mm_unpackhi_epi8(B8, G8);
    const __m128i r0Lo = _mm_unpacklo_epi8(R8, zero), r0Hi = _mm_unpackhi_epi8(R8, zero);
    const __m128i px[4] = {_mm_unpacklo_epi16(bgLo, r0Lo), _mm_unpackhi_epi16(bgLo, r0Lo),
                           _mm_unpacklo_epi16(bgHi, r0Hi), _mm_unpackhi_epi16(bgHi, r0Hi)};
    uint8_t* p = bgr + 3 * x;
    for (int q = 0; q < 4; ++q) {
      alignas(16) uint32_t four[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(four), px[q]);
      for (int i = 0; i < 4; ++i) std::memcpy(p + 3 * (4 * q + i), &four[i], 4);
    }
  }
  return x;
}
#endif

}  // namespace

void YccRowToBgr(const uint8_t* y, int yFactor, const uint8_t* cb, int cbFactor, const uint8_t* cr,
                 int crFactor, int width, uint8_t* bgr) {
  const Terms& t = kTerms;
  auto one = [&](int Y, int Cb, int Cr, uint8_t* p) {
    p[0] = Clamp(Y + t.blue[Cb]);
    p[1] = Clamp(Y + ((t.greenCb[Cb] + t.greenCr[Cr]) >> 14));
    p[2] = Clamp(Y + t.red[Cr]);
  };
  if (yFactor == 1 && cbFactor == 2 && crFactor == 2) {
    int x = 0;
#ifdef PEL_SSE2
    if (VectorLevel() >= 1) x = YccRowToBgrSse2(y, cb, cr, true, width, bgr);
    bgr += 3 * x;
#endif
    for (; x + 1 < width; x += 2, bgr += 6) {
      const int Cb = cb[x >> 1], Cr = cr[x >> 1];
      one(y[x], Cb, Cr, bgr);
      one(y[x + 1], Cb, Cr, bgr + 3);
    }
    if (x < width) one(y[x], cb[x >> 1], cr[x >> 1], bgr);
    return;
  }
  if (yFactor == 1 && cbFactor == 1 && crFactor == 1) {
    int x = 0;
#ifdef PEL_SSE2
    if (VectorLevel() >= 1) x = YccRowToBgrSse2(y, cb, cr, false, width, bgr);
    bgr += 3 * x;
#endif
    for (; x < width; ++x, bgr += 3) one(y[x], cb[x], cr[x], bgr);
    return;
  }
  for (int x = 0; x < width; ++x, bgr += 3)
    one(y[x / yFactor], cb[x / cbFactor], cr[x / crFactor], bgr);
}

}  // namespace pelmora::jpeg
