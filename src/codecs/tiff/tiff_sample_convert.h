// Conversions of TIFF samples that no DIB holds as they are into 8-bit samples and DIB pixels:
// 16-bit and floating-point samples narrowed, horizontal differencing of wide samples undone,
// CMYK and YCbCr turned into blue, green, red.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmora {

// Adds each sample to the same sample of the pixel before it; samples of sampleBytes (1, 2 or
// 4) bytes in the file's byte order, stride samplesPerPixel samples.
void UndoWidePredictor(uint8_t* row, int width, int samplesPerPixel, int sampleBytes,
                       bool bigEndian);

// Undoes the floating-point predictor (TIFF predictor 3) of one row: bytes differenced with a
// stride of samplesPerPixel, the samples' bytes stored as planes from the most significant.
// Afterwards the row holds its samples most significant byte first.
void UndoFloatPredictor(uint8_t* row, int width, int samplesPerPixel, int sampleBytes);

// count stored samples of sampleBits (8, 16, or 32: floating point) into 8-bit samples.
void NarrowSamples(const uint8_t* in, size_t count, int sampleBits, bool bigEndian, uint8_t* out);

// The YCbCr to RGB conversion of a file: ReferenceBlackWhite and the luma coefficients.
class YCbCrConverter {
 public:
  YCbCrConverter(const double luma[3], const double reference[6]);
  // Blue, green, red of one sample triple.
  void ToBgr(int y, int cb, int cr, uint8_t* bgr) const;

 private:
  double lumaRed_, lumaGreen_, lumaBlue_;
  double yBlack_, yScale_, cbBlack_, cbScale_, crBlack_, crScale_;
};

enum class SampleColor { kGrayMinIsWhite, kGray, kRgb, kCmyk, kYCbCr };

// One row of 8-bit chunky samples (samplesPerPixel each) into a DIB row of outBytes per pixel
// (1 gray, 3 blue-green-red, 4 with the fourth sample kept as the DIB's fourth byte).
// Gray keeps the first sample as it is (the colour table gives its level); CMYK gives
// 255 - min(255, C + K) and the same with M and Y; YCbCr goes through ycc (needed then).
void ComposeRow(const uint8_t* samples, int width, int samplesPerPixel, SampleColor color,
                const YCbCrConverter* ycc, int outBytes, uint8_t* out);

}  // namespace pelmora
