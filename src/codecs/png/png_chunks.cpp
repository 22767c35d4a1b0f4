/*
 * Reads and writes PNG chunks, each a big-endian length, a four-byte type, the data and a CRC.
 * ReadChunk keeps the type and data together in chunk.Bytes, the span the CRC covers. IdatWriter
 * collects compressed bytes and emits them as IDAT chunks of kIdatChunkBytes each, and Finish
 * writes whatever is left.
 */
#include "codecs/png/png_chunks.h"

#include <algorithm>
#include <span>

#include "base/error_codes.h"
#include "platform/byte_order.h"
#include "platform/crc32.h"

namespace pelmora::png {

ErrorCode ReadChunk(TpelBufferStream& buffer, PngChunk& chunk) {
  chunk.Bytes.clear();
  chunk.Type = {};
  chunk.Length = 0;
  uint8_t head[4];
  if (!buffer.ReadExact(head, 4)) return ecException;
  chunk.Length = Be32(head);
  // A length beyond the whole stream cannot be real: refuse it before allocating anything.
  if (static_cast<int64_t>(chunk.Length) > buffer.GetSize()) return ecUnknownFormat;
  // The four type bytes come first, then the data.
  chunk.Bytes.resize(static_cast<size_t>(chunk.Length) + 4);
  if (!buffer.ReadExact(chunk.Bytes.data(), static_cast<int64_t>(chunk.Bytes.size())))
    return ecException;
  std::copy_n(chunk.Bytes.begin(), 4, reinterpret_cast<uint8_t*>(chunk.Type.data()));
  if (chunk.Type[0] == '\0') return ecUnknownFormat;
  uint8_t crc[4];
  if (!buffer.ReadExact(crc, 4)) return ecException;
  chunk.Crc = Be32(crc);
  // Only chunks whose third letter is upper case (every standard one) are checked.
  const char third = chunk.Type[2];
  if (third >= 'A' && third <= 'Z' && Crc32(chunk.Bytes) != chunk.Crc) return ecCrcMismatch;
  return ecNone;
}

void WriteChunk(TpelBufferStream& buffer, std::string_view type, const uint8_t* data, size_t size) {
  uint8_t head[8];
  PutBe32(head, static_cast<uint32_t>(size));
  std::copy_n(type.data(), 4, head + 4);
  // The CRC covers the type and the data but not the length; it starts at all ones and is inverted
  // at the end.
  uint32_t crc = Crc32Update(0xFFFFFFFFu, std::span<const uint8_t>(head + 4, 4));
  if (size) crc = Crc32Update(crc, std::span<const uint8_t>(data, size));
  uint8_t tail[4];
  PutBe32(tail, ~crc);
  buffer.Write(head, 8);
  if (size) buffer.Write(data, static_cast<int64_t>(size));
  buffer.Write(tail, 4);
}

void IdatWriter::Put(const uint8_t* data, size_t size) {
  while (size > 0) {
    // Takes only what fits in the current chunk. With a chunk size of 8192, putting 10000 bytes
    // writes one chunk and keeps 1808.
    const size_t n = std::min(size, kIdatChunkBytes - pending_.size());
    pending_.insert(pending_.end(), data, data + n);
    data += n;
    size -= n;
    if (pending_.size() == kIdatChunkBytes) {
      WriteChunk(buffer_, "IDAT", pending_.data(), pending_.size());
      pending_.clear();
    }
  }
}

// Must follow the last Put, or the partial chunk is lost; with nothing pending, no chunk is
// written.
void IdatWriter::Finish() {
  if (!pending_.empty()) WriteChunk(buffer_, "IDAT", pending_.data(), pending_.size());
  pending_.clear();
}

}  // namespace pelmora::png
