/*
 * Turns decoded TIFF sample rows into 8-bit samples and DIB pixels in three row steps. First the
 * integer horizontal predictor or the floating-point byte-plane predictor is undone on the stored
 * bytes. Then NarrowSamples brings 8-bit, 16-bit or float samples down to 8 bits. Last, ComposeRow
 * writes gray, blue-green-red or CMYK and YCbCr results into the DIB row. A YCbCrConverter built
 * from the file's tags carries the precomputed offsets and scales that ComposeRow needs for YCbCr.
 * The predictor steps work on stored bytes, so they come before narrowing.
 */
#include "codecs/tiff/tiff_sample_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/sample_depth.h"

namespace pelmora {

namespace {

// Builds the value least significant byte first; with bigEndian the bytes are taken from the end,
// so {0x12, 0x34} gives 0x1234.
uint32_t LoadSample(const uint8_t* p, int bytes, bool bigEndian) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t{p[bigEndian ? bytes - 1 - i : i]} << (8 * i);
  return v;
}

// Inverse of LoadSample; bits above bytes * 8 are dropped.
void StoreSample(uint8_t* p, int bytes, bool bigEndian, uint32_t v) {
  for (int i = 0; i < bytes; ++i)
    p[bigEndian ? bytes - 1 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}

uint8_t ClampLevel(double v) {
  // The negated test also sends NaN to 0.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<uint8_t>(std::lround(v));
}

// Rejects NaN, infinities and magnitudes of 1e6 or more, so tag values cannot yield absurd scales.
bool Usable(double v) { return std::isfinite(v) && std::fabs(v) < 1e6; }

}  // namespace

void UndoWidePredictor(uint8_t* row, int width, int samplesPerPixel, int sampleBytes,
                       bool bigEndian) {
  const int64_t count = int64_t{width} * samplesPerPixel;
  // The first pixel's samples have no predecessor and stay as stored; the uint8_t cast makes the
  // sum wrap.
  if (sampleBytes == 1) {
    for (int64_t i = samplesPerPixel; i < count; ++i)
      row[i] = static_cast<uint8_t>(row[i] + row[i - samplesPerPixel]);
    return;
  }
  // Keeps the sum inside the sample width, so a 2-byte 0xFFFF plus 1 gives 0; 32-bit sums wrap by
  // themselves.
  const uint32_t mask = sampleBytes == 4 ? 0xFFFFFFFFu : 0xFFFFu;
  // Runs left to right, so "before" is already restored and each sample becomes a running sum:
  // stored 10, 5, 3 give 10, 15, 18.
  for (int64_t i = samplesPerPixel; i < count; ++i) {
    uint8_t* at = row + i * sampleBytes;
    const uint32_t before =
        LoadSample(at - int64_t{samplesPerPixel} * sampleBytes, sampleBytes, bigEndian);
    StoreSample(at, sampleBytes, bigEndian,
                (LoadSample(at, sampleBytes, bigEndian) + before) & mask);
  }
}

void UndoFloatPredictor(uint8_t* row, int width, int samplesPerPixel, int sampleBytes) {
  const size_t samples = static_cast<size_t>(width) * static_cast<size_t>(samplesPerPixel);
  const size_t count = samples * static_cast<size_t>(sampleBytes);
  // Differencing runs over the whole byte run with a stride of samplesPerPixel bytes, not sample
  // widths.
  for (size_t i = static_cast<size_t>(samplesPerPixel); i < count; ++i)
    row[i] = static_cast<uint8_t>(row[i] + row[i - static_cast<size_t>(samplesPerPixel)]);
  // A copy is needed because interleaving in place would overwrite plane bytes not yet read.
  std::vector<uint8_t> planes(row, row + count);
  // Byte b of sample i comes from plane b at b * samples + i; with 2 samples of 4 bytes, byte 2 of
  // sample 1 is planes[5].
  for (size_t i = 0; i < samples; ++i)
    for (int b = 0; b < sampleBytes; ++b)
      row[i * static_cast<size_t>(sampleBytes) + static_cast<size_t>(b)] =
          planes[static_cast<size_t>(b) * samples + i];
}

// in must hold count * sampleBits / 8 bytes; any sampleBits other than 8 or 16 is read as 32-bit
// float.
void NarrowSamples(const uint8_t* in, size_t count, int sampleBits, bool bigEndian, uint8_t* out) {
  if (sampleBits == 8) {
    std::memcpy(out, in, count);
  } else if (sampleBits == 16) {
    for (size_t i = 0; i < count; ++i, in += 2)
      out[i] = NarrowSample16(LoadSample(in, 2, bigEndian));
  } else {
    // 32 bits: IEEE single precision, 0 black and 1 white.
    for (size_t i = 0; i < count; ++i, in += 4) {
      const uint32_t bits = LoadSample(in, 4, bigEndian);
      float value;
      // memcpy reinterprets the bits without breaking aliasing rules.
      std::memcpy(&value, &bits, sizeof value);
      out[i] = NarrowSampleFloat(value);
    }
  }
}

YCbCrConverter::YCbCrConverter(const double luma[3], const double reference[6]) {
  // Coefficients that cannot be used (zero green, not finite) fall back to the defaults.
  const bool lumaOk = Usable(luma[0]) && Usable(luma[1]) && Usable(luma[2]) && luma[1] != 0;
  lumaRed_ = lumaOk ? luma[0] : 0.299;
  lumaGreen_ = lumaOk ? luma[1] : 0.587;
  lumaBlue_ = lumaOk ? luma[2] : 0.114;
  // All six reference values are taken from the file or none are.
  double r[6] = {0, 255, 128, 255, 128, 255};
  if (std::all_of(reference, reference + 6, Usable)) std::copy(reference, reference + 6, r);
  // Code to value: (code - black) x range / (white - black), a zero span counting as 1.
  auto scale = [](double black, double white, double range) {
    // With black 128, white 255 and range 127 the scale is 1, so chroma code 200 maps to 72.
    return range / (white - black != 0 ? white - black : 1);
  };
  yBlack_ = r[0];
  yScale_ = scale(r[0], r[1], 255);
  cbBlack_ = r[2];
  cbScale_ = scale(r[2], r[3], 127);
  crBlack_ = r[4];
  crScale_ = scale(r[4], r[5], 127);
}

void YCbCrConverter::ToBgr(int y, int cb, int cr, uint8_t* bgr) const {
  const double Y = (y - yBlack_) * yScale_;
  const double Cb = (cb - cbBlack_) * cbScale_;
  const double Cr = (cr - crBlack_) * crScale_;
  // With the default 0.299 the Cr factor is 1.402; blue's factor with 0.114 is 1.772.
  const double red = Y + Cr * (2 - 2 * lumaRed_);
  const double blue = Y + Cb * (2 - 2 * lumaBlue_);
  // Green is solved from Y = lumaRed * R + lumaGreen * G + lumaBlue * B.
  const double green = (Y - lumaBlue_ * blue - lumaRed_ * red) / lumaGreen_;
  // Clamping comes after the matrix, so out-of-range colours saturate per channel.
  bgr[0] = ClampLevel(blue);
  bgr[1] = ClampLevel(green);
  bgr[2] = ClampLevel(red);
}

void ComposeRow(const uint8_t* s, int width, int samplesPerPixel, SampleColor color,
                const YCbCrConverter* ycc, int outBytes, uint8_t* out) {
  // s steps samplesPerPixel and out steps outBytes per pixel, so samples beyond those read are
  // skipped.
  for (int x = 0; x < width; ++x, s += samplesPerPixel, out += outBytes) {
    switch (color) {
      // No inversion for MinIsWhite here; both copy the level.
      case SampleColor::kGrayMinIsWhite:
      case SampleColor::kGray: out[0] = s[0]; break;
      case SampleColor::kRgb:
        out[0] = s[2];
        out[1] = s[1];
        out[2] = s[0];
        // s[3] is read only when outBytes is 4, which needs at least four samples per pixel.
        if (outBytes == 4) out[3] = s[3];
        break;
      case SampleColor::kCmyk: {
        // C 100 with K 50 gives red 105; C 220 with K 50 sums to 270, clamped, giving red 0.
        const int k = s[3];
        out[0] = static_cast<uint8_t>(255 - std::min(255, s[2] + k));
        out[1] = static_cast<uint8_t>(255 - std::min(255, s[1] + k));
        out[2] = static_cast<uint8_t>(255 - std::min(255, s[0] + k));
        break;
      }
      // ycc is dereferenced without a check.
      case SampleColor::kYCbCr: ycc->ToBgr(s[0], s[1], s[2], out); break;
    }
  }
}

}  // namespace pelmora
