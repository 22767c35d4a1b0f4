// Bit writer of deflate data: values go out least significant bit first, bytes in order, to the
// sink in large pieces.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/png/deflate_source.h"

namespace pelmora::png {

class DeflateBitWriter {
 public:
  explicit DeflateBitWriter(DeflateSink& sink) : sink_(sink) { out_.reserve(kBatch + 8); }

  // The low `bits` bits of value (at most 32; no higher bit may be set).
  void Put(uint32_t value, int bits) {
    acc_ |= static_cast<uint64_t>(value) << count_;
    count_ += bits;
    if (count_ >= 32) {
      const uint32_t word = static_cast<uint32_t>(acc_);
      out_.push_back(static_cast<uint8_t>(word));
      out_.push_back(static_cast<uint8_t>(word >> 8));
      out_.push_back(static_cast<uint8_t>(word >> 16));
      out_.push_back(static_cast<uint8_t>(word >> 24));
      acc_ >>= 32;
      count_ -= 32;
      if (out_.size() >= kBatch) Drain();
    }
  }
  // Completes the partial byte with zero bits.
  void AlignToByte();
  // Aligns and hands every byte to the sink.
  void Flush();

 private:
  static constexpr size_t kBatch = 1 << 16;
  void Drain();

  DeflateSink& sink_;
  uint64_t acc_ = 0;
  int count_ = 0;
  std::vector<uint8_t> out_;
};

}  // namespace pelmora::png
