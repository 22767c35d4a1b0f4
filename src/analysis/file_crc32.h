// CRC-32 of the ZIP and PNG formats (reflected polynomial 0xEDB88320, all-ones start and mask).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pelmora {

// The 256-entry table, built once.
const uint32_t* Crc32Table();
// Continues a CRC register (start with 0xFFFFFFFF, invert at the end).
uint32_t Crc32Update(uint32_t reg, std::span<const uint8_t> bytes);
uint32_t Crc32(std::span<const uint8_t> bytes);
// CRC-32 of a whole file read in 64 KiB blocks; nothing when the file cannot be read.
std::optional<uint32_t> FileCrc32(const std::string& path);

}  // namespace pelmora
