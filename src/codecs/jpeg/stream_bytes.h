// The bytes of a stream from a start position, read in growing pieces only as far as the decoder
// asks for them. A JPEG has no length field for the whole file, so the reader never knows in
// advance how much it needs; reading on demand keeps a foreign or hostile file (a non-image, or a
// header followed by gigabytes) from being read whole before it is refused.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/stream.h"

namespace pelmora::jpeg {

class StreamBytes {
 public:
  // Reads from the stream's current position, which counts as offset 0.
  explicit StreamBytes(Stream* stream) : stream_(stream), start_(stream->Position()) {}

  // Bytes of the stream from offset 0 to its end, or -1 when its size is not known.
  int64_t Length() const {
    const int64_t size = stream_->Size();
    return size >= stream_->Position() ? size - start_ : -1;
  }

  // Makes the bytes before offset `end` available; false when the stream ends first (the bytes
  // it had are available then).
  bool Ensure(size_t end) {
    if (end <= bytes_.size()) return true;
    if (ended_) return false;
    return Grow(end);
  }

  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  uint8_t operator[](size_t offset) const { return bytes_[offset]; }

 private:
  // Pieces grow with what was read (one read for a small file, few for a large one) but never
  // run far ahead of what the decoder needs.
  static constexpr size_t kFirstPiece = 64 * 1024;
  static constexpr size_t kLargestPiece = 16 * 1024 * 1024;

  bool Grow(size_t end) {
    const size_t have = bytes_.size();
    const size_t piece = std::min(std::max(have, kFirstPiece), kLargestPiece);
    size_t want = have + piece;
    // Never more than the stream holds, so that a small file takes one exact read.
    const int64_t left = stream_->Size() - stream_->Position();
    if (left >= 0 && static_cast<uint64_t>(left) < piece) want = have + static_cast<size_t>(left);
    want = std::max(want, end);
    bytes_.resize(want);
    const int64_t got = stream_->Read(bytes_.data() + have, static_cast<int64_t>(want - have));
    const size_t added = got > 0 ? static_cast<size_t>(got) : 0;
    if (added < want - have) ended_ = true;
    bytes_.resize(have + added);
    return end <= bytes_.size();
  }

  Stream* stream_;
  int64_t start_;
  std::vector<uint8_t> bytes_;
  bool ended_ = false;
};

}  // namespace pelmora::jpeg
