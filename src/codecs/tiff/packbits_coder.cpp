/*
 * Packs and unpacks TIFF PackBits data one DIB row at a time. Compress packs each remaining row's
 * RowBytes() bytes (stride padding left out) through PackRow, which writes repeat runs of three to
 * 128 bytes and literal stretches of at most 128. Decompress writes through one emit helper that
 * carries column and row_ across row ends, so a run may span rows.
 */
#include "codecs/tiff/packbits_coder.h"

#include <algorithm>
#include <cstring>

#include "base/error_codes.h"

namespace pelmora {

namespace {

constexpr int kMaxSegment = 128;

// Length of the run of equal bytes starting at i, at most kMaxSegment.
int RunAt(std::span<const uint8_t> row, size_t i) {
  size_t j = i + 1;
  while (j < row.size() && row[j] == row[i] && j - i < kMaxSegment) ++j;
  return static_cast<int>(j - i);
}

}  // namespace

void TpelImagePackBits::PackRow(std::span<const uint8_t> row, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < row.size()) {
    const int run = RunAt(row, i);
    // Two equal bytes cost as much as a literal pair; runs start at three.
    if (run >= 3) {
      // The header, read as a signed byte, is 1 - run: a run of 5 gives -4 (0xFC), and the decoder
      // turns that back into 1 - (-4) = 5 copies.
      out.push_back(static_cast<uint8_t>(1 - run));
      out.push_back(row[i]);
      i += static_cast<size_t>(run);
      continue;
    }
    const size_t start = i;
    while (i < row.size() && i - start < kMaxSegment && (i == start || RunAt(row, i) < 3)) ++i;
    out.push_back(static_cast<uint8_t>(i - start - 1));
    out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(start),
               row.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

ErrorCode TpelImagePackBits::Compress(int64_t inBytes) {
  output_.clear();
  if (!source_) return Error = ecCompressionError;
  int rows = height_ - row_;
  // inBytes is cut down to whole rows, and bytes of a partial row are not packed.
  if (inBytes >= 0 && rowStride_ > 0)
    rows = static_cast<int>(std::min<int64_t>(rows, inBytes / rowStride_));
  const size_t rowBytes = static_cast<size_t>(RowBytes());
  for (int r = 0; r < rows; ++r, ++row_) PackRow({WalkRowConst(row_), rowBytes}, output_);
  consumed_ = static_cast<int64_t>(rows) * rowStride_;
  return Error = ecNone;
}

ErrorCode TpelImagePackBits::Decompress(std::span<const uint8_t> data) {
  if (!target_) return Error = ecDecompressionError;
  const int rowBytes = RowBytes();
  int column = 0;
  size_t at = 0;
  // Copies count bytes (literal from source, or the value repeated) across row ends.
  auto emit = [&](const uint8_t* source, uint8_t value, int count) {
    // Bytes that reach past the last row are dropped.
    while (count > 0 && row_ < height_) {
      const int n = std::min(count, rowBytes - column);
      uint8_t* out = WalkRow(row_) + column;
      if (source) {
        std::memcpy(out, source, static_cast<size_t>(n));
        source += n;
      } else {
        std::memset(out, value, static_cast<size_t>(n));
      }
      column += n;
      count -= n;
      if (column == rowBytes) {
        column = 0;
        ++row_;
      }
    }
  };
  while (row_ < height_) {
    if (at >= data.size()) return Error = ecUnexpectedEndOfData;
    const int header = static_cast<int8_t>(data[at++]);
    if (header >= 0) {
      const size_t available = data.size() - at;
      const int count =
          static_cast<int>(std::min<size_t>(static_cast<size_t>(header) + 1, available));
      emit(data.data() + at, 0, count);
      at += static_cast<size_t>(count);
    } else if (header != -128) {
      if (at >= data.size()) return Error = ecUnexpectedEndOfData;
      emit(nullptr, data[at++], 1 - header);
    }
  }
  return Error = ecNone;
}

}  // namespace pelmora
