#include "codecs/jpeg/color_convert.h"

#include <algorithm>
#include <cmath>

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

Ycc RgbToYcc(int r, int g, int b) {
  Ycc out;
  if (RoundTenThousandths(2989 * r + 5867 * g + 1144 * b, out.y) &&
      RoundTenThousandths(-1687 * r - 3312 * g + 5000 * b + 1275000, out.cb) &&
      RoundTenThousandths(5000 * r - 4183 * g - 816 * b + 1275000, out.cr))
    return out;
  return RgbToYccPlain(r, g, b);
}

void BgrRowToYcc(const uint8_t* bgr, int pixelBytes, int width, uint8_t* y, uint8_t* cb,
                 uint8_t* cr) {
  for (int x = 0; x < width; ++x, bgr += pixelBytes) {
    const Ycc v = RgbToYcc(bgr[2], bgr[1], bgr[0]);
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

}  // namespace

void YccRowToBgr(const uint8_t* y, int yFactor, const uint8_t* cb, int cbFactor,
                 const uint8_t* cr, int crFactor, int width, uint8_t* bgr) {
  const Terms& t = kTerms;
  auto one = [&](int Y, int Cb, int Cr, uint8_t* p) {
    p[0] = Clamp(Y + t.blue[Cb]);
    p[1] = Clamp(Y + ((t.greenCb[Cb] + t.greenCr[Cr]) >> 14));
    p[2] = Clamp(Y + t.red[Cr]);
  };
  if (yFactor == 1 && cbFactor == 2 && crFactor == 2) {
    int x = 0;
    for (; x + 1 < width; x += 2, bgr += 6) {
      const int Cb = cb[x >> 1], Cr = cr[x >> 1];
      one(y[x], Cb, Cr, bgr);
      one(y[x + 1], Cb, Cr, bgr + 3);
    }
    if (x < width) one(y[x], cb[x >> 1], cr[x >> 1], bgr);
    return;
  }
  if (yFactor == 1 && cbFactor == 1 && crFactor == 1) {
    for (int x = 0; x < width; ++x, bgr += 3) one(y[x], cb[x], cr[x], bgr);
    return;
  }
  for (int x = 0; x < width; ++x, bgr += 3) one(y[x / yFactor], cb[x / cbFactor], cr[x / crFactor], bgr);
}

}  // namespace pelmora::jpeg
