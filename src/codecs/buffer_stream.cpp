/*
 * Keeps one block of the target stream in memory, plus a logical position that may lie inside or
 * outside that block. Reads copy from the block and refill it at the position; writes gather bytes
 * in it until they would leave the window, and then WriteOut puts the block back at its start
 * offset. The stream is in either read or write mode: SetWriting flushes pending bytes and empties
 * the window, and Read and Write switch mode on their own. Requests larger than a block go
 * straight to the target. Failures only set the sticky flags, and the position advances only by
 * the bytes actually moved.
 */
#include "codecs/buffer_stream.h"

#include <algorithm>
#include <cstring>

namespace pelmora {

// The block starts at the default size; SetBufferSize replaces it.
TpelBufferStream::TpelBufferStream() { block_.resize(static_cast<size_t>(blockSize_)); }

void TpelBufferStream::Attach(Stream* target) {
  // Pending written bytes belong to the old target, so they go out before target_ changes.
  if (writing_ && target_) Flush();
  target_ = target;
  // Starting at the target's own position lets the buffer pick up where other code left the
  // stream.
  position_ = target ? target->Position() : 0;
  blockStart_ = blockEnd_ = position_;
  ClearFailures();
}

void TpelBufferStream::SetWriting(bool writing) {
  if (writing == writing_) return;
  if (writing_) Flush();
  writing_ = writing;
  // An empty window at the position makes the next read refill and the next write start a fresh
  // block, so bytes read in one mode are never written back in the other.
  blockStart_ = blockEnd_ = position_;
}

void TpelBufferStream::SetBufferSize(int64_t size) {
  if (writing_) Flush();
  // Sizes under 16 are raised to 16, so SetBufferSize(4) gives a 16-byte block; whatever was
  // buffered for reading is dropped.
  blockSize_ = std::max<int64_t>(size, 16);
  block_.assign(static_cast<size_t>(blockSize_), 0);
  blockStart_ = blockEnd_ = position_;
}

bool TpelBufferStream::Refill() {
  // The window is emptied first, so after a failed seek or read it stays empty and the next read
  // tries the target again.
  blockStart_ = blockEnd_ = position_;
  if (!target_ || !target_->Seek(position_)) return false;
  const int64_t n = target_->Read(block_.data(), blockSize_);
  if (n <= 0) return false;
  blockEnd_ = blockStart_ + n;
  return true;
}

int64_t TpelBufferStream::Read(void* destination, int64_t count) {
  if (!target_ || count <= 0) return 0;
  if (writing_) SetWriting(false);
  auto* out = static_cast<uint8_t*>(destination);
  int64_t done = 0;
  while (done < count) {
    if (position_ >= blockStart_ && position_ < blockEnd_) {
      const int64_t n = std::min(count - done, blockEnd_ - position_);
      std::memcpy(out + done, block_.data() + (position_ - blockStart_), static_cast<size_t>(n));
      position_ += n;
      done += n;
      continue;
    }
    // Only what is still missing is compared to a block. With a 16-byte block and 10 bytes left in
    // the window, a 40-byte read copies those 10, then reads the other 30 directly.
    if (count - done > blockSize_) {
      // Large requests bypass the buffer.
      if (!target_->Seek(position_)) break;
      const int64_t n = target_->Read(out + done, count - done);
      if (n > 0) {
        position_ += n;
        done += n;
      }
      // The window no longer covers the position, so it is emptied there; a short direct read ends
      // the call and is flagged below.
      blockStart_ = blockEnd_ = position_;
      break;
    }
    if (!Refill()) break;
  }
  if (done < count) readFailed_ = true;
  return done;
}

bool TpelBufferStream::ReadExact(void* destination, int64_t count) {
  return Read(destination, count) == count;
}

int TpelBufferStream::ReadByte() {
  // Fast path: one byte straight from the window without the loop. In write mode the byte goes
  // through Read, which switches to reading first.
  if (!writing_ && position_ >= blockStart_ && position_ < blockEnd_)
    return block_[static_cast<size_t>(position_++ - blockStart_)];
  uint8_t value = 0;
  return Read(&value, 1) == 1 ? value : -1;
}

uint16_t TpelBufferStream::ReadWord() {
  uint8_t b[2] = {0, 0};
  // A short read leaves the missing bytes zero, so the value is defined and ReadFailed reports the
  // shortfall.
  Read(b, 2);
  return BigEndian ? static_cast<uint16_t>((b[0] << 8) | b[1])
                   : static_cast<uint16_t>((b[1] << 8) | b[0]);
}

uint32_t TpelBufferStream::ReadLong() {
  uint8_t b[4] = {0, 0, 0, 0};
  Read(b, 4);
  return BigEndian ? (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]
                   : (uint32_t{b[3]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[1]} << 8) | b[0];
}

void TpelBufferStream::WriteOut() {
  if (!target_ || blockEnd_ <= blockStart_) {
    blockStart_ = blockEnd_ = position_;
    return;
  }
  const int64_t n = blockEnd_ - blockStart_;
  // The block goes back at blockStart_, not at the position, because a Seek inside the window may
  // have moved the position.
  if (!target_->Seek(blockStart_) || target_->Write(block_.data(), n) != n) writeFailed_ = true;
  blockStart_ = blockEnd_ = position_;
}

int64_t TpelBufferStream::Write(const void* source, int64_t count) {
  if (!target_ || count <= 0) return 0;
  if (!writing_) SetWriting(true);
  const auto* in = static_cast<const uint8_t*>(source);
  // Pending bytes go out first so the order on the target stays right, then the source is written
  // directly.
  if (count > blockSize_) {
    WriteOut();
    if (!target_->Seek(position_) || target_->Write(in, count) != count) {
      writeFailed_ = true;
      return 0;
    }
    position_ += count;
    blockStart_ = blockEnd_ = position_;
    return count;
  }
  // New bytes must join the window without a gap and end within one block. With a 16-byte block
  // holding 10 bytes at 100, writing 8 bytes at 110 would end at 118 > 116, so the 10 go out and
  // the 8 start a new window at 110.
  if (position_ < blockStart_ || position_ > blockEnd_ ||
      position_ + count > blockStart_ + blockSize_) {
    WriteOut();
  }
  std::memcpy(block_.data() + (position_ - blockStart_), in, static_cast<size_t>(count));
  position_ += count;
  // Overwriting inside the window after a Seek back never shrinks it.
  blockEnd_ = std::max(blockEnd_, position_);
  return count;
}

void TpelBufferStream::WriteWord(uint16_t value) {
  uint8_t out[2];
  if (BigEndian) {
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
  } else {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
  }
  Write(out, 2);
}

void TpelBufferStream::WriteLong(uint32_t value) {
  uint8_t out[4];
  for (int i = 0; i < 4; ++i) {
    // Big-endian takes the highest byte first: 0x11223344 gives 11 22 33 44, and little-endian
    // gives 44 33 22 11.
    const int shift = BigEndian ? 24 - 8 * i : 8 * i;
    out[i] = static_cast<uint8_t>(value >> shift);
  }
  Write(out, 4);
}

void TpelBufferStream::Flush() {
  if (writing_) {
    WriteOut();
    if (target_) target_->Seek(position_);
  }
}

void TpelBufferStream::Seek(int64_t position) {
  // Negative positions are ignored without any flag.
  if (position == position_ || position < 0) return;
  if (writing_) {
    // A seek within the window, including its end, keeps the buffered bytes, so patching a header
    // written earlier stays in memory.
    if (position >= blockStart_ && position <= blockEnd_) {
      position_ = position;
      return;
    }
    WriteOut();
    position_ = position;
    blockStart_ = blockEnd_ = position_;
  } else {
    position_ = position;
    if (position < blockStart_ || position >= blockEnd_) blockStart_ = blockEnd_ = position_;
  }
  if (target_) target_->Seek(position_);
}

int64_t TpelBufferStream::GetSize() const {
  if (!target_) return 0;
  const int64_t size = target_->Size();
  // While writing, buffered bytes past the target's end count toward the size.
  return writing_ ? std::max(size, blockEnd_) : size;
}

void TpelBufferStream::SyncTarget() {
  if (writing_) {
    Flush();
    return;
  }
  if (target_ && target_->Position() != position_) target_->Seek(position_);
}

}  // namespace pelmora
