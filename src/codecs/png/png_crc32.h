// CRC-32 of PNG chunks (ISO 3309: reflected polynomial 0xEDB88320, all-ones start, final
// complement), over the chunk type and data. Sliced over 8 bytes at a time: every IDAT byte
// passes through it, both when reading and when writing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmora::png {

// Continues a running register (start with 0xFFFFFFFF, complement at the end).
uint32_t Crc32Update(uint32_t reg, const uint8_t* data, size_t size);
inline uint32_t Crc32(const uint8_t* data, size_t size) {
  return ~Crc32Update(0xFFFFFFFFu, data, size);
}

}  // namespace pelmora::png
