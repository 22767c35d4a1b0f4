// TpelBufferStream: the buffered window through which codecs read and write their stream, with
// byte-order helpers and the bit reader/writer of JPEG entropy data (0xFF stuffing, markers).
// Failures are sticky flags the codec turns into its error code; nothing here throws.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/stream.h"

namespace pelmora {

class TpelBufferStream {
 public:
  static constexpr int64_t kDefaultBlockSize = 36863;

  TpelBufferStream();

  // Points the buffer at a stream (or none); the logical position becomes the stream's position
  // and the buffered window is empty there. Pending written bytes are flushed first.
  void Attach(Stream* target);
  Stream* Target() const { return target_; }
  void SetWriting(bool writing);
  bool Writing() const { return writing_; }
  void SetBufferSize(int64_t size);

  int64_t Read(void* destination, int64_t count);
  // Reads exactly count bytes; false (and ReadFailed set) when the stream ends first.
  bool ReadExact(void* destination, int64_t count);
  // Next byte, or -1 at the end of the stream (ReadFailed set).
  int ReadByte();
  uint16_t ReadWord();
  uint32_t ReadLong();

  int64_t Write(const void* source, int64_t count);
  void WriteByte(uint8_t value) { Write(&value, 1); }
  void WriteWord(uint16_t value);
  void WriteLong(uint32_t value);
  // Writes pending bits and the buffered bytes to the target, which is left at the logical
  // position.
  void Flush();

  void Seek(int64_t position);
  int64_t GetPosition() const { return position_; }
  int64_t GetSize() const;
  // Puts the target's own position at the logical position (after a read).
  void SyncTarget();

  bool BigEndian = false;
  bool ReadFailed() const { return readFailed_; }
  bool WriteFailed() const { return writeFailed_; }
  void ClearFailures() { readFailed_ = writeFailed_ = false; }

 private:
  bool Refill();
  void WriteOut();

  Stream* target_ = nullptr;
  std::vector<uint8_t> block_;
  int64_t blockSize_ = kDefaultBlockSize;
  int64_t position_ = 0;    // logical position in the target
  int64_t blockStart_ = 0;  // target position of block_[0]
  int64_t blockEnd_ = 0;    // target position after the last valid (read) or written byte
  bool writing_ = false;
  bool readFailed_ = false;
  bool writeFailed_ = false;
};

}  // namespace pelmora
