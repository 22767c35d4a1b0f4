#include "codecs/bmp/rle24_decoder.h"

#include <algorithm>

#include "base/error_codes.h"

namespace pelmora {

ErrorCode DecodeRle24(std::span<const uint8_t> data, Dib& dib) {
  std::fill(dib.bits.begin(), dib.bits.end(), 0);
  const int width = dib.Width();
  const int height = dib.Height();
  int row = 0, column = 0;
  // Pixels past the end of a row continue on the next stored row, as in RLE8 data.
  auto put = [&](const uint8_t* bgr) {
    if (column >= width) {
      column = 0;
      ++row;
    }
    if (row >= height) return;
    std::copy(bgr, bgr + 3, dib.StoredRow(row) + 3 * column);
    ++column;
  };
  size_t i = 0;
  const size_t n = data.size();
  bool ended = false;  // an end-of-bitmap code was met
  while (i + 1 < n && row < height) {
    const uint8_t count = data[i];
    if (count > 0) {
      // An encoded run: the count, then one pixel.
      if (i + 4 > n) return ecDecompressionError;
      for (int k = 0; k < count && row < height; ++k) put(&data[i + 1]);
      i += 4;
      continue;
    }
    const uint8_t command = data[i + 1];
    i += 2;
    if (command == 0) {
      column = 0;
      ++row;
    } else if (command == 1) {
      ended = true;
      break;
    } else if (command == 2) {
      if (i + 1 >= n) return ecDecompressionError;
      column += data[i];
      row += data[i + 1];
      i += 2;
      while (column > width) {
        column -= width;
        ++row;
      }
    } else {
      // An absolute run of `command` pixels, padded to an even number of bytes.
      const size_t bytes = size_t{command} * 3;
      if (i + bytes > n) return ecDecompressionError;
      for (int k = 0; k < command && row < height; ++k) put(&data[i + 3 * static_cast<size_t>(k)]);
      i += bytes + (bytes & 1);
    }
  }
  // Data that runs out before the picture is filled or ended is a cut file.
  const bool filled = row >= height || (row == height - 1 && column >= width);
  return ended || filled ? ecNone : ecUnexpectedEof;
}

}  // namespace pelmora
