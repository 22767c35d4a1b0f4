// The PNG chunk layer: reading one chunk (length, type, data, CRC) with every length checked
// before it is trusted, writing one chunk, and cutting the compressed image data into IDAT
// chunks of 8192 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error_codes.h"
#include "codecs/buffer_stream.h"

namespace pelmora::png {

inline constexpr std::array<uint8_t, 8> kSignature = {137, 80, 78, 71, 13, 10, 26, 10};
inline constexpr size_t kIdatChunkBytes = 8192;

struct PngChunk {
  uint32_t Length = 0;
  std::array<char, 4> Type{};
  std::vector<uint8_t> Bytes;  // type and data, as the CRC covers them
  uint32_t Crc = 0;

  const uint8_t* Data() const { return Bytes.data() + 4; }
  bool Is(std::string_view type) const { return std::string_view(Type.data(), 4) == type; }
};

// Reads the chunk at the buffer's position. Returns 0; 9 when the length exceeds the whole
// stream or the type starts with NUL; 23 when the CRC of a chunk whose third letter is upper
// case differs (the chunk is still returned); 61 when the stream ends inside the chunk.
ErrorCode ReadChunk(TpelBufferStream& buffer, PngChunk& chunk);

// Writes length, type, data and CRC.
void WriteChunk(TpelBufferStream& buffer, std::string_view type, const uint8_t* data, size_t size);

// Collects compressed bytes and writes an IDAT chunk each time 8192 have come; Finish writes
// the rest (no empty chunk).
class IdatWriter {
 public:
  explicit IdatWriter(TpelBufferStream& buffer) : buffer_(buffer) {
    pending_.reserve(kIdatChunkBytes);
  }
  void Put(const uint8_t* data, size_t size);
  void Finish();

 private:
  TpelBufferStream& buffer_;
  std::vector<uint8_t> pending_;
};

}  // namespace pelmora::png
