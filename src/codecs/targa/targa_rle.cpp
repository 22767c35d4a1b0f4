/*
 * Decodes and encodes Targa run-length packets between a byte stream and the DIB given to
 * SetImage, which runs Setup to derive the pixel size and row length and to reset the decoder. The
 * decoder's state (packet kind, pixels or bytes pending, position in the row) survives between
 * Decompress calls, so data can arrive in pieces. Put and the raw copy both write at row_ and
 * column_, fetching a row pointer from WalkRow once per row. Compress codes each row on its own
 * with EncodeRow into output_.
 */
#include "codecs/targa/targa_rle.h"

#include <algorithm>
#include <cstring>

namespace pelmora {

void TpelImageTargaRLE::SetImage(Dib* dib) {
  TpelImageCompress::SetImage(dib);
  Setup();
}

void TpelImageTargaRLE::SetImage(const Dib* dib) {
  TpelImageCompress::SetImage(dib);
  Setup();
}

void TpelImageTargaRLE::Setup() {
  // Pixels below 8 bits are handled as single bytes, and 15-bit pixels take 2 bytes. E.g. width 10
  // at 4 bits gives unit 1 and rowBytes 5, and at 24 bits gives unit 3 and rowBytes 30.
  unit_ = bitCount_ >= 8 ? (bitCount_ == 15 ? 2 : bitCount_ / 8) : 1;
  rowBytes_ =
      static_cast<int>((static_cast<int64_t>(width_) * (bitCount_ == 15 ? 16 : bitCount_) + 7) / 8);
  state_ = State::Count;
  pending_ = have_ = 0;
  rowPtr_ = nullptr;
  row_ = 0;
  column_ = 0;
}

bool TpelImageTargaRLE::Put(uint8_t value) {
  // Bytes after the last row are dropped.
  if (row_ >= height_) return false;
  if (!rowPtr_) rowPtr_ = WalkRow(row_);
  rowPtr_[column_] = value;
  if (++column_ == rowBytes_) {
    column_ = 0;
    ++row_;
    rowPtr_ = nullptr;
  }
  return true;
}

ErrorCode TpelImageTargaRLE::Decompress(std::span<const uint8_t> data) {
  Error = ecNone;
  consumed_ = 0;
  if (!target_) return Error = ecDecompressionError;
  size_t i = 0;
  const size_t n = data.size();
  while (i < n && !Finished()) {
    switch (state_) {
      case State::Count: {
        const uint8_t count = data[i++];
        // E.g. 0x83 starts a run of 4 pixels, and 0x02 with 3-byte pixels starts a raw packet of 9
        // bytes.
        if (count & 0x80) {
          state_ = State::RunPixel;
          pending_ = (count & 0x7F) + 1;
          have_ = 0;
        } else {
          state_ = State::Raw;
          pending_ = ((count & 0x7F) + 1) * unit_;
        }
        break;
      }
      case State::RunPixel: {
        // The run pixel may be split between pieces; have_ keeps how many of its bytes have
        // arrived.
        pixel_[have_++] = data[i++];
        if (have_ < unit_) break;
        // Writing stops at the last row, and any rest of the run is not written.
        for (; pending_ > 0 && !Finished(); --pending_)
          for (int k = 0; k < unit_; ++k) Put(pixel_[k]);
        state_ = State::Count;
        break;
      }
      case State::Raw: {
        // Whole stretches of a row at once: the common case of long raw packets.
        while (pending_ > 0 && i < n && !Finished()) {
          if (!rowPtr_) rowPtr_ = WalkRow(row_);
          const size_t take = std::min<size_t>(
              {static_cast<size_t>(pending_), n - i, static_cast<size_t>(rowBytes_ - column_)});
          std::memcpy(rowPtr_ + column_, data.data() + i, take);
          i += take;
          pending_ -= static_cast<int>(take);
          column_ += static_cast<int>(take);
          if (column_ == rowBytes_) {
            column_ = 0;
            ++row_;
            rowPtr_ = nullptr;
          }
        }
        if (pending_ == 0) state_ = State::Count;
        break;
      }
    }
  }
  consumed_ = static_cast<int64_t>(i);
  return Error;
}

void TpelImageTargaRLE::EncodeRow(const uint8_t* row) {
  const int pixels = rowBytes_ / unit_;
  // A run packet pays off from 2 equal pixels when a pixel has 3 or more bytes, otherwise from 3
  // (a run of 2 small pixels costs as much as leaving them in a raw packet).
  const int minRun = unit_ >= 3 ? 2 : 3;
  auto same = [&](int a, int b) {
    return std::memcmp(row + a * unit_, row + b * unit_, unit_) == 0;
  };
  int x = 0;
  int rawStart = 0;
  auto flushRaw = [&](int end) {
    while (rawStart < end) {
      const int count = std::min(128, end - rawStart);
      output_.push_back(static_cast<uint8_t>(count - 1));
      output_.insert(output_.end(), row + rawStart * unit_, row + (rawStart + count) * unit_);
      rawStart += count;
    }
  };
  while (x < pixels) {
    int run = 1;
    while (x + run < pixels && run < 128 && same(x, x + run)) ++run;
    // With 1-byte pixels A A B, the pair stays raw and the row becomes one packet: 0x02 A A B.
    if (run >= minRun) {
      flushRaw(x);
      output_.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      output_.insert(output_.end(), row + x * unit_, row + (x + 1) * unit_);
      x += run;
      rawStart = x;
    } else {
      x += run;
    }
  }
  flushRaw(pixels);
}

// The byte count is not used: every row is coded and all of totalSize_ is reported as consumed.
ErrorCode TpelImageTargaRLE::Compress(int64_t) {
  Error = ecNone;
  output_.clear();
  if (!source_) return Error = ecCompressionError;
  output_.reserve(static_cast<size_t>(totalSize_ / 4 + 64));
  for (int r = 0; r < height_; ++r) EncodeRow(WalkRowConst(r));
  consumed_ = totalSize_;
  return Error;
}

}  // namespace pelmora
