// TpelImagePackBits: the PackBits run-length coder of TIFF 6.0 (compression 32773). A header
// byte n of 0..127 is followed by n + 1 literal bytes; -1..-127 by one byte repeated 1 - n
// times; -128 is skipped. Rows are coded as stored, each row packed on its own, from the top of
// the picture.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/image_compress.h"

namespace pelmora {

class TpelImagePackBits final : public TpelImageCompress {
 public:
  TpelImagePackBits() { SetRowOrder(true); }

  // Packs inBytes bytes of the DIB (whole rows; all remaining rows when negative) from the
  // current row; the result replaces Output().
  ErrorCode Compress(int64_t inBytes = -1) override;
  // Unpacks into the DIB from the current row until its last row: 0 when every row was filled,
  // 17 when the data ended first (the bytes before stay in the DIB).
  ErrorCode Decompress(std::span<const uint8_t> data) override;

  // Packs one row of bytes onto out (exposed for tests).
  static void PackRow(std::span<const uint8_t> row, std::vector<uint8_t>& out);

 private:
  int RowBytes() const { return static_cast<int>((int64_t{width_} * bitCount_ + 7) / 8); }
};

}  // namespace pelmora
