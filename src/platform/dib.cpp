/*
 * Builds, copies and reads Dib bitmaps. Both Create overloads end in the header version. It checks
 * the size and bit count, allocates the zero-filled pixel block and normalises the header:
 * positive height, no compression, and a sizeImage that matches the block. RowStride, StoredRow
 * and RowFromTop then rely on the stride it stores.
 */
#include "platform/dib.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pelmora {

// Example: width 100 at 24 bits gives (2400 + 31) / 32 = 75 words, which is 300 bytes; width 1 at
// 1 bit still takes 4 bytes.
int64_t DibRowStride(int64_t width, int64_t bitCount) { return ((width * bitCount + 31) / 32) * 4; }

std::unique_ptr<Dib> Dib::Create(int width, int height, int bitCount,
                                 std::span<const RgbQuad> colors) {
  BitmapInfoHeader header;
  header.width = width;
  header.height = height;
  header.bitCount = static_cast<uint16_t>(bitCount);
  return Create(header, colors);
}

std::unique_ptr<Dib> Dib::Create(const BitmapInfoHeader& source, std::span<const RgbQuad> colors) {
  const int64_t width = source.width;
  const int64_t height = source.height < 0 ? -int64_t{source.height} : source.height;
  const int bitCount = source.bitCount;
  if (width <= 0 || height <= 0) return nullptr;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 15 && bitCount != 16 &&
      bitCount != 24 && bitCount != 32)
    return nullptr;
  // A 15-bit pixel is stored in two bytes, like a 16-bit one.
  const int64_t stride = DibRowStride(width, bitCount == 15 ? 16 : bitCount);
  // Dividing instead of multiplying keeps stride x height from overflowing before it is compared
  // with the limit.
  if (stride <= 0 || height > kMaxDibBytes / stride) return nullptr;
  std::unique_ptr<Dib> dib(new (std::nothrow) Dib);
  if (!dib) return nullptr;
  try {
    dib->bits.resize(static_cast<size_t>(stride * height));  // zeros from calloc
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  dib->header = source;
  dib->header.size = 40;
  dib->header.height = static_cast<int32_t>(height);
  dib->header.planes = 1;
  dib->header.compression = 0;
  dib->header.sizeImage = static_cast<uint32_t>(stride * height);
  // The colour table holds 256 entries, so a larger clrUsed taken from a header is capped.
  if (dib->header.clrUsed > 256) dib->header.clrUsed = 256;
  dib->rowStride_ = static_cast<int>(stride);
  const size_t n = std::min<size_t>(colors.size(), 256);
  std::copy_n(colors.begin(), n, dib->colors.begin());
  return dib;
}

std::unique_ptr<Dib> Dib::Clone() const {
  std::unique_ptr<Dib> copy(new (std::nothrow) Dib);
  if (!copy) return nullptr;
  try {
    copy->bits = bits;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  copy->header = header;
  copy->colors = colors;
  copy->rowStride_ = rowStride_;
  return copy;
}

int Dib::ColorCount() const {
  if (header.bitCount <= 8) return 1 << header.bitCount;
  // Above 8 bits, only the clrUsed entries of the table count, so a fresh 24-bit Dib reports 0.
  return static_cast<int>(std::min<uint32_t>(header.clrUsed, 256));
}

uint32_t Dib::PixelColor(int x, int y) const {
  if (x < 0 || y < 0 || x >= header.width || y >= header.height) return 0xFFFFFFFFu;
  const uint8_t* row = RowFromTop(y);
  auto pack = [](unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); };
  auto fromTable = [&](unsigned index) {
    const RgbQuad& c = colors[index & 0xFF];
    return pack(c.red, c.green, c.blue);
  };
  switch (header.bitCount) {
    case 1: return fromTable((row[x >> 3] >> (7 - (x & 7))) & 1);
    case 4: return fromTable((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
    case 8: return fromTable(row[x]);
    case 15:
    case 16: {
      const unsigned word = row[2 * x] | (row[2 * x + 1] << 8);
      // Each 5-bit channel is shifted up without filling its low bits, so 31 gives 248 here.
      return pack(((word >> 10) & 31) << 3, ((word >> 5) & 31) << 3, (word & 31) << 3);
    }
    case 24: return pack(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case 32: return pack(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    default: return 0xFFFFFFFFu;
  }
}

}  // namespace pelmora
