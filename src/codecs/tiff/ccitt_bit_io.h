// Bit reader and writer of fax data: codes packed most significant bit first. The reader never
// reads outside its span; bits past the end read as zeros and AtEnd() tells that they were.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/tiff/ccitt_tables.h"

namespace pelmora::ccitt {

class FaxBitReader {
 public:
  explicit FaxBitReader(std::span<const uint8_t> data)
      : data_(data), totalBits_(static_cast<int64_t>(data.size()) * 8) {}

  // The next n bits (1..24), right-aligned.
  uint32_t Peek(int n) const {
    const int64_t byte = position_ >> 3;
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
      const int64_t at = byte + i;
      word = (word << 8) |
             (at < static_cast<int64_t>(data_.size()) ? data_[static_cast<size_t>(at)] : 0u);
    }
    word <<= (position_ & 7);
    return word >> (32 - n);
  }
  void Skip(int n) { position_ += n; }
  // True once the position has reached or passed the last bit of the data.
  bool AtEnd() const { return position_ >= totalBits_; }
  bool Overrun() const { return position_ > totalBits_; }
  void AlignToByte() { position_ = (position_ + 7) & ~int64_t{7}; }
  // Zero bits from the position up to the next 1 bit (or the end), counting at most limit.
  int CountZeros(int limit) const {
    int count = 0;
    int64_t at = position_;
    while (count < limit && at < totalBits_) {
      const uint8_t byte = data_[static_cast<size_t>(at >> 3)];
      if ((at & 7) == 0 && byte == 0 && count + 8 <= limit) {
        at += 8;
        count += 8;
        continue;
      }
      if (byte & (0x80 >> (at & 7))) break;
      ++at;
      ++count;
    }
    return count;
  }
  int64_t Position() const { return position_; }
  int64_t BitsLeft() const { return totalBits_ - position_; }

 private:
  std::span<const uint8_t> data_;
  int64_t totalBits_;
  int64_t position_ = 0;
};

class FaxBitWriter {
 public:
  explicit FaxBitWriter(std::vector<uint8_t>& out) : out_(out) {}

  void Put(uint32_t bits, int length) {
    accumulator_ = (accumulator_ << length) | (bits & ((uint32_t{1} << length) - 1));
    pending_ += length;
    while (pending_ >= 8) {
      pending_ -= 8;
      out_.push_back(static_cast<uint8_t>(accumulator_ >> pending_));
    }
  }
  void Put(FaxCode code) { Put(code.bits, code.length); }
  // Zero bits up to the next byte boundary.
  void AlignToByte() {
    if (pending_ > 0) Put(0, 8 - pending_);
  }
  // Pads with zero bits so that the next code ends on a byte boundary (T.4 fill before an EOL).
  void AlignEnd(int nextLength) {
    const int used = (pending_ + nextLength) & 7;
    if (used != 0) Put(0, 8 - used);
  }

 private:
  std::vector<uint8_t>& out_;
  uint32_t accumulator_ = 0;
  int pending_ = 0;
};

}  // namespace pelmora::ccitt
