// Small pictures for the resampling and similarity tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/image.h"
#include "platform/dib.h"

namespace pelmora::test {

// A width x height bitmap whose pixel (x, y from the top) gets its bytes from `value`
// (x, y, byte index within the pixel). For 8-bit bitmaps a gray colour table is set.
inline std::unique_ptr<Dib> MakeDib(int width, int height, int bitCount,
                                    const std::function<uint8_t(int, int, int)>& value) {
  std::unique_ptr<Dib> dib = Dib::Create(width, height, bitCount);
  if (!dib) return nullptr;
  if (bitCount == 8)
    for (int i = 0; i < 256; ++i) dib->colors[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  const int bytes = bitCount / 8;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib->RowFromTop(y);
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < bytes; ++k) row[x * bytes + k] = value(x, y, k);
  }
  return dib;
}

// One-row 24-bit bitmap whose pixels are the gray levels given.
inline std::unique_ptr<Dib> GrayRow(const std::vector<uint8_t>& levels) {
  return MakeDib(static_cast<int>(levels.size()), 1, 24,
                 [&](int x, int, int) { return levels[x]; });
}

// One-column 24-bit bitmap whose pixels are the gray levels given, from the top.
inline std::unique_ptr<Dib> GrayColumn(const std::vector<uint8_t>& levels) {
  return MakeDib(1, static_cast<int>(levels.size()), 24,
                 [&](int, int y, int) { return levels[y]; });
}

inline std::unique_ptr<TpelImage> ImageOf(std::unique_ptr<Dib> dib) {
  auto image = std::make_unique<TpelImage>();
  image->AttachHandle(std::move(dib));
  return image;
}

// The first byte of every pixel of row y (from the top), for bit counts of 8 and more.
inline std::vector<int> RowBytes(const Dib& dib, int y, int channel = 0) {
  std::vector<int> out;
  const int bytes = dib.BitCount() / 8;
  for (int x = 0; x < dib.Width(); ++x) out.push_back(dib.RowFromTop(y)[x * bytes + channel]);
  return out;
}

inline std::vector<int> ColumnBytes(const Dib& dib, int x, int channel = 0) {
  std::vector<int> out;
  const int bytes = dib.BitCount() / 8;
  for (int y = 0; y < dib.Height(); ++y) out.push_back(dib.RowFromTop(y)[x * bytes + channel]);
  return out;
}

// Pixel bytes of every row, without the row padding.
inline std::vector<uint8_t> PixelBytes(const Dib& dib) {
  std::vector<uint8_t> out;
  const size_t used = (static_cast<size_t>(dib.Width()) * dib.BitCount() + 7) / 8;
  for (int y = 0; y < dib.Height(); ++y) {
    const uint8_t* row = dib.RowFromTop(y);
    out.insert(out.end(), row, row + used);
  }
  return out;
}

}  // namespace pelmora::test
