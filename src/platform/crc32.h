// CRC-32 of the ZIP and PNG formats (ISO 3309: reflected polynomial 0xEDB88320, all-ones start,
// final complement). Every IDAT byte of a PNG passes through it when reading and when writing,
// and every file the information rows and the batch journal identify.
#pragma once

#include <cstdint>
#include <span>

namespace pelmora {

// Continues a running register (start with 0xFFFFFFFF, complement at the end).
uint32_t Crc32Update(uint32_t reg, std::span<const uint8_t> bytes);
inline uint32_t Crc32(std::span<const uint8_t> bytes) { return ~Crc32Update(0xFFFFFFFFu, bytes); }

}  // namespace pelmora
