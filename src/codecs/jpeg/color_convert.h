// Colour conversion and sampling of the JPEG codec. Writer: RGB to Y, Cb, Cr with the exact
// decimal coefficients rounded half to even, and the truncating box average of 4:2:0. Reader:
// pixel-replicating upsampling and the truncating 14-bit fixed-point conversion back to RGB.
#pragma once

#include <cstdint>

namespace pelmora::jpeg {

struct Ycc {
  uint8_t y, cb, cr;
};

// The reference conversion: each value computed in extended precision and rounded half to even.
Ycc RgbToYccPlain(int r, int g, int b);
// The same results from integer arithmetic (ties fall back to the reference).
Ycc RgbToYcc(int r, int g, int b);

// One row of pixels (blue, green, red at `pixelBytes` apart) into three sample rows.
void BgrRowToYcc(const uint8_t* bgr, int pixelBytes, int width, uint8_t* y, uint8_t* cb,
                 uint8_t* cr);
void BgrRowToYccPlain(const uint8_t* bgr, int pixelBytes, int width, uint8_t* y, uint8_t* cb,
                      uint8_t* cr);

// Output sample k = (in[2k] + in[2k+1]) / 2, truncated; `count` outputs.
void HalveRow(const uint8_t* in, int count, uint8_t* out);
// Output sample k = (a[k] + b[k]) / 2, truncated.
void AverageRows(const uint8_t* a, const uint8_t* b, int count, uint8_t* out);

// The reader's conversion of one pixel, stored blue, green, red.
void YccToBgrPlain(int y, int cb, int cr, uint8_t* bgr);
// One picture row: component k's sample for column x is row_k[x / factor_k].
void YccRowToBgr(const uint8_t* y, int yFactor, const uint8_t* cb, int cbFactor, const uint8_t* cr,
                 int crFactor, int width, uint8_t* bgr);
void YccRowToBgrPlain(const uint8_t* y, int yFactor, const uint8_t* cb, int cbFactor,
                      const uint8_t* cr, int crFactor, int width, uint8_t* bgr);

}  // namespace pelmora::jpeg
