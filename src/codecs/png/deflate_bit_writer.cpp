/*
 * Padding of the last partial byte with zero bits, and the hand-over of buffered bytes to the
 * sink.
 */
#include "codecs/png/deflate_bit_writer.h"

namespace pelmora::png {

void DeflateBitWriter::AlignToByte() {
  if (count_ & 7) count_ += 8 - (count_ & 7);
  while (count_ > 0) {
    out_.push_back(static_cast<uint8_t>(acc_));
    acc_ >>= 8;
    count_ -= 8;
  }
  count_ = 0;
}

void DeflateBitWriter::Flush() {
  AlignToByte();
  Drain();
}

void DeflateBitWriter::Drain() {
  if (!out_.empty()) sink_.Put(out_.data(), out_.size());
  out_.clear();
}

}  // namespace pelmora::png
