// Dib: the device-independent bitmap every codec, the image object and the analysis exchange.
// It stands in for a Windows DIB section: a BITMAPINFOHEADER, up to 256 colour-table entries
// (blue, green, red, reserved) and the pixel rows, bottom-up (the first stored row is the bottom
// row of the picture), each padded to a multiple of 4 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/zeroed_allocator.h"

namespace pelmora {

struct RgbQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
  friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};

struct BitmapInfoHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};

// Bytes per stored row: ((width x bits + 31) div 32) x 4, computed without overflow.
int64_t DibRowStride(int64_t width, int64_t bitCount);

// Largest pixel block a Dib may hold; a header asking for more is refused instead of letting a
// hostile file exhaust memory. Fuzz builds lower it to stay inside the fuzzer's memory limit.
#ifndef PELMORA_MAX_DIB_BYTES
#define PELMORA_MAX_DIB_BYTES (int64_t{1} << 31)
#endif
inline constexpr int64_t kMaxDibBytes = PELMORA_MAX_DIB_BYTES;

class Dib {
 public:
  // Makes a zero-filled bitmap. Width and |height| must be positive, bitCount one of
  // 1, 4, 8, 15, 16, 24, 32. A negative height is taken as its absolute value: a Dib is always
  // stored bottom-up. Returns null when the size is invalid, too large, or memory runs out.
  static std::unique_ptr<Dib> Create(int width, int height, int bitCount,
                                     std::span<const RgbQuad> colors = {});
  // Same, taking width, height, bit count, resolution, colours used/important from a header.
  static std::unique_ptr<Dib> Create(const BitmapInfoHeader& header,
                                     std::span<const RgbQuad> colors = {});

  std::unique_ptr<Dib> Clone() const;

  int Width() const { return header.width; }
  int Height() const { return header.height; }
  int BitCount() const { return header.bitCount; }
  int RowStride() const { return rowStride_; }
  // Entries of the colour table that matter: 2^bits up to 8 bits, else clrUsed (at most 256).
  int ColorCount() const;

  // Stored rows: 0 is the bottom row of the picture.
  uint8_t* StoredRow(int index) { return bits.data() + static_cast<size_t>(index) * rowStride_; }
  const uint8_t* StoredRow(int index) const {
    return bits.data() + static_cast<size_t>(index) * rowStride_;
  }
  // Rows counted from the top of the picture.
  uint8_t* RowFromTop(int y) { return StoredRow(header.height - 1 - y); }
  const uint8_t* RowFromTop(int y) const { return StoredRow(header.height - 1 - y); }

  // 0x00BBGGRR of the pixel at column x, row y from the top; 0xFFFFFFFF outside the image.
  uint32_t PixelColor(int x, int y) const;

  BitmapInfoHeader header;
  std::array<RgbQuad, 256> colors{};
  // Pixel rows; a fresh bitmap is zero-filled (see ZeroedAllocator).
  std::vector<uint8_t, ZeroedAllocator<uint8_t>> bits;

 private:
  Dib() = default;
  int rowStride_ = 0;
};

}  // namespace pelmora
