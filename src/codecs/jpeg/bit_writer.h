// Fast writer of JPEG entropy-coded data into a byte vector: a 64-bit accumulator emitting whole
// bytes, each 0xFF byte followed by a stuffed 0x00. Its bytes equal those of the buffered
// stream's bit-at-a-time writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelmora::jpeg {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

  // Room for `bytes` more output bytes (stuffing included) without further checks.
  void Reserve(size_t bytes) {
    if (out_.capacity() - out_.size() < bytes) out_.reserve(out_.size() + bytes + out_.size() / 2);
  }

  // The low n bits of value (n <= 32), most significant first.
  void Put(uint32_t value, int n) {
    acc_ = (acc_ << n) | (value & ((uint64_t{1} << n) - 1));
    bits_ += n;
    if (bits_ >= 32) {
      bits_ -= 32;
      const uint32_t word = static_cast<uint32_t>(acc_ >> bits_);
      if (!HasFF(word)) {
        uint8_t* p = Grow(4);
        p[0] = static_cast<uint8_t>(word >> 24);
        p[1] = static_cast<uint8_t>(word >> 16);
        p[2] = static_cast<uint8_t>(word >> 8);
        p[3] = static_cast<uint8_t>(word);
      } else {
        for (int s = 24; s >= 0; s -= 8) Byte(static_cast<uint8_t>(word >> s));
      }
    }
  }

  // Completes a partial last byte with 1-bits and writes every pending byte.
  void Flush() {
    const int partial = bits_ & 7;
    if (partial) Put(0xFF, 8 - partial);
    while (bits_ >= 8) {
      bits_ -= 8;
      Byte(static_cast<uint8_t>(acc_ >> bits_));
    }
    acc_ = 0;
    bits_ = 0;
  }

 private:
  uint8_t* Grow(size_t n) {
    const size_t at = out_.size();
    out_.resize(at + n);
    return out_.data() + at;
  }
  static bool HasFF(uint32_t w) {
    const uint32_t x = ~w;  // a 0xFF byte becomes a zero byte
    return ((x - 0x01010101u) & ~x & 0x80808080u) != 0;
  }
  void Byte(uint8_t b) {
    out_.push_back(b);
    if (b == 0xFF) out_.push_back(0x00);
  }

  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  int bits_ = 0;
};

}  // namespace pelmora::jpeg
